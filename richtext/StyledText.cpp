#include "richtext/StyledText.h"

#include "richtext/AttachmentRegistry.h"
#include "richtext/TextAttributes.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace lumivarka {

qsizetype StyledText::paragraphSeparatorLength(QStringView text, qsizetype index)
{
    const QChar c = text.at(index);
    if (c == u'\n' || c == QChar::ParagraphSeparator)
        return 1;
    if (c == u'\r')
        return index + 1 < text.size() && text.at(index + 1) == u'\n' ? 2 : 1;
    return 0;
}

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
    if (format.objectType() != objectType(attachment->kind()))
        format.setObjectType(objectType(attachment->kind()));
    result.m_text = objectCharacter;
    result.m_runs.append(StyledRun{1, std::move(format), paragraph, std::move(attachment)});
    return result;
}

void StyledText::appendAttachment(
    std::shared_ptr<TextAttachment> attachment, QTextCharFormat format, const QTextBlockFormat& paragraph)
{
    // Formats made from a chip style carry the type already; setting it
    // again would grow the property list of every chip.
    if (format.objectType() != objectType(attachment->kind()))
        format.setObjectType(objectType(attachment->kind()));
    appendCharacters(QStringView(u"\uFFFC"));
    m_runs.append(StyledRun{1, std::move(format), paragraph, std::move(attachment)});
}

void StyledText::appendCharacters(QStringView text)
{
    // Grows by doubling: a long text is built from many short pieces.
    const qsizetype needed = m_text.size() + text.size();
    if (m_text.capacity() < needed)
        m_text.reserve(std::max(needed, 2 * m_text.capacity()));
    m_text += text;
}

void StyledText::append(QStringView text, const QTextCharFormat& format, const QTextBlockFormat& paragraph)
{
    if (text.isEmpty())
        return;
    appendCharacters(text);
    if (!m_runs.isEmpty()) {
        StyledRun& last = m_runs.last();
        // Formats compare their cached hashes first, so unequal ones are
        // told apart cheaply.
        if (last.attachment == nullptr && last.format == format && last.paragraph == paragraph) {
            last.length += text.size();
            return;
        }
    }
    m_runs.append(StyledRun{text.size(), format, paragraph, nullptr});
}

void StyledText::append(const StyledText& other)
{
    appendCharacters(other.m_text);
    for (const StyledRun& run : other.m_runs)
        appendRun(run);
}

bool StyledText::extendLastRun(const StyledRun& run)
{
    if (m_runs.isEmpty() || run.attachment != nullptr)
        return false;
    StyledRun& last = m_runs.last();
    if (last.attachment != nullptr || !(last.format == run.format) || !(last.paragraph == run.paragraph))
        return false;
    last.length += run.length;
    return true;
}

void StyledText::appendRun(const StyledRun& run)
{
    if (!extendLastRun(run))
        m_runs.append(run);
}

void StyledText::append(StyledText&& other)
{
    if (m_runs.isEmpty() && m_text.capacity() < other.m_text.size()) {
        *this = std::move(other);
        return;
    }
    appendCharacters(other.m_text);
    for (qsizetype i = 0; i < other.m_runs.size(); ++i) {
        if (i > 0 || !extendLastRun(other.m_runs[i]))
            m_runs.append(std::move(other.m_runs[i]));
    }
    other = StyledText();
}

void StyledText::truncate(qsizetype length)
{
    if (length >= m_text.size())
        return;
    length = std::max<qsizetype>(length, 0);
    qsizetype start = 0;
    qsizetype kept = 0;
    while (kept < m_runs.size() && start + m_runs[kept].length <= length) {
        start += m_runs[kept].length;
        ++kept;
    }
    if (kept < m_runs.size() && start < length) {
        m_runs[kept].length = length - start;
        ++kept;
    }
    m_runs.resize(kept);
    m_text.truncate(length);
}

void StyledText::reserve(qsizetype characters, qsizetype runs)
{
    m_text.reserve(characters);
    m_runs.reserve(runs);
}

