#include "richtext/AttachmentRegistry.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/TextAttributes.h"
#include "richtext/internal/Writer.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace lumivarka::internal {

namespace {

bool isParagraphTerminator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

bool isLineTerminator(QChar c)
{
    return isParagraphTerminator(c) || c == QChar::LineSeparator || c == QChar(0x0085);
}

std::optional<QString> keptSourceOf(const QTextBlock& block)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        std::optional<QString> kept = stringAttribute(it.fragment().charFormat(), TextAttribute::paperMarkdownSource);
        if (kept)
            return kept;
    }
    return std::nullopt;
}

bool holdsKeptSourceUnchanged(const QTextBlock& block, const QString& kept)
{
    QString text = block.text();
    text.replace(QChar::LineSeparator, u'\n');
    return text == kept;
}

// Whether a paragraph of kept source is text typed beside it: Return at the
// end (or start) of kept source carries its format into the new paragraph,
// while the source itself stands unchanged in a neighbouring paragraph. A
// source split in two, or edited, is no paragraph's unchanged text.
bool isTypedBesideKeptSource(const QTextBlock& block, const QString& kept)
{
    if (holdsKeptSourceUnchanged(block, kept))
        return false;
    const auto besideUnchanged = [&](QTextBlock (QTextBlock::*step)() const) {
        for (QTextBlock other = (block.*step)(); other.isValid(); other = (other.*step)()) {
            if (keptSourceOf(other) != kept)
                return false;
            if (holdsKeptSourceUnchanged(other, kept))
                return true;
        }
        return false;
    };
    return besideUnchanged(&QTextBlock::previous) || besideUnchanged(&QTextBlock::next);
}

} // namespace

WriterSource WriterSource::fromDocument(const QTextDocument& document, qsizetype from, qsizetype to)
{
    WriterSource source;
    const qsizetype length = std::max(document.characterCount() - 1, 0); // without the final separator
    from = std::clamp<qsizetype>(from, 0, length);
    to = std::clamp<qsizetype>(to, from, length);
    source.reachesEnd = to == length;
    if (from == to)
        return source;
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    // A run per fragment, and one per object character: counted first, since
    // growing the list of a text of many chips copied it over and over.
    qsizetype fragments = 0;
    for (QTextBlock block = document.findBlock(int(from)); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            ++fragments;
    }
    source.runs.reserve(fragments);

    for (QTextBlock block = document.findBlock(int(from)); block.isValid(); block = block.next()) {
        const qsizetype blockStart = block.position();
        if (blockStart >= to && blockStart > from)
            break;
        const qsizetype blockEnd = blockStart + block.length() - 1; // the separator's position
        WriterParagraph paragraph;
        paragraph.start = std::max(blockStart, from) - from;
        paragraph.format = block.blockFormat();
        paragraph.startsAtParagraph = blockStart >= from;
        // The characters of the block at once, taken into the source once:
        // a fragment's own would cost an allocation for every chip.
        const QString blockText = block.text();
        const qsizetype clipStart = std::max(blockStart, from);
        const qsizetype clipEnd = std::min(blockEnd, to);
        const qsizetype base = source.text.size() - clipStart; // source position of a document position
        // Fragments follow one another from the block's start: their
        // positions are summed, not looked up in the document one by one.
        qsizetype fragmentEnd = blockStart;
        // Text typed beside kept source is written as typed, not as source.
        std::optional<bool> typedBesideKept;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qsizetype fragmentStart = fragmentEnd;
            fragmentEnd = fragmentStart + fragment.length();
            const qsizetype start = std::max(fragmentStart, from);
            const qsizetype end = std::min(fragmentEnd, to);
            if (start >= end)
                continue;
            QTextCharFormat format = fragment.charFormat();
            int formatIndex = fragment.charFormatIndex();
            if (const std::optional<QString> kept = stringAttribute(format, TextAttribute::paperMarkdownSource)) {
                if (!typedBesideKept)
                    typedBesideKept = isTypedBesideKeptSource(block, *kept);
                if (*typedBesideKept) {
                    removeAttribute(format, TextAttribute::paperMarkdownSource);
                    formatIndex = -1;
                }
            }
            if (isAttachmentFormat(format)) {
                // Neighbouring object characters of one format share a
                // fragment; each is its own run.
                std::shared_ptr<TextAttachment> attachment
                    = registry != nullptr ? registry->attachment(format) : nullptr;
                for (qsizetype i = start; i < end; ++i)
                    source.runs.append(WriterRun{base + i, 1, format, attachment, formatIndex});
            } else {
                source.runs.append(WriterRun{base + start, end - start, std::move(format), nullptr, formatIndex});
            }
        }
        if (clipEnd > clipStart) {
            const QStringView text = QStringView(blockText).mid(clipStart - blockStart, clipEnd - clipStart);
            if (source.text.isNull() && text.size() == blockText.size()) {
                // A first paragraph taken whole is shared: a long paragraph is
                // not copied a second time.
                source.text = blockText;
            } else {
                if (source.text.capacity() < to - from)
                    source.text.reserve(to - from);
                source.text += text;
            }
        }
        paragraph.end = source.text.size();
        source.paragraphs.append(paragraph);
        if (blockEnd >= to || !block.next().isValid())
            break;
        if (source.text.capacity() < to - from)
            source.text.reserve(to - from);
        source.text += u'\n';
    }
    return source;
}

