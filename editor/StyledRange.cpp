#include "editor/StyledRange.h"

#include "richtext/AttachmentRegistry.h"
#include "richtext/TextAttributes.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>

namespace lumivarka {

StyledText styledSlice(const QTextDocument& document, int position, int length)
{
    StyledText result;
    const int begin = std::max(position, 0);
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
            if (attachment == nullptr) {
                result.append(text, format, paragraph);
                continue;
            }
            // Qt keeps neighbouring object characters of one format in one
            // fragment; each is its own run here.
            for (qsizetype i = 0; i < text.size(); ++i)
                result.append(StyledText::attachmentCharacter(attachment, format, paragraph));
        }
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
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid() || block.position() != position)
        return std::nullopt;
    return block.blockFormat();
}

void insertStyled(QTextCursor& cursor, const StyledText& text, const std::optional<QTextBlockFormat>& trailingParagraph)
{
    if (text.isEmpty() || cursor.isNull())
        return;
    QTextDocument& document = *cursor.document();
    AttachmentFormats attachmentFormats(AttachmentRegistry::of(document));
    cursor.clearSelection();
    const QTextBlockFormat splitParagraph = cursor.blockFormat();
    const QList<StyledRun>& runs = text.runs();
    QTextBlockFormat currentParagraph = splitParagraph;
    if (cursor.atBlockStart() && !(runs.first().paragraph == splitParagraph)) {
        cursor.setBlockFormat(runs.first().paragraph);
        currentParagraph = runs.first().paragraph;
    }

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

    const QString& characters = text.text();
    qsizetype position = 0;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const StyledRun& run = runs[r];
        if (run.attachment != nullptr) {
            flush();
            cursor.insertText(
                QString(QChar::ObjectReplacementCharacter), attachmentFormats.formatFor(run.attachment, run.format));
            position += run.length;
            continue;
        }
        const QStringView piece = QStringView(characters).mid(position, run.length);
        qsizetype start = 0;
        for (qsizetype i = 0; i < piece.size(); ++i) {
            if (piece[i] != u'\n')
                continue;
            addText(piece.mid(start, i - start), run.format);
            start = i + 1;
            // The paragraph that the break opens takes the attributes of its
            // first character; past the end of the text, those of the
            // paragraph it was split from (or the ones asked for).
            const qsizetype next = position + i + 1;
            QTextBlockFormat nextParagraph;
            if (next < characters.size())
                nextParagraph = i + 1 < piece.size() ? run.paragraph : runs[r + 1].paragraph;
            else
                nextParagraph = trailingParagraph.value_or(splitParagraph);
            if (nextParagraph == currentParagraph) {
                addText(u"\n", run.format);
            } else {
                flush();
                cursor.insertBlock(nextParagraph, run.format);
                currentParagraph = nextParagraph;
            }
        }
        addText(piece.mid(start), run.format);
        position += run.length;
    }
    flush();
}

bool replaceStyled(QTextDocument& document, int position, int length, const StyledText& text,
    const std::optional<QTextBlockFormat>& trailingParagraph)
{
    if (position < 0 || length < 0 || position + length > textLength(document))
        return false;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(position);
    if (length > 0) {
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    insertStyled(cursor, text, trailingParagraph);
    cursor.endEditBlock();
    return true;
}

} // namespace lumivarka
