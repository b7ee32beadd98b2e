/*
 * Carries out structure commands on the live editor. Each command reads the document as Markdown,
 * has SectionOperations compute the new text, and loads that as a named undo step; a refused
 * command beeps and leaves the text alone. The caret is placed after loading, because the
 * heading's position can be looked up only in the new document.
 */
#include "inspector/outline/SectionStructureEditing.h"

#include "editor/EditingRoad.h"
#include "editor/EditorController.h"
#include "editor/MarkdownSync.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "inspector/outline/SectionOperations.h"
#include "manuscript/ManuscriptSection.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/TextAttributes.h"
#include "richtext/TextStorage.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>

namespace lumivarka {

SectionStructureEditing::SectionStructureEditing(MarkdownTextView* editor)
    : QObject(editor)
    , m_coordinator(editor->coordinator())
{
    // Without a coordinator or controller the object exists but is not registered as a provider.
    if (m_coordinator != nullptr && m_coordinator->controller() != nullptr)
        m_registration = m_coordinator->controller()->providers().add<StructureEditProvider>(*this);
}

std::optional<QString> SectionStructureEditing::currentMarkdown() const
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return std::nullopt;
    // Must come before the read, so that a pending sync is done before the command replaces the
    // text.
    m_coordinator->sync().flushIfPending();
    return MarkdownRichText::markdown(m_coordinator->core().document());
}

void SectionStructureEditing::applyStructureOp(const StructureOp& op)
{
    const std::optional<QString> markdown = currentMarkdown();
    if (!markdown)
        return;
    const std::optional<QString> result = SectionOperations::restructuredMarkdown(op, *markdown, m_language);
    if (!result) {
        QApplication::beep();
        return;
    }
    // Both texts are scanned afresh, since the edit may have shifted lines and ordinals.
    const std::optional<int> target = SectionOperations::selectionTarget(
        op, ManuscriptSection::scan(*markdown, m_language), ManuscriptSection::scan(*result, m_language));
    load(*result, SectionOperations::actionName(op), -1);
    const std::optional<TextRange> heading = target ? headingLineRange(*target) : std::nullopt;
    const int caret = heading ? heading->location : 0;
    if (m_coordinator != nullptr && m_coordinator->textView() != nullptr) {
        // Without a target heading the caret goes to the start; the clamp keeps it inside the new
        // text.
        const TextRange at{std::clamp(caret, 0, textLength(m_coordinator->core().document())), 0};
        m_coordinator->textView()->setSelection(at);
        m_coordinator->textView()->scrollRangeToVisible(at);
    }
}

void SectionStructureEditing::appendStructure(const QString& block)
{
    const std::optional<QString> markdown = currentMarkdown();
    if (!markdown)
        return;
    // The old section count is also the ordinal of the first appended heading: with four sections,
    // 0 to 3, the new one is 4.
    const int before = int(ManuscriptSection::scan(*markdown, m_language).size());
    const std::optional<QString> result = SectionOperations::appendedStructure(block, *markdown, m_language);
    if (!result) {
        QApplication::beep();
        return;
    }
    load(*result, SectionOperations::appendActionName(), -1);
    const std::optional<TextRange> heading = headingLineRange(before);
    // One past the heading's end skips the paragraph separator and lands on the next line. If the
    // heading is the last block, the clamp below pulls the caret back to the end of the text.
    const int caret = heading ? heading->end() + 1 : 0;
    if (m_coordinator != nullptr && m_coordinator->textView() != nullptr) {
        const TextRange at{std::clamp(caret, 0, textLength(m_coordinator->core().document())), 0};
        m_coordinator->textView()->setSelection(at);
        m_coordinator->textView()->scrollRangeToVisible(at);
    }
}

void SectionStructureEditing::load(const QString& markdown, const QString& actionName, int caret)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    // Both callers pass -1, which becomes position 0 here, and set the real caret afterwards.
    m_coordinator->road().applyMarkdownUndo(markdown, {std::max(caret, 0), 0}, actionName);
}

std::optional<TextRange> SectionStructureEditing::headingLineRange(int n) const
{
    if (m_coordinator == nullptr || n < 0)
        return std::nullopt;
    const QTextDocument& document = m_coordinator->core().document();
    int seen = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QVariant level = block.blockFormat().property(int(TextAttribute::paperHeadingLevel));
        // A block's length includes its separator, so 1 means an empty heading, which is not
        // counted. With "Intro", an empty heading and "Methods", n = 1 finds "Methods".
        if (!level.isValid() || level.isNull() || block.length() <= 1)
            continue;
        if (seen++ == n)
            return TextRange{block.position(), block.length() - 1};
    }
    return std::nullopt;
}

} // namespace lumivarka
