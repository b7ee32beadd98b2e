/*
 * Treats a QTextDocument as one string in which each paragraph separator counts as a single line
 * break and the final separator does not count at all. Reading rests on fragmentsIn(), from which
 * attributeRuns() builds runs of equal format; the format changers rewrite the document run by run
 * from that list. styledTextIn() copies a range out with its attachments, and replaceCharacters()
 * puts such text in, going through the document's AttachmentRegistry. Formats are compared with
 * sameFormat() before they are written, so that a change that alters nothing leaves the document
 * alone.
 */
#include "richtext/TextStorage.h"

#include "richtext/AttachmentRegistry.h"
#include "richtext/TextAttachment.h"
#include "richtext/TextAttributes.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace lumivarka {

namespace {

QChar plainCharacter(QChar c)
{
    return c == QChar::ParagraphSeparator ? QChar(u'\n') : c;
}

// Every font property but the underline, which goes with the inline style.
constexpr std::array fontProperties{
    QTextFormat::FontFamily,
    QTextFormat::FontFamilies,
    QTextFormat::FontStyleName,
    QTextFormat::FontPointSize,
    QTextFormat::FontPixelSize,
    QTextFormat::FontSizeAdjustment,
    QTextFormat::FontWeight,
    QTextFormat::FontItalic,
    QTextFormat::FontOverline,
    QTextFormat::FontStrikeOut,
    QTextFormat::FontFixedPitch,
    QTextFormat::FontCapitalization,
    QTextFormat::FontLetterSpacing,
    QTextFormat::FontLetterSpacingType,
    QTextFormat::FontWordSpacing,
    QTextFormat::FontStretch,
    QTextFormat::FontStyleHint,
    QTextFormat::FontStyleStrategy,
    QTextFormat::FontKerning,
    QTextFormat::FontHintingPreference,
};

} // namespace

int textLength(const QTextDocument& document)
{
    // Qt counts a final separator even in an empty document, whose character count is 1 and whose
    // length here is 0.
    return std::max(document.characterCount() - 1, 0);
}

QChar characterAt(const QTextDocument& document, int position)
{
    return plainCharacter(document.characterAt(position));
}

bool isLineBreak(const QTextDocument& document, int position)
{
    // The bound leaves out the document's final separator, for which characterAt() still gives a
    // line break.
    return position >= 0 && position < textLength(document)
        && document.characterAt(position) == QChar::ParagraphSeparator;
}

// The range is clamped to the text, so one that reaches outside gives what lies inside. With the
// paragraphs "ab" and "cd", the range from 1 of length 3 gives "b", a line break and "c".
QString textIn(const QTextDocument& document, TextRange range)
{
    const int length = textLength(document);
    const int start = std::clamp(range.location, 0, length);
    const int end = std::clamp(range.end(), start, length);
    QString text;
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const int blockStart = block.position();
        const int from = std::max(start, blockStart);
        const int to = std::min(end, blockStart + block.length() - 1);
        if (to > from)
            text += block.text().mid(from - blockStart, to - from);
        // A block's length includes its separator, so this is the separator's own position. The
        // last block has no next one, and its separator adds nothing.
        const int separator = blockStart + block.length() - 1;
        if (block.next().isValid() && separator >= start && separator < end)
            text += u'\n';
    }
    return text;
}

// The range includes the line break that ends the paragraph, except in the last paragraph, which
// has none. With "ab" and "cd", position 1 gives start 0 and length 3, position 4 gives start 3
// and length 2.
TextRange paragraphRangeAt(const QTextDocument& document, int position)
{
    const int length = textLength(document);
    const QTextBlock block = document.findBlock(std::clamp(position, 0, length));
    if (!block.isValid())
        return {};
    const int start = block.position();
    const int end = block.next().isValid() ? start + block.length() : length;
    return TextRange{start, std::max(end - start, 0)};
}

int contentLength(const QTextDocument& document, TextRange paragraph)
{
    if (paragraph.length > 0 && isLineBreak(document, paragraph.end() - 1))
        return paragraph.length - 1;
    return paragraph.length;
}

// True for an empty paragraph that another one follows. An empty last paragraph has length 0 and
// gives false.
bool isLoneLineBreak(const QTextDocument& document, TextRange paragraph)
{
    return paragraph.length == 1 && isLineBreak(document, paragraph.location);
}

