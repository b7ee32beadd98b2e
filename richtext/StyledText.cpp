#include "richtext/StyledText.h"

#include "richtext/AttachmentRegistry.h"
#include "richtext/TextAttributes.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

namespace {

// The paragraph separator starting at `index`: its length, 0 for none.
qsizetype separatorLength(const QString& text, qsizetype index)
{
    const QChar c = text.at(index);
    if (c == u'\n' || c == QChar::ParagraphSeparator)
        return 1;
    if (c == u'\r')
        return index + 1 < text.size() && text.at(index + 1) == u'\n' ? 2 : 1;
    return 0;
}

} // namespace

StyledText::StyledText(const QString& text, const QTextCharFormat& format, const QTextBlockFormat& paragraph)
{
    append(text, format, paragraph);
}

StyledText StyledText::attachmentCharacter(
    std::shared_ptr<TextAttachment> attachment, QTextCharFormat format, const QTextBlockFormat& paragraph)
{
    // Texts of one attachment are made by the thousand; they share one string.
    static const QString objectCharacter(QChar::ObjectReplacementCharacter);
    StyledText result;
    format.setObjectType(objectType(attachment->kind()));
    result.text_ = objectCharacter;
    result.runs_.append(StyledRun{1, std::move(format), paragraph, std::move(attachment)});
    return result;
}

void StyledText::appendAttachment(
    std::shared_ptr<TextAttachment> attachment, QTextCharFormat format, const QTextBlockFormat& paragraph)
{
    format.setObjectType(objectType(attachment->kind()));
    appendCharacters(QStringView(u"\uFFFC"));
    runs_.append(StyledRun{1, std::move(format), paragraph, std::move(attachment)});
}

void StyledText::appendCharacters(QStringView text)
{
    // Grows by doubling: a long text is built from many short pieces.
    const qsizetype needed = text_.size() + text.size();
    if (text_.capacity() < needed)
        text_.reserve(std::max(needed, 2 * text_.capacity()));
    text_ += text;
}

void StyledText::append(QStringView text, const QTextCharFormat& format, const QTextBlockFormat& paragraph)
{
    if (text.isEmpty())
        return;
    appendCharacters(text);
    if (!runs_.isEmpty()) {
        StyledRun& last = runs_.last();
        // Formats compare their cached hashes first, so unequal ones are
        // told apart cheaply.
        if (last.attachment == nullptr && last.format == format && last.paragraph == paragraph) {
            last.length += text.size();
            return;
        }
    }
    runs_.append(StyledRun{text.size(), format, paragraph, nullptr});
}

void StyledText::append(const StyledText& other)
{
    appendCharacters(other.text_);
    for (const StyledRun& run : other.runs_)
        appendRun(run);
}

bool StyledText::extendLastRun(const StyledRun& run)
{
    if (runs_.isEmpty() || run.attachment != nullptr)
        return false;
    StyledRun& last = runs_.last();
    if (last.attachment != nullptr || !(last.format == run.format) || !(last.paragraph == run.paragraph))
        return false;
    last.length += run.length;
    return true;
}

void StyledText::appendRun(const StyledRun& run)
{
    if (!extendLastRun(run))
        runs_.append(run);
}

void StyledText::append(StyledText&& other)
{
    if (runs_.isEmpty() && text_.capacity() < other.text_.size()) {
        *this = std::move(other);
        return;
    }
    appendCharacters(other.text_);
    for (qsizetype i = 0; i < other.runs_.size(); ++i) {
        if (i > 0 || !extendLastRun(other.runs_[i]))
            runs_.append(std::move(other.runs_[i]));
    }
    other = StyledText();
}

void StyledText::truncate(qsizetype length)
{
    if (length >= text_.size())
        return;
    length = std::max<qsizetype>(length, 0);
    qsizetype start = 0;
    qsizetype kept = 0;
    while (kept < runs_.size() && start + runs_[kept].length <= length) {
        start += runs_[kept].length;
        ++kept;
    }
    if (kept < runs_.size() && start < length) {
        runs_[kept].length = length - start;
        ++kept;
    }
    runs_.resize(kept);
    text_.truncate(length);
}

void StyledText::reserve(qsizetype characters, qsizetype runs)
{
    text_.reserve(characters);
    runs_.reserve(runs);
}

void StyledText::replaceAttachmentRun(qsizetype runIndex, qsizetype position, const StyledText& replacement)
{
    if (runIndex < 0 || runIndex >= runs_.size() || position < 0 || position >= text_.size())
        return;
    StyledRun& run = runs_[runIndex];
    if (run.attachment == nullptr || run.length != 1 || replacement.runs_.size() != 1 || replacement.length() != 1)
        return;
    run = replacement.runs_.constFirst();
    text_[position] = replacement.text_.at(0);
}

void StyledText::replaceAttachmentCharacter(qsizetype position, const StyledText& replacement)
{
    qsizetype start = 0;
    for (StyledRun& run : runs_) {
        if (position < start + run.length) {
            if (run.attachment == nullptr || run.length != 1 || replacement.runs_.size() != 1
                || replacement.length() != 1)
                return;
            run = replacement.runs_.constFirst();
            text_[position] = replacement.text_.at(0);
            return;
        }
        start += run.length;
    }
}

