/*
 * Copies a range of a QTextDocument out as styled runs and writes styled runs back through a
 * QTextCursor, so that what styledSlice() takes out can be put back by replaceStyled(). Reading
 * walks the blocks and fragments that the range touches. Writing goes through StyledInsertion,
 * which keeps its place in the runs between calls; insertStyled() drives it to the end in one
 * call, and replaceStyled() first removes the old range. A slice that ends in a separator does not
 * hold the format of the paragraph after it: paragraphStartingAt() reads that format, and the
 * writers take it as the trailing paragraph.
 */
#include "editor/StyledRange.h"

#include "richtext/AttachmentRegistry.h"
#include "richtext/TextAttributes.h"

#include <QDeadlineTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>

namespace lumivarka {

StyledText styledSlice(const QTextDocument& document, int position, int length)
{
    StyledText result;
    const int begin = std::max(position, 0);
    // The end is counted from the unclamped position, so a range that starts before the text loses
    // its front: position -2 with length 5 reads [0, 3).
    const int end = std::min(position + std::max(length, 0), textLength(document));
    if (end <= begin)
        return result;
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    for (QTextBlock block = document.findBlock(begin); block.isValid() && block.position() < end;
         block = block.next()) {
        const QTextBlockFormat paragraph = block.blockFormat();
        for (const auto& [fragment, fragmentStart] : fragmentsIn(block, begin, end)) {
            const int fragmentEnd = fragmentStart + fragment.length();
            const int from = std::max(fragmentStart, begin);
            const int to = std::min(fragmentEnd, end);
            const QTextCharFormat format = fragment.charFormat();
            const QString text = fragment.text().mid(from - fragmentStart, to - from);
            std::shared_ptr<TextAttachment> attachment
                = isAttachmentFormat(format) && registry != nullptr ? registry->attachment(format) : nullptr;
            // Without a registry or a registered attachment, an object character is copied as
            // ordinary text, which keeps the slice as long as the range.
            if (attachment == nullptr) {
                result.append(text, format, paragraph);
                continue;
            }
            // Qt keeps neighbouring object characters of one format in one
            // fragment; each is its own run here.
            for (qsizetype i = 0; i < text.size(); ++i)
                result.append(StyledText::attachmentCharacter(attachment, format, paragraph));
        }
        // block.length() counts the separator: a block at 4 holding "abc" has length 4 and its
        // separator at 7. The last block's end is counted by Qt too but is no character of the
        // text, hence the test for a next block. The run takes the next block's character format
        // because insertUntil() hands it to insertBlock() for the block that the break opens.
        const int separator = block.position() + block.length() - 1;
        const QTextBlock next = block.next();
        if (next.isValid() && separator >= begin && separator < end)
            result.append(u"\n", next.charFormat(), paragraph);
    }
    return result;
}

std::optional<QTextBlockFormat> paragraphStartingAt(const QTextDocument& document, int position)
{
    if (position < 0 || position > textLength(document))
        return std::nullopt;
    // At the end of the text this finds the last block, which starts there only when it is empty:
    // in "ab\n" position 3 gives a format, position 2 does not.
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid() || block.position() != position)
        return std::nullopt;
    return block.blockFormat();
}

StyledInsertion::StyledInsertion(
    QTextCursor& cursor, const StyledText& text, const std::optional<QTextBlockFormat>& trailingParagraph)
    : m_cursor(cursor)
    , m_text(text)
    , m_trailingParagraph(trailingParagraph)
{
    if (text.isEmpty() || cursor.isNull())
        return;
    m_attachmentFormats.emplace(AttachmentRegistry::of(*cursor.document()));
    cursor.clearSelection();
    // Read before the block is restyled below, since a trailing separator gives this format back
    // to the text that stood after the cursor.
    m_splitParagraph = cursor.blockFormat();
    const QList<StyledRun>& runs = text.runs();
    m_currentParagraph = m_splitParagraph;
    if (cursor.atBlockStart() && !(runs.first().paragraph == m_splitParagraph)) {
        cursor.setBlockFormat(runs.first().paragraph);
        m_currentParagraph = runs.first().paragraph;
    }
}