// The fragments that touch the range, in document order and unclipped: the first and last may
// reach beyond it, and callers cut them. The block's separator belongs to no fragment, so a range
// covering only that gives an empty list.
std::vector<PlacedFragment> fragmentsIn(const QTextBlock& block, int from, int to)
{
    std::vector<PlacedFragment> found;
    const int blockStart = block.position();
    const int blockEnd = blockStart + block.length() - 1;
    from = std::max(from, blockStart);
    to = std::min(to, blockEnd);
    if (from >= to)
        return found;
    // Walks from whichever end of the block is nearer. In a block of 100 characters, the range 90
    // to 91 lies 90 from the start and 9 from the end, so the walk goes backwards.
    if (from - blockStart <= blockEnd - to) {
        int position = blockStart;
        for (auto it = block.begin(); !it.atEnd() && position < to; ++it) {
            const QTextFragment fragment = it.fragment();
            const int length = fragment.length();
            if (position + length > from)
                found.push_back(PlacedFragment{fragment, position});
            position += length;
        }
        return found;
    }
    // Stepping back goes one of Qt's pieces at a time, while a fragment
    // reaches forward over every following piece of its format: a step that
    // stays in the format of the last one widens that fragment.
    const QTextBlock::iterator first = block.begin();
    // `start` is the left edge of what has been walked so far, and `runEnd` the right edge of the
    // run of one format being walked.
    int start = blockEnd;
    int runEnd = blockEnd;
    int runFormat = -1;
    bool started = false;
    for (auto it = block.end(); it != first;) {
        --it;
        const QTextFragment fragment = it.fragment();
        const int format = fragment.charFormatIndex();
        const bool sameRun = started && format == runFormat;
        // The walk may end only between two runs. Inside a run it goes on past `from`, so that the
        // fragment gets its full extent to the left.
        if (!sameRun && start <= from)
            break;
        if (!sameRun) {
            runEnd = start;
            runFormat = format;
        }
        started = true;
        // Measured from the run's right edge, because the fragment covers the whole run from here
        // on. For a run from 0 to 6 in two pieces of 3, the first step gives 6 - 3 = 3, the second
        // 6 - 6 = 0.
        start = runEnd - fragment.length();
        if (start >= to)
            continue;
        // The last fragment found belongs to this run when it ends at the run's right edge; the
        // wider one then takes its place instead of being listed twice.
        if (sameRun && !found.empty() && found.back().position + found.back().fragment.length() == runEnd)
            found.back() = PlacedFragment{fragment, start};
        else
            found.push_back(PlacedFragment{fragment, start});
    }
    std::reverse(found.begin(), found.end());
    return found;
}

// Outside the document both formats are default ones. At the final separator the character format
// is a default one and the paragraph format is that of the last block.
AttributeSet attributesAt(const QTextDocument& document, int position)
{
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid())
        return {};
    AttributeSet attributes{QTextCharFormat(), block.blockFormat()};
    if (position >= block.position() + block.length() - 1) {
        // The separator's format is the one Qt keeps as the next block's.
        const QTextBlock next = block.next();
        if (next.isValid())
            attributes.character = next.charFormat();
        return attributes;
    }
    if (const std::vector<PlacedFragment> found = fragmentsIn(block, position, position + 1); !found.empty())
        attributes.character = found.front().fragment.charFormat();
    return attributes;
}

// Runs come in document order and are cut to the range. A separator is a run of its own, with the
// character format Qt keeps for the next block but the paragraph format of the block it ends.
QList<AttributeRun> attributeRuns(const QTextDocument& document, TextRange range)
{
    QList<AttributeRun> runs;
    const int length = textLength(document);
    const int start = std::clamp(range.location, 0, length);
    const int end = std::clamp(range.end(), start, length);
    if (start == end)
        return runs;
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const QTextBlockFormat paragraph = block.blockFormat();
        for (const auto& [fragment, fragmentStart] : fragmentsIn(block, start, end)) {
            const int from = std::max(fragmentStart, start);
            const int to = std::min(fragmentStart + fragment.length(), end);
            if (from >= to)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (isAttachmentFormat(format)) {
                // Neighbouring attachment characters of equal format form one fragment, so each
                // gets its own run: two equal chips side by side give two runs of length 1.
                for (int position = from; position < to; ++position)
                    runs.append(AttributeRun{TextRange{position, 1}, AttributeSet{format, paragraph}});
            } else {
                runs.append(AttributeRun{TextRange{from, to - from}, AttributeSet{format, paragraph}});
            }
        }
        const QTextBlock next = block.next();
        const int separator = block.position() + block.length() - 1;
        if (next.isValid() && separator >= start && separator < end)
            runs.append(AttributeRun{TextRange{separator, 1}, AttributeSet{next.charFormat(), paragraph}});
    }
    return runs;
}