void StyledText::writeInto(QTextDocument& document) const
{
    // Where the paragraphs end: (position, length of the separator).
    QList<std::pair<qsizetype, qsizetype>> separators;
    {
        const bool onlyLineFeeds = !text_.contains(u'\r') && !text_.contains(QChar::ParagraphSeparator);
        qsizetype i = 0;
        while (i < text_.size()) {
            if (onlyLineFeeds) {
                i = text_.indexOf(u'\n', i);
                if (i < 0)
                    break;
                separators.append({i, 1});
                ++i;
                continue;
            }
            const qsizetype length = separatorLength(text_, i);
            if (length > 0)
                separators.append({i, length});
            i += length > 0 ? length : 1;
        }
    }

    // Each paragraph's block format comes from its first character; an empty
    // last paragraph takes the one of the separator before it.
    QList<QTextBlockFormat> blockFormats;
    blockFormats.reserve(separators.size() + 1);
    {
        qsizetype runIndex = 0;
        qsizetype runEnd = runs_.isEmpty() ? 0 : runs_[0].length;
        const auto runAt = [&](qsizetype position) -> const StyledRun& {
            while (position >= runEnd && runIndex + 1 < runs_.size()) {
                ++runIndex;
                runEnd += runs_[runIndex].length;
            }
            return runs_[runIndex];
        };
        qsizetype paragraphStart = 0;
        for (const auto& [position, length] : separators) {
            blockFormats.append(runs_.isEmpty() ? QTextBlockFormat() : runAt(paragraphStart).paragraph);
            paragraphStart = position + length;
        }
        if (paragraphStart < text_.size())
            blockFormats.append(runAt(paragraphStart).paragraph);
        else
            blockFormats.append(runs_.isEmpty() ? QTextBlockFormat() : runs_.constLast().paragraph);
    }

    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    AttachmentRegistry* registry = nullptr;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat currentBlock = blockFormats.value(0);
    cursor.setBlockFormat(currentBlock);

    // Neighbouring pieces of one format go in with one call; a paragraph
    // break joins them when the next paragraph keeps the block format (the
    // cursor then makes the block itself). Each call looks the format up in
    // the document's format table, which is the costly part. The pieces are
    // stretches of the text itself, handed over with no copy in between; a
    // separator other than "\n" goes in as "\n" on its own.
    static const QString lineFeed(u'\n');
    qsizetype pendingStart = 0;
    qsizetype pendingEnd = 0;
    QTextCharFormat pendingFormat;
    const auto flush = [&] {
        if (pendingEnd > pendingStart)
            cursor.insertText(
                QString::fromRawData(text_.constData() + pendingStart, pendingEnd - pendingStart), pendingFormat);
        pendingStart = pendingEnd = 0;
    };
    const auto addText = [&](qsizetype from, qsizetype to, const QTextCharFormat& format) {
        if (pendingEnd > pendingStart && (pendingEnd != from || !(pendingFormat == format)))
            flush();
        if (pendingEnd == pendingStart) {
            pendingFormat = format;
            pendingStart = from;
        }
        pendingEnd = to;
    };
    const auto addLineFeed = [&](qsizetype at, qsizetype length, const QTextCharFormat& format) {
        if (length == 1 && text_.at(at) == u'\n') {
            addText(at, at + 1, format);
            return;
        }
        flush();
        cursor.insertText(lineFeed, format);
    };

    qsizetype blockIndex = 0;
    qsizetype separatorIndex = 0;
    qsizetype position = 0;
    qsizetype consumed = 0; // a "\r\n" may end in the next run
    for (const StyledRun& run : runs_) {
        if (run.attachment != nullptr) {
            flush();
            if (registry == nullptr)
                registry = &AttachmentRegistry::of(document);
            static const QString objectCharacter(QChar::ObjectReplacementCharacter);
            QTextCharFormat format = run.format;
            if (format.objectType() != objectType(run.attachment->kind()))
                format.setObjectType(objectType(run.attachment->kind()));
            format.setProperty(attachmentIDProperty, registry->add(run.attachment));
            cursor.insertText(objectCharacter, format);
            position += run.length;
            continue;
        }
        qsizetype pieceStart = std::max(position, consumed);
        const qsizetype end = position + run.length;
        while (separatorIndex < separators.size() && separators[separatorIndex].first < end) {
            const auto [at, length] = separators[separatorIndex++];
            if (at > pieceStart)
                addText(pieceStart, at, run.format);
            ++blockIndex;
            const QTextBlockFormat& next = blockFormats.at(blockIndex);
            if (next == currentBlock) {
                addLineFeed(at, length, run.format);
            } else {
                flush();
                cursor.insertBlock(next, run.format);
                currentBlock = next;
            }
            pieceStart = at + length;
            consumed = pieceStart;
        }
        if (end > pieceStart)
            addText(pieceStart, end, run.format);
        position = end;
    }
    flush();
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

std::unique_ptr<QTextDocument> StyledText::toDocument() const
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    writeInto(*document);
    return document;
}

StyledText StyledText::fromDocument(const QTextDocument& document)
{
    StyledText result;
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat paragraph = block.blockFormat();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString text = fragment.text();
            if (isAttachmentFormat(format)) {
                // Qt keeps neighbouring object characters of one format in one
                // fragment; each is its own run here.
                for (const QChar c : text) {
                    std::shared_ptr<TextAttachment> attachment
                        = registry != nullptr ? registry->attachment(format) : nullptr;
                    result.text_ += c;
                    result.runs_.append(StyledRun{1, format, paragraph, std::move(attachment)});
                }
                continue;
            }
            result.appendCharacters(text);
            result.runs_.append(StyledRun{text.size(), format, paragraph, nullptr});
        }
        const QTextBlock next = block.next();
        if (next.isValid()) {
            result.appendCharacters(u"\n");
            result.runs_.append(StyledRun{1, next.charFormat(), paragraph, nullptr});
        }
    }
    return result;
}

} // namespace lumivarka