void StyledText::replaceAttachmentRun(qsizetype runIndex, qsizetype position, const StyledText& replacement)
{
    if (runIndex < 0 || runIndex >= m_runs.size() || position < 0 || position >= m_text.size())
        return;
    StyledRun& run = m_runs[runIndex];
    if (run.attachment == nullptr || run.length != 1 || replacement.m_runs.size() != 1 || replacement.length() != 1)
        return;
    run = replacement.m_runs.constFirst();
    m_text[position] = replacement.m_text.at(0);
}

void StyledText::replaceAttachment(
    qsizetype runIndex, std::shared_ptr<TextAttachment> attachment, QTextCharFormat format)
{
    if (runIndex < 0 || runIndex >= m_runs.size() || attachment == nullptr)
        return;
    StyledRun& run = m_runs[runIndex];
    if (run.attachment == nullptr || run.length != 1)
        return;
    if (format.objectType() != objectType(attachment->kind()))
        format.setObjectType(objectType(attachment->kind()));
    run.format = std::move(format);
    run.attachment = std::move(attachment);
}

void StyledText::replaceAttachmentCharacter(qsizetype position, const StyledText& replacement)
{
    qsizetype start = 0;
    for (StyledRun& run : m_runs) {
        if (position < start + run.length) {
            if (run.attachment == nullptr || run.length != 1 || replacement.m_runs.size() != 1
                || replacement.length() != 1)
                return;
            run = replacement.m_runs.constFirst();
            m_text[position] = replacement.m_text.at(0);
            return;
        }
        start += run.length;
    }
}

void StyledText::writeInto(QTextDocument& document) const
{
    write(document, false);
}

