/*
 * Turns an edit made straight on the document into one undo step by keeping the content of a range
 * from before and comparing it with the content after. The step and the document then trade
 * contents on each undo and redo, so only one copy is stored at a time. Positions are plain
 * offsets, which is why temporary scaffolding is settled before the snapshot and dropped before a
 * replay. The comparison goes by characters and formats, not by how the runs are cut.
 */
#include "editor/RangeSnapshotEdit.h"

#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/StyledRange.h"
#include "editor/TextUndoRecorder.h"
#include "richtext/StyledText.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUndoCommand>

#include <algorithm>
#include <optional>

namespace lumivarka {

namespace {

// The paragraph that starts right after a range: its block format and the
// character format an empty block shows and types in.
struct TrailingParagraph {
    QTextBlockFormat paragraph;
    QTextCharFormat character;
};

// `trailing` is empty when no paragraph starts right at the end of the range, for instance when
// the range ends inside a paragraph.
struct RangeContent {
    StyledText text;
    std::optional<TrailingParagraph> trailing;
};

RangeContent contentOf(const QTextDocument& document, TextRange range)
{
    RangeContent content{styledSlice(document, range.location, range.length), std::nullopt};
    if (paragraphStartingAt(document, range.end()).has_value()) {
        const QTextBlock block = document.findBlock(range.end());
        content.trailing = TrailingParagraph{block.blockFormat(), block.charFormat()};
    }
    return content;
}

bool sameContent(const RangeContent& a, const RangeContent& b)
{
    if (a.trailing.has_value() != b.trailing.has_value())
        return false;
    if (a.trailing.has_value()
        && (!sameFormat(a.trailing->paragraph, b.trailing->paragraph)
            || !sameFormat(a.trailing->character, b.trailing->character)))
        return false;
    return sameStyledText(a.text, b.text);
}

// Puts `content` in place of `range`.
void restoreContent(QTextDocument& document, TextRange range, const RangeContent& content)
{
    const std::optional<QTextBlockFormat> trailing
        = content.trailing.has_value() ? std::optional<QTextBlockFormat>(content.trailing->paragraph) : std::nullopt;
    replaceStyled(document, range.location, range.length, content.text, trailing);
    if (!content.trailing.has_value())
        return;
    // The trailing paragraph now starts after the restored text, not at the old end: with range
    // {10, 5} and eight saved characters that is 18, not 15.
    const int at = range.location + int(content.text.length());
    if (!paragraphStartingAt(document, at).has_value())
        return;
    QTextCursor cursor(&document);
    cursor.setPosition(at);
    if (!sameFormat(cursor.blockFormat(), content.trailing->paragraph))
        cursor.setBlockFormat(content.trailing->paragraph);
    if (!sameFormat(cursor.blockCharFormat(), content.trailing->character))
        cursor.setBlockCharFormat(content.trailing->character);
}

// One registered snapshot. Each replay swaps the saved content with what the
// range holds now, so the same step serves undo and redo.
class RangeSnapshotStep final : public QUndoCommand {
public:
    RangeSnapshotStep(
        PaperColumnTextView* view, TextRange range, RangeContent saved, TextRange selection, const QString& actionName)
        : m_view(view)
        , m_range(range)
        , m_saved(std::move(saved))
        , m_selection(selection)
    {
        setText(actionName);
    }

    void undo() override { swap(); }

    void redo() override
    {
        // An undo stack calls redo() as soon as a command is pushed. A swap at that moment would
        // take back the edit just made.
        if (m_skipFirstRedo) {
            // Pushed after the edit itself was made.
            m_skipFirstRedo = false;
            return;
        }
        swap();
    }

private:
    void swap()
    {
        if (m_view == nullptr || m_view->document() == nullptr)
            return;
        QTextDocument& document = *m_view->document();
        // Scaffolding goes before the length is checked and the range is read, because its
        // characters would shift the offsets.
        m_view->undoRecorder().dropScaffolding();
        if (m_range.end() > textLength(document))
            return;
        // Text and selection are both taken before restoreContent() overwrites the one and may
        // move the other; they are what the opposite replay needs.
        RangeContent current = contentOf(document, m_range);
        const TextRange currentSelection = m_view->selection();
        restoreContent(document, m_range, m_saved);
        // The range takes the length of what was just put in. If an edit made five characters at
        // 10 into eight, the step starts with {10, 8}; undo leaves {10, 5}, and redo returns to
        // {10, 8}.
        m_range = TextRange{m_range.location, int(m_saved.text.length())};
        m_saved = std::move(current);
        m_view->setSelection(m_selection);
        m_selection = currentSelection;
    }