WriterSource WriterSource::fromStyledText(const StyledText& text)
{
    WriterSource source;
    source.text = text.text();
    source.runs.reserve(text.runs().size());
    qsizetype position = 0;
    for (const StyledRun& run : text.runs()) {
        source.runs.append(WriterRun{position, run.length, run.format, run.attachment});
        position += run.length;
    }
    // The paragraph attributes of a paragraph are those of its first
    // character, or of its terminator when it has none.
    const auto paragraphAt = [&](qsizetype at) {
        const auto found = std::upper_bound(source.runs.cbegin(), source.runs.cend(), at,
            [](qsizetype value, const WriterRun& run) { return value < run.start; });
        if (found == source.runs.cbegin())
            return QTextBlockFormat();
        return text.runs()[std::distance(source.runs.cbegin(), found) - 1].paragraph;
    };
    qsizetype start = 0;
    const QString& chars = source.text;
    for (qsizetype i = 0; i <= chars.size(); ++i) {
        if (i < chars.size() && !isParagraphTerminator(chars[i]))
            continue;
        source.paragraphs.append(WriterParagraph{start, i, paragraphAt(std::min(start, chars.size() - 1)), true});
        if (i < chars.size() && chars[i] == u'\r' && i + 1 < chars.size() && chars[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    return source;
}

WriterSource WriterSource::fromFilledText(const StyledText& text)
{
    WriterSource source = fromStyledText(text);
    if (!source.paragraphs.isEmpty() && source.paragraphs.constLast().start == source.text.size())
        source.paragraphs.removeLast();
    return source;
}

QList<WriterLine> WriterSource::lines() const
{
    QList<WriterLine> result;
    qsizetype paragraph = 0;
    const auto add = [&](qsizetype start, qsizetype end) {
        while (paragraph + 1 < paragraphs.size() && paragraphs[paragraph].end < start)
            ++paragraph;
        result.append(WriterLine{start, end, paragraph});
    };
    const auto insideKeptSource = [&](qsizetype at) {
        const auto run = std::upper_bound(runs.cbegin(), runs.cend(), at,
            [](qsizetype value, const WriterRun& r) { return value < r.start + r.length; });
        return run != runs.cend() && run->start <= at && hasAttribute(run->format, TextAttribute::paperMarkdownSource);
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineTerminator(text[i]))
            continue;
        if (text[i] == QChar::LineSeparator && insideKeptSource(i))
            continue;
        add(start, i);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        add(start, text.size());
    return result;
}

} // namespace lumivarka::internal

namespace lumivarka {

bool MarkdownRichText::writesKeptSource(const QTextBlock& block)
{
    const std::optional<QString> kept = internal::keptSourceOf(block);
    return kept && !internal::isTypedBesideKeptSource(block, *kept);
}

} // namespace lumivarka