bool StyledInsertion::insertUntil(const QDeadlineTimer& deadline)
{
    if (!m_attachmentFormats)
        return true;
    QTextCursor& cursor = m_cursor;
    // Neighbouring pieces of one format go in with one call; a paragraph break
    // joins them when the next paragraph keeps the block format, because the
    // cursor then makes the block itself.
    QString pending;
    QTextCharFormat pendingFormat;
    const auto flush = [&] {
        if (!pending.isEmpty())
            cursor.insertText(pending, pendingFormat);
        pending.clear();
    };
    const auto addText = [&](QStringView piece, const QTextCharFormat& format) {
        if (piece.isEmpty())
            return;
        if (!pending.isEmpty() && !(pendingFormat == format))
            flush();
        if (pending.isEmpty())
            pendingFormat = format;
        pending += piece;
    };

    const QString& characters = m_text.text();
    const QList<StyledRun>& runs = m_text.runs();
    // The clock is read once per so many runs.
    static constexpr qsizetype runsBetweenLooks = 64;
    for (qsizetype done = 0; m_nextRun < runs.size(); ++m_nextRun, ++done) {
        // At least 64 runs go in per call, if that many are left, so a deadline already past still
        // makes progress. The pending text is local and already counted in m_position, so it is
        // written before leaving; m_nextRun still names the first run not taken.
        if (done > 0 && done % runsBetweenLooks == 0 && deadline.hasExpired()) {
            flush();
            return false;
        }
        const qsizetype r = m_nextRun;
        const StyledRun& run = runs[r];
        if (run.attachment != nullptr) {
            // The text gathered so far stands in front of the attachment, so it has to be written
            // first.
            flush();
            cursor.insertText(
                QString(QChar::ObjectReplacementCharacter), m_attachmentFormats->formatFor(run.attachment, run.format));
            m_position += run.length;
            continue;
        }
        const QStringView piece = QStringView(characters).mid(m_position, run.length);
        qsizetype start = 0;
        for (qsizetype i = 0; i < piece.size(); ++i) {
            if (piece[i] != u'\n')
                continue;
            addText(piece.mid(start, i - start), run.format);
            start = i + 1;
            // The paragraph that the break opens takes the attributes of its
            // first character; past the end of the text, those of the
            // paragraph it was split from (or the ones asked for).
            const qsizetype next = m_position + i + 1;
            // With the runs "a\n" and "b", the break ends its run and the format comes from the
            // second run; with the single run "a\nb" it comes from that same run.
            QTextBlockFormat nextParagraph;
            if (next < characters.size())
                nextParagraph = i + 1 < piece.size() ? run.paragraph : runs[r + 1].paragraph;
            else
                nextParagraph = m_trailingParagraph.value_or(m_splitParagraph);
            if (nextParagraph == m_currentParagraph) {
                addText(u"\n", run.format);
            } else {
                // A "\n" given to insertText() would repeat the current block format, so a
                // different one needs insertBlock(), once the text before the break is in.
                flush();
                cursor.insertBlock(nextParagraph, run.format);
                m_currentParagraph = nextParagraph;
            }
        }
        addText(piece.mid(start), run.format);
        m_position += run.length;
    }
    flush();
    return true;
}

void insertStyled(QTextCursor& cursor, const StyledText& text, const std::optional<QTextBlockFormat>& trailingParagraph)
{
    // This deadline does not expire, so one call inserts everything and the result needs no look.
    StyledInsertion(cursor, text, trailingParagraph).insertUntil(QDeadlineTimer::Forever);
}

bool replaceStyled(QTextDocument& document, int position, int length, const StyledText& text,
    const std::optional<QTextBlockFormat>& trailingParagraph)
{
    if (position < 0 || length < 0 || position + length > textLength(document))
        return false;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(position);
    // Removing a separator merges two paragraphs into one, and the insertion then splits from that
    // merged paragraph.
    if (length > 0) {
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    insertStyled(cursor, text, trailingParagraph);
    cursor.endEditBlock();
    return true;
}

} // namespace lumivarka