bool sameFormat(const QTextFormat& a, const QTextFormat& b)
{
    // properties() is a map ordered by property id, so two formats that were given the same
    // properties in a different order count as the same.
    return a.type() == b.type() && a.properties() == b.properties();
}

// The old font properties are cleared first because setFont() writes only those the new font
// specifies: a bold format given a font that names just a family would otherwise stay bold.
void replaceFont(QTextCharFormat& format, const QFont& font)
{
    QTextCharFormat replaced = format;
    for (const QTextFormat::Property property : fontProperties) {
        if (replaced.hasProperty(property))
            replaced.clearProperty(property);
    }
    replaced.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    // An unchanged format keeps its order of properties, so that the document
    // still finds it in its format table.
    if (!sameFormat(replaced, format))
        format = replaced;
}

void setCharacterFormat(QTextCursor& cursor, TextRange range, const QTextCharFormat& format)
{
    // Without a selection, setCharFormat() would change the cursor's own format for the next
    // insertion instead of any text.
    if (range.length <= 0)
        return;
    cursor.setPosition(range.location);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    // Replaces the whole format rather than merging into it, so `format` has to carry everything
    // the characters should keep.
    cursor.setCharFormat(format);
    cursor.clearSelection();
}

void changeCharacterFormats(QTextCursor& cursor, TextRange range, const std::function<void(QTextCharFormat&)>& change)
{
    // The runs are gathered before the first change. Their ranges stay valid throughout, since
    // setting a format moves no text.
    const QList<AttributeRun> runs = attributeRuns(*cursor.document(), range);
    for (const AttributeRun& run : runs) {
        QTextCharFormat format = run.attributes.character;
        change(format);
        if (!sameFormat(format, run.attributes.character))
            setCharacterFormat(cursor, run.range, format);
    }
}

void recolorTextRuns(QTextCursor& cursor, TextRange range, const QColor& color)
{
    changeCharacterFormats(cursor, range, [&](QTextCharFormat& format) {
        if (!isAttachmentFormat(format))
            format.setForeground(color);
    });
}

// Unlike a character lookup, the position just after the last character is allowed: it belongs to
// the last paragraph.
QTextBlockFormat paragraphFormatAt(const QTextDocument& document, int position)
{
    return document.findBlock(std::clamp(position, 0, textLength(document))).blockFormat();
}

void setParagraphFormat(QTextCursor& cursor, int position, const QTextBlockFormat& format)
{
    const QTextDocument& document = *cursor.document();
    const QTextBlock block = document.findBlock(std::clamp(position, 0, textLength(document)));
    // Returns before the cursor is moved; otherwise the cursor ends at the start of the paragraph.
    // Callers that go on using it set its position again.
    if (!block.isValid() || sameFormat(block.blockFormat(), format))
        return;
    cursor.setPosition(block.position());
    cursor.setBlockFormat(format);
}

void changeParagraphFormat(QTextCursor& cursor, int position, const std::function<void(QTextBlockFormat&)>& change)
{
    QTextBlockFormat format = paragraphFormatAt(*cursor.document(), position);
    change(format);
    setParagraphFormat(cursor, position, format);
}

StyledText styledTextIn(const QTextDocument& document, TextRange range)
{
    StyledText text;
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    for (const AttributeRun& run : attributeRuns(document, range)) {
        const QTextCharFormat& format = run.attributes.character;
        if (isAttachmentFormat(format) && registry != nullptr) {
            // When there is no registry, or it has no attachment for the format, the object
            // character is copied below as ordinary text with its format.
            if (std::shared_ptr<TextAttachment> attachment = registry->attachment(format)) {
                text.append(StyledText::attachmentCharacter(std::move(attachment), format, run.attributes.paragraph));
                continue;
            }
        }
        text.append(textIn(document, run.range), format, run.attributes.paragraph);
    }
    return text;
}

