#pragma once

// Reading and replacing ranges of the editor's document as styled text.
//
// A range is read as the StyledText of its characters: one run per fragment,
// one "\n" run per paragraph separator (carrying the block format of the
// paragraph it ends), attachments looked up in the document's registry — the
// form StyledText::fromDocument gives for a whole document.
//
// Writing styled text into a document follows the text's own paragraph rule:
// a paragraph takes the paragraph attributes of its first character. So
// text inserted at the start of a paragraph gives that paragraph its first
// paragraph's attributes, text inserted inside a paragraph leaves the
// paragraph's attributes alone, and the paragraph that a trailing separator
// opens keeps the attributes of the paragraph it was split from, unless a
// trailing paragraph format is given (which restores a paragraph that a
// deletion had merged away). Attachments already registered in the document
// keep their ids; others are registered.
//
// Edits go through QTextCursor, so the document reports them with
// contentsChange and the text view's undo recorder can see them. Main thread.

#include "richtext/AttachmentRegistry.h"
#include "richtext/StyledText.h"
#include "richtext/TextStorage.h"

#include <QTextBlockFormat>
#include <QTextCursor>

#include <optional>

class QDeadlineTimer;
class QTextDocument;

namespace lumivarka {

class AttachmentRegistry;

// The characters of [position, position + length), clamped to the text.
StyledText styledSlice(const QTextDocument& document, int position, int length);

// Inserts `text` at the cursor's position (its selection is ignored) and
// leaves the cursor after the inserted text.
void insertStyled(QTextCursor& cursor, const StyledText& text,
    const std::optional<QTextBlockFormat>& trailingParagraph = std::nullopt);

// insertStyled() a part at a time: each insertUntil() inserts runs until
// `deadline` has passed (some at least), true once the whole text is in. The
// cursor and the text must outlive the insertion, and nothing else may
// change the document in between.
class StyledInsertion {
public:
    StyledInsertion(QTextCursor& cursor, const StyledText& text,
        const std::optional<QTextBlockFormat>& trailingParagraph = std::nullopt);
    bool insertUntil(const QDeadlineTimer& deadline);
    // How many characters of the text are in.
    qsizetype inserted() const { return m_position; }

private:
    QTextCursor& m_cursor;
    const StyledText& m_text;
    std::optional<QTextBlockFormat> m_trailingParagraph;
    std::optional<AttachmentFormats> m_attachmentFormats; // none: nothing to insert
    QTextBlockFormat m_splitParagraph;
    QTextBlockFormat m_currentParagraph;
    qsizetype m_nextRun = 0;
    qsizetype m_position = 0;
};

// Replaces [position, position + length) with `text` in one edit block.
// False, with nothing changed, when the range does not lie inside the text.
bool replaceStyled(QTextDocument& document, int position, int length, const StyledText& text,
    const std::optional<QTextBlockFormat>& trailingParagraph = std::nullopt);

// The block format of the paragraph that starts at `position`, when one does.
std::optional<QTextBlockFormat> paragraphStartingAt(const QTextDocument& document, int position);

} // namespace lumivarka