    // The pointer clears itself when the view is destroyed, and a step that outlives its view then
    // does nothing.
    QPointer<PaperColumnTextView> m_view;
    TextRange m_range;
    RangeContent m_saved;
    TextRange m_selection;
    bool m_skipFirstRedo = true;
};

} // namespace

// Walks both run lists side by side and compares formats over each stretch that two runs share.
// The characters are compared first, so the walk has only formats and attachments left to check.
bool sameStyledText(const StyledText& a, const StyledText& b)
{
    if (a.text() != b.text())
        return false;
    const QList<StyledRun>& left = a.runs();
    const QList<StyledRun>& right = b.runs();
    qsizetype i = 0;
    qsizetype j = 0;
    qsizetype usedLeft = 0;
    qsizetype usedRight = 0;
    while (i < left.size() && j < right.size()) {
        const StyledRun& x = left.at(i);
        const StyledRun& y = right.at(j);
        // An empty run covers no characters, so its format must not count as a difference.
        if (x.length == 0) {
            ++i;
            continue;
        }
        if (y.length == 0) {
            ++j;
            continue;
        }
        if (x.attachment != y.attachment || !sameFormat(x.format, y.format) || !sameFormat(x.paragraph, y.paragraph))
            return false;
        // Goes on to the nearer run end: runs of 3 and 2 against one run of 5 are compared over 3
        // characters, then over 2.
        const qsizetype step = std::min(x.length - usedLeft, y.length - usedRight);
        usedLeft += step;
        usedRight += step;
        if (usedLeft == x.length) {
            ++i;
            usedLeft = 0;
        }
        if (usedRight == y.length) {
            ++j;
            usedRight = 0;
        }
    }
    return true;
}

bool rangeSnapshotEdit(MarkdownTextViewCoordinator& coordinator, TextRange range, const std::function<void()>& edit,
    const QString& actionName)
{
    PaperColumnTextView* view = coordinator.textView();
    if (view == nullptr)
        return false;
    QTextDocument& document = coordinator.core().document();
    TextUndoRecorder& recorder = view->undoRecorder();
    recorder.breakCoalescing();
    // The snapshot keeps the text as it stands: scaffolding in it must be
    // in the history before, or its removal would move the range.
    recorder.settleScaffolding();
    const int lengthBefore = textLength(document);
    // The start is clamped first and the length to what is left after it, so {90, 20} in a
    // document of 100 becomes {90, 10}.
    const int location = std::clamp(range.location, 0, lengthBefore);
    const TextRange before{location, std::clamp(range.length, 0, lengthBefore - location)};
    RangeContent saved = contentOf(document, before);
    const TextRange selectionBefore = view->selection();

    // The snapshot is the step: the recorder's own recording stays out.
    recorder.disableRegistration();
    edit();
    recorder.enableRegistration();

    const int lengthAfter = textLength(document);
    // The whole change in length is put down to the range, which holds only if the edit stayed
    // inside it. A range of 10 in a document that grew from 100 to 104 is 14 long afterwards.
    const TextRange after{before.location, std::max(0, before.length + lengthAfter - lengthBefore)};
    // Equal length alone proves nothing, since making a word bold changes only formats; the
    // contents are compared then.
    if (lengthAfter == lengthBefore && sameContent(saved, contentOf(document, after)))
        return false;
    recorder.push(new RangeSnapshotStep(view, after, std::move(saved), selectionBefore, actionName));
    // Typing after the edit must start a step of its own and not join this one.
    recorder.breakCoalescing();
    view->notifyTextChanged();
    return true;
}

} // namespace lumivarka
