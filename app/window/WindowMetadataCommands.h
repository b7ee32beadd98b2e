#pragma once

// WindowMetadataCommands — a document window's metadata commands as the
// menus reach them: the people drawer, the bibliography library drawer, a new
// abstract in a language and a section structure for an empty paper. The
// window makes one, points it at its current view and publishes it; the
// commands act on that view's paper and editor. Main thread only.

#include "app/MetadataCommandTarget.h"
#include "model/PaperSettings.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace lumivarka {

class EditorView;
class PaperDocument;
class WindowPanels;

class WindowMetadataCommands final : public QObject, public MetadataCommandTarget {
    Q_OBJECT
public:
    WindowMetadataCommands(WindowPanels* panels, QObject* parent = nullptr);

    void setView(EditorView* view);

    void openAuthors() override;
    void openLibrary() override;
    bool canOpenLibrary() const override;
    void insertAbstract(DocumentLanguage language) override;
    void applyStructure(StructurePreset preset) override;
    bool canApplyStructure() const override;
    DocumentLanguage documentLanguage() const override;

    // The manuscript with an abstract in `language` added: first in the
    // paper when it has none, else after the last abstract. Nothing when the
    // paper already has an abstract in that language.
    static std::optional<QString> withAbstract(
        const QString& manuscript, DocumentLanguage paperLanguage, DocumentLanguage language);
    // A structure may be added while the text outside the abstracts is blank.
    static bool takesStructure(const QString& manuscript, DocumentLanguage language);

private:
    // The answer for a paper's text in a language, dropped when the text
    // changes: the text itself is not kept (a long paper's would stay beside
    // the paper's own after every edit until the menus were next updated).
    struct StructureCheck {
        QPointer<PaperDocument> paper;
        DocumentLanguage language;
        bool takesStructure;
    };

    QPointer<WindowPanels> m_panels;
    QPointer<EditorView> m_view;
    mutable std::optional<StructureCheck> m_structureCheck;
    mutable QMetaObject::Connection m_structureCheckExpiry;
};

} // namespace lumivarka
