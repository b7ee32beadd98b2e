#pragma once

// TextStorage — the editor's QTextDocument seen as a string of styled
// characters, the way the styling operations and editing helpers work on it.
//
// Positions are UTF-16 offsets of the document's text. The text is the
// document without its final paragraph separator: textLength() is
// characterCount() - 1. Every paragraph but the last ends with a line break,
// which here is the block separator after it (QChar::ParagraphSeparator in the
// document, "\n" as seen through these functions).
//
// Attributes of a character are an AttributeSet: the character format of the
// character (run and element keys, fonts, colours, the attachment) and the
// block format of its paragraph (paragraph keys and paragraph style). The
// character format of a line break is the format of its separator, which Qt
// also uses as the character format of the block after it; StyledText uses the
// same reading, so a range taken out with styledTextIn() and put back with
// replaceCharacters() keeps every format.
//
// Main thread, like the document.

#include "richtext/StyledText.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <functional>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace lumivarka {

struct TextRange {
    int location = 0;
    int length = 0;

    constexpr int end() const { return location + length; }
    friend constexpr bool operator==(TextRange, TextRange) = default;
};

// The attributes of one character, or a set of typing attributes.
struct AttributeSet {
    QTextCharFormat character;
    QTextBlockFormat paragraph;

    friend bool operator==(const AttributeSet&, const AttributeSet&) = default;
};

// A stretch of characters with one AttributeSet.
struct AttributeRun {
    TextRange range;
    AttributeSet attributes;
};

int textLength(const QTextDocument& document);

// The character at `position` (0 ... length - 1), line breaks as "\n".
QChar characterAt(const QTextDocument& document, int position);
bool isLineBreak(const QTextDocument& document, int position);
// The characters of `range` (clamped to the text), line breaks as "\n".
QString textIn(const QTextDocument& document, TextRange range);

// The paragraph holding `position` (clamped to 0 ... length): its start and
// its length including its line break. At the text length this is the last
// paragraph, empty when the text ends with a line break.
TextRange paragraphRangeAt(const QTextDocument& document, int position);
// The paragraph's length without its line break.
int contentLength(const QTextDocument& document, TextRange paragraph);
// A paragraph that consists of a line break only.
bool isLoneLineBreak(const QTextDocument& document, TextRange paragraph);

// A fragment of a paragraph and the document position it starts at.
struct PlacedFragment {
    QTextFragment fragment;
    int position = 0;
};
// The fragments of `block` holding characters of the document range
// [from, to), in text order. Their positions are summed from the nearer end
// of the paragraph: QTextFragment::position() climbs Qt's fragment tree each
// time, which a paragraph of thousands of chips (two fragments each) makes
// the cost of every key typed into it.
std::vector<PlacedFragment> fragmentsIn(const QTextBlock& block, int from, int to);

// The attributes of the character at `position` (0 ... length - 1).
AttributeSet attributesAt(const QTextDocument& document, int position);
// The runs of `range` (clamped to the text) in text order. A run never
// crosses a paragraph; a line break and every attachment character are runs
// of their own.
QList<AttributeRun> attributeRuns(const QTextDocument& document, TextRange range);

// Whether two formats hold the same properties. QTextFormat's own == also
// compares the order in which the properties were set.
bool sameFormat(const QTextFormat& a, const QTextFormat& b);

// Replaces the font of `format` by `font`: properties the new font leaves
// unset are cleared, not kept (the underline stays; see applyUnderline()).
void replaceFont(QTextCharFormat& format, const QFont& font);

// Gives the characters of `range` the character format `format`.
void setCharacterFormat(QTextCursor& cursor, TextRange range, const QTextCharFormat& format);
// Calls `change` on the character format of every run of `range` and writes
// back the formats it changed.
void changeCharacterFormats(QTextCursor& cursor, TextRange range, const std::function<void(QTextCharFormat&)>& change);
// Sets the foreground colour of every character of `range` that is not an
// attachment; attachment characters keep theirs.
void recolorTextRuns(QTextCursor& cursor, TextRange range, const QColor& color);

// The block format of the paragraph holding `position`, and its replacement
// (written only when it differs).
QTextBlockFormat paragraphFormatAt(const QTextDocument& document, int position);
void setParagraphFormat(QTextCursor& cursor, int position, const QTextBlockFormat& format);
void changeParagraphFormat(QTextCursor& cursor, int position, const std::function<void(QTextBlockFormat&)>& change);

// The characters of `range` with their formats and attachments.
StyledText styledTextIn(const QTextDocument& document, TextRange range);
// Replaces `range` by `text`, as one edit. Each paragraph of the result takes
// the block format of its first character; text after the range that comes to
// start a paragraph keeps the block format it had. Attachments already
// registered in the document under the id their format names keep it, so a
// moved element stays the same object.
void replaceCharacters(QTextDocument& document, TextRange range, const StyledText& text);

// One begin-editing / end-editing pair on the document, also one undo step.
class EditBlock {
public:
    explicit EditBlock(QTextCursor& cursor);
    ~EditBlock();
    EditBlock(const EditBlock&) = delete;
    EditBlock& operator=(const EditBlock&) = delete;

private:
    QTextCursor& m_cursor;
};

} // namespace lumivarka
