#pragma once

// SectionStructureEditing — carries out the outline's section commands in a
// window's editor: it reads the editor's Markdown, has SectionOperations
// rewrite it, loads the result as one named undo step and puts the caret at
// the start of the affected heading. A refused command beeps and changes
// nothing. Registered as the editor's StructureEditProvider while it lives;
// made once per editor, as its child. Main thread only.

#include "editor/ProviderRegistration.h"
#include "editor/StructureEditProvider.h"
#include "model/DocumentLanguage.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace lumivarka {

class MarkdownTextView;
class MarkdownTextViewCoordinator;
struct TextRange;

class SectionStructureEditing final : public QObject, public StructureEditProvider {
    Q_OBJECT
public:
    explicit SectionStructureEditing(MarkdownTextView* editor);

    // The paper's language decides which headings open abstracts.
    void setLanguage(DocumentLanguage language) { m_language = language; }

    void applyStructureOp(const StructureOp& op) override;
    void appendStructure(const QString& markdown) override;

    // The range of the n-th heading line of the editor's text (abstract
    // headings, which live in their own blocks, are not among them).
    std::optional<TextRange> headingLineRange(int n) const;

private:
    std::optional<QString> currentMarkdown() const;
    void load(const QString& markdown, const QString& actionName, int caret);

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    DocumentLanguage m_language = DocumentLanguage::english;
    ProviderRegistration m_registration;
};

} // namespace lumivarka