void StyledText::write(QTextDocument& document, bool takeFormats) const
{
    // Where the paragraphs end: (position, length of the separator).
    QList<std::pair<qsizetype, qsizetype>> separators;
    {
        const bool onlyLineFeeds = !m_text.contains(u'\r') && !m_text.contains(QChar::ParagraphSeparator);
        qsizetype i = 0;
        while (i < m_text.size()) {
            if (onlyLineFeeds) {
                i = m_text.indexOf(u'\n', i);
                if (i < 0)
                    break;
                separators.append({i, 1});
                ++i;
                continue;
            }
            const qsizetype length = paragraphSeparatorLength(m_text, i);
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
        qsizetype runEnd = m_runs.isEmpty() ? 0 : m_runs[0].length;
        const auto runAt = [&](qsizetype position) -> const StyledRun& {
            while (position >= runEnd && runIndex + 1 < m_runs.size()) {
                ++runIndex;
                runEnd += m_runs[runIndex].length;
            }
            return m_runs[runIndex];
        };
        qsizetype paragraphStart = 0;
        for (const auto& [position, length] : separators) {
            blockFormats.append(m_runs.isEmpty() ? QTextBlockFormat() : runAt(paragraphStart).paragraph);
            paragraphStart = position + length;
        }
        if (paragraphStart < m_text.size())
            blockFormats.append(runAt(paragraphStart).paragraph);
        else
            blockFormats.append(m_runs.isEmpty() ? QTextBlockFormat() : m_runs.constLast().paragraph);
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
    //
    // An attachment character amid such a piece goes in with it, in the
    // piece's format, and gets its own format as soon as the piece is in: a
    // paragraph of many chips is then one insertion and a format change per
    // chip, which costs the document less than an insertion per chip and per
    // stretch of text between chips. The chips' formats are let go piece by
    // piece (a long paragraph in stretches), so that the document reuses
    // their memory as it grows.
    static const QString lineFeed(u'\n');
    qsizetype pendingStart = 0;
    qsizetype pendingEnd = 0;
    QTextCharFormat pendingFormat;
    struct Deferred {
        qsizetype at; // in the text
        QTextCharFormat format;
    };
    QList<Deferred> pendingAttachments;
    // Made on the first chip: every cursor of the document is moved along
    // with each insertion.
    std::optional<QTextCursor> chipRange;
    const auto flush = [&] {
        if (pendingEnd > pendingStart) {
            const qsizetype at = cursor.position();
            cursor.insertText(
                QString::fromRawData(m_text.constData() + pendingStart, pendingEnd - pendingStart), pendingFormat);
            if (!pendingAttachments.isEmpty() && !chipRange)
                chipRange.emplace(&document);
            for (Deferred& deferred : pendingAttachments) {
                const qsizetype position = at + deferred.at - pendingStart;
                chipRange->setPosition(int(position));
                chipRange->setPosition(int(position + 1), QTextCursor::KeepAnchor);
                chipRange->setCharFormat(deferred.format);
                deferred.format = QTextCharFormat();
            }
        }
        pendingAttachments.clear(); // keeps its room for the next piece
        pendingStart = pendingEnd = 0;
    };
    static const QString objectCharacter(QChar::ObjectReplacementCharacter);
    const auto addAttachment = [&](qsizetype at, QTextCharFormat format) {
        if (pendingEnd > pendingStart && pendingEnd == at && m_text.at(at) == objectCharacter.at(0)) {
            pendingAttachments.append(Deferred{at, std::move(format)});
            pendingEnd = at + 1;
            // A paragraph of thousands of chips goes in a stretch at a time.
            if (pendingAttachments.size() >= 256)
                flush();
            return;
        }
        flush();
        cursor.insertText(objectCharacter, format);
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
        if (length == 1 && m_text.at(at) == u'\n') {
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
    // An attachment that several characters share (equal chips) is
    // registered once; characters of one attachment and one format go in
    // with one format object, which the document finds in its table
    // without comparing property lists.
    struct Registered {
        QTextCharFormat runFormat;
        QTextCharFormat format;
    };
    QHash<const TextAttachment*, Registered> registered;
    for (const StyledRun& run : m_runs) {
        if (run.attachment != nullptr) {
            if (registry == nullptr) {
                registry = &AttachmentRegistry::of(document);
                // A text of many chips would otherwise grow the registry's
                // table again and again.
                registry->reserve(std::count_if(
                    m_runs.cbegin(), m_runs.cend(), [](const StyledRun& each) { return each.attachment != nullptr; }));
            }
            // An attachment no other run can hold (the norm: one per chip)
            // needs no entry in the table of shared ones.
            if (run.attachment.use_count() == 1) {
                QTextCharFormat format;
                std::shared_ptr<TextAttachment> attachment;
                if (takeFormats) {
                    // The text lets go of the chip without touching it again.
                    format.swap(const_cast<StyledRun&>(run).format);
                    attachment.swap(const_cast<StyledRun&>(run).attachment);
                } else {
                    format = run.format;
                    attachment = run.attachment;
                }
                if (format.objectType() != objectType(attachment->kind()))
                    format.setObjectType(objectType(attachment->kind()));
                format.setProperty(attachmentIDProperty, registry->add(std::move(attachment)));
                addAttachment(position, std::move(format));
                position += run.length;
                continue;
            }
            auto known = registered.find(run.attachment.get());
            if (known == registered.end() || !(known->runFormat == run.format)) {
                QTextCharFormat format = run.format;
                if (format.objectType() != objectType(run.attachment->kind()))
                    format.setObjectType(objectType(run.attachment->kind()));
                const AttachmentID id
                    = known == registered.end() ? registry->add(run.attachment) : *attachmentID(known->format);
                format.setProperty(attachmentIDProperty, id);
                known = registered.insert(run.attachment.get(), Registered{run.format, std::move(format)});
            }
            addAttachment(position, known->format);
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

std::unique_ptr<QTextDocument> StyledText::toDocument() const&
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    writeInto(*document);
    return document;
}

std::unique_ptr<QTextDocument> StyledText::toDocument() &&
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    // A chip's format then has no other holder: the attachment id goes into
    // it in place, where a copy would allocate it again for every chip.
    m_runs.detach();
    write(*document, true);
    *this = StyledText();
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
                    result.m_text += c;
                    result.m_runs.append(StyledRun{1, format, paragraph, std::move(attachment)});
                }
                continue;
            }
            result.appendCharacters(text);
            result.m_runs.append(StyledRun{text.size(), format, paragraph, nullptr});
        }
        const QTextBlock next = block.next();
        if (next.isValid()) {
            result.appendCharacters(u"\n");
            result.m_runs.append(StyledRun{1, next.charFormat(), paragraph, nullptr});
        }
    }
    return result;
}

} // namespace lumivarka
