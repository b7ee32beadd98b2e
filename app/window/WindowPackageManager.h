#pragma once

// WindowPackageManager — a document window's package drawer: a code cell's
// "Manage Packages…" request on the window's editor shows the drawer as a
// sheet, for the cell's language. The
// drawer's edits go into the paper, and the paper's later changes (a lock
// the editor writes) come back into the drawer. Each section gets the
// runtime's status card, fed from the app's runtime installer, and Python's
// card offers the writer's own interpreter. The paper's editor answers the
// drawer's listings and installs (WindowPackageStatus.h). The top-level-only
// choice lasts as long as the window.
//
// Main thread.

#include "codecells/packages/PackageManagerDrawer.h"
#include "editor/ElementRequest.h"
#include "editor/ProviderRegistration.h"
#include "model/ComputeLanguage.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

namespace lumivarka {

class DocumentWindow;
class EditorController;
class EditorPackageStatus;
class ManagedRuntimeInstaller;
class PackageManagerContent;
class PackageManagerMachine;
class PackageManagerSection;
class PaperDocument;

class WindowPackageManager final : public QObject, private ElementRequestEffect {
    Q_OBJECT
public:
    explicit WindowPackageManager(DocumentWindow& window);
    ~WindowPackageManager() override;

    // The window's editor, whose cells open the drawer, and its package
    // answers, which the drawer asks; none before the window lets go of its
    // view. A drawer still open for another editor closes.
    void attach(EditorController* editor, EditorPackageStatus* packages);

    // Shows the drawer for one language, or for every language the paper uses.
    void open(std::optional<ComputeLanguage> focus);

    PackageManagerDrawer* drawer() const { return m_drawer.data(); }
    QDialog* sheet() const { return m_sheet.data(); }

    // The languages of the paper's code cells, of its saved packages and of
    // its data files.
    static QSet<ComputeLanguage> usedLanguages(const PaperDocument& paper);

private:
    // ElementRequestEffect: "Manage Packages…" of one of the editor's cells.
    void apply(const ElementRequest& request) override;

    void addStatusCard(PackageManagerSection& section);
    // The writer chose another python3 or Rscript from a status card.
    void setCustomInterpreter(ComputeLanguage language, const QString& path);
    // After a change of a chosen interpreter, here or in the settings: the
    // connections are probed again, and the editors and the drawer read
    // that language's packages anew.
    void interpreterPathsChanged();

    DocumentWindow& m_window;
    ProviderRegistration m_registration;
    QPointer<EditorPackageStatus> m_packages;
    std::unique_ptr<PackageManagerMachine> m_machine;
    QPointer<QDialog> m_sheet;
    QPointer<PackageManagerDrawer> m_drawer;
    QPointer<PackageManagerContent> m_content;
    QString m_seenPythonPath;
    QString m_seenRscriptPath;
    bool m_topLevelOnly = false;
};

} // namespace lumivarka