// The first new paragraph takes the format of the first run only when the range begins a
// paragraph; text put in further along joins the paragraph as it is. These facts are read before
// the removal, which may join paragraphs and so change the answers.
void replaceCharacters(QTextDocument& document, TextRange range, const StyledText& text)
{
    const int length = textLength(document);
    const int start = std::clamp(range.location, 0, length);
    const int end = std::clamp(range.end(), start, length);
    const bool atParagraphStart = document.findBlock(start).position() == start;
    const bool textFollows = end < length;
    // The block of the first character after the range, which that
    // character keeps when the new text ends with a line break.
    const QTextBlockFormat followingParagraph = document.findBlock(end).blockFormat();

    QTextCursor cursor(&document);
    EditBlock edit(cursor);
    if (end > start) {
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    const QList<StyledRun>& runs = text.runs();
    if (runs.isEmpty()) {
        // Removing "ab" and its line break in front of "cd" joins the two paragraphs; "cd" gets
        // its own paragraph format back here.
        if (atParagraphStart && textFollows)
            setParagraphFormat(cursor, start, followingParagraph);
        return;
    }
    if (atParagraphStart)
        setParagraphFormat(cursor, start, runs.constFirst().paragraph);

    const QString& characters = text.text();
    QList<qsizetype> runStarts;
    runStarts.reserve(runs.size());
    qsizetype offset = 0;
    for (const StyledRun& run : runs) {
        runStarts.append(offset);
        offset += run.length;
    }
    // The paragraph that begins at `index` of the new text.
    const auto paragraphStartingAt = [&](qsizetype index, const StyledRun& separatorRun) {
        if (index >= characters.size())
            return textFollows ? followingParagraph : separatorRun.paragraph;
        // Finds the run that holds `index`: the one before the first run starting after it. With
        // run starts 0, 3 and 4, index 3 gives run 1.
        const auto found = std::upper_bound(runStarts.cbegin(), runStarts.cend(), index);
        return runs[std::distance(runStarts.cbegin(), found) - 1].paragraph;
    };

    cursor.setPosition(start);
    std::optional<AttachmentFormats> attachmentFormats;
    qsizetype consumed = 0; // a "\r\n" may end in the next run
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const StyledRun& run = runs[r];
        const qsizetype runStart = runStarts[r];
        const qsizetype runEnd = runStart + run.length;
        if (run.attachment != nullptr) {
            // Made at the first attachment and kept for the rest, so text without any does not ask
            // for the registry.
            if (!attachmentFormats)
                attachmentFormats.emplace(AttachmentRegistry::of(document));
            cursor.insertText(
                QString(QChar::ObjectReplacementCharacter), attachmentFormats->formatFor(run.attachment, run.format));
            consumed = runEnd;
            continue;
        }
        qsizetype pieceStart = std::max(runStart, consumed);
        qsizetype i = pieceStart;
        while (i < runEnd) {
            // Looks at the whole text, not just this run, so a "\r" at the end of the run is taken
            // together with a "\n" that begins the next. `i` then passes `runEnd`, and `consumed`
            // makes the next run skip that "\n".
            const qsizetype separator = StyledText::paragraphSeparatorLength(characters, i);
            if (separator == 0) {
                ++i;
                continue;
            }
            if (i > pieceStart)
                cursor.insertText(characters.mid(pieceStart, i - pieceStart), run.format);
            // The text before the separator has to be in already, since the new block begins at
            // the cursor. The run's format becomes that of the separator.
            cursor.insertBlock(paragraphStartingAt(i + separator, run), run.format);
            i += separator;
            pieceStart = i;
        }
        if (runEnd > pieceStart)
            cursor.insertText(characters.mid(pieceStart, runEnd - pieceStart), run.format);
        consumed = std::max(i, runEnd);
    }
}

// Groups the changes made during its lifetime into one undo step, early returns included. It keeps
// a reference, so the cursor has to outlive it: declare it after the cursor.
EditBlock::EditBlock(QTextCursor& cursor)
    : m_cursor(cursor)
{
    m_cursor.beginEditBlock();
}

EditBlock::~EditBlock()
{
    m_cursor.endEditBlock();
}

} // namespace lumivarka
