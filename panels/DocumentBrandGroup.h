#pragma once

// DocumentBrandGroup — the "Appearance" group of the format inspector: which
// brand of the app's brand library the paper follows, a menu to follow
// another one or none, and "Update" while the library holds a changed copy
// of the paper's brand. Applying and removing go through the paper's own
// brand operations, each one undoable step. A brand that cannot be read is
// said under the title and leaves the paper as it was. "Manage Brands…"
// asks the window for the Settings window and shows disabled while nobody
// listens.
//
// Main thread only.

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QMenu;
class QToolButton;
class QUndoStack;

namespace lumivarka {

class BrandLibraryStore;
class PaperContent;
struct BrandLibraryEntry;

class DocumentBrandGroup final : public QWidget {
    Q_OBJECT
public:
    // `store` must outlive the group; the paper and the undo stack may go
    // first. Without an undo stack a change is made without an undo step.
    DocumentBrandGroup(PaperContent* paper, BrandLibraryStore* store, QUndoStack* undoStack, QWidget* parent = nullptr);

    // Follows the library entry's brand as it is now in the library.
    void apply(const BrandLibraryEntry& entry);
    // Follows no brand; the paper keeps the look it has.
    void removeBrand();

    QToolButton* brandMenuButton() const { return m_menuButton; }
    QMenu* brandMenu() const { return m_menu; }
    QToolButton* updateButton() const { return m_update; }
    // The last apply's failure; empty when there is none.
    QString failureText() const;

Q_SIGNALS:
    void manageBrandsRequested();

private:
    void refresh();
    void rebuildMenu();

    QPointer<PaperContent> m_paper;
    BrandLibraryStore* m_store;
    QPointer<QUndoStack> m_undoStack;
    QLabel* m_failure = nullptr;
    QToolButton* m_update = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace lumivarka
