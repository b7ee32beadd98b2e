#pragma once

// PaperLibrary — the library drawer's hold on one open paper: its reference
// list and tombstones in the paper's settings, a key rename recorded in the
// settings and carried into the text, citation counts from the text its
// editors have written, and showing a citation through the window's editor.
// Main thread.

#include "bibliography/library/LibraryDocument.h"

#include <QPointer>

namespace lumivarka {

class EditorController;
class PaperDocument;

class PaperLibrary final : public LibraryDocument {
public:
    // The controller may be missing or go away; then nothing is revealed.
    PaperLibrary(PaperDocument& paper, EditorController* editor);

    QList<Reference> references() const override;
    void setReferences(const QList<Reference>& references) override;
    void deleteReference(const QUuid& id) override;
    void renameCitationKey(const QString& oldKey, const QString& newKey) override;
    std::optional<CitationCounts> citationCounts() override;
    bool canRevealCitation() const override;
    void revealCitation(const QString& key) override;

private:
    QPointer<PaperDocument> m_paper;
    QPointer<EditorController> m_editor;
};

} // namespace lumivarka
