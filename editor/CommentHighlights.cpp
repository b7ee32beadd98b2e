// Comment highlights in the editor (CommentHighlights.h): the coordinator's
// part and the helpers beside it.

#include "editor/CommentHighlights.h"

#include "document/PaperComment.h"
#include "editor/AbstractCommentHost.h"
#include "editor/CommentHighlightsOverlay.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "platform/Unicode.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/TextAttributes.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUuid>

#include <algorithm>

namespace lumivarka {

// The low alpha keeps the fill translucent, and it also means that two fills over one spot would
// come out darker than one, so painters of this colour have to fill each spot once.
QColor commentHighlightColor()
{
    return QColor::fromRgbF(0.85f, 0.62f, 0.0f, 0.22f);
}

QList<PaperCommentHighlight> commentHighlights(const QList<PaperComment>& comments)
{
    QList<PaperCommentHighlight> result;
    for (const PaperComment& comment : comments) {
        // The optional is tested before it is dereferenced, so a comment without an anchor is
        // skipped and never read through.
        if (comment.resolved || !comment.range.has_value() || comment.range->isEmpty())
            continue;
        result.append({comment.id, MarkdownRange{qint64(comment.range->start), qint64(comment.range->end)}});
    }
    return result;
}

namespace {

using Segment = PaperOffsetMap::Segment;

// Plain segments for `text` written verbatim from `markdownLower` on: runs of
// characters of one UTF-16 unit each, and each wider character alone.
void appendPlainSegments(const QString& text, qsizetype location, qsizetype markdownLower, QList<Segment>& segments)
{
    // runStart and runMarkdown hold where the open run began, in UTF-16 units and in Markdown
    // scalars, while `markdown` advances by one per character. For "a", an emoji and "b" at
    // location 10 with markdownLower 5, the segments are {10, 1} to [5, 6), {11, 2} to [6, 7) and
    // {13, 1} to [7, 8).
    qsizetype runStart = 0;
    qsizetype runMarkdown = markdownLower;
    qsizetype markdown = markdownLower;
    const auto closeRun = [&](qsizetype end) {
        // A run is empty when the text starts with a wide character, or when two of them stand
        // side by side; no segment is written for it.
        if (end > runStart) {
            const qsizetype length = end - runStart;
            segments.append({{location + runStart, length}, {runMarkdown, runMarkdown + length}, true, length, length});
        }
    };
    for (qsizetype i = 0; i < text.size();) {
        // Only a complete surrogate pair counts as wide. A lone surrogate is stepped over as one
        // unit and one scalar, so the loop cannot read past the end.
        const bool wide = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (!wide) {
            ++i;
            ++markdown;
            continue;
        }
        // The open run is closed before the wide character is added, which keeps the segments in
        // text order.
        closeRun(i);
        segments.append({{location + i, 2}, {markdown, markdown + 1}, true, 1, 2});
        i += 2;
        ++markdown;
        runStart = i;
        runMarkdown = markdown;
    }
    closeRun(text.size());
}

} // namespace

PaperOffsetMap refinedOffsetMap(
    const QTextDocument& document, const PaperOffsetMap& offsetMap, const QList<char32_t>& markdownScalars)
{
    PaperOffsetMap refined;
    for (const Segment& segment : offsetMap.segments) {
        const PaperOffsetMap::Range styled = segment.attributedUTF16;
        const PaperOffsetMap::Bounds written = segment.markdownScalar;
        // Equal scalar and UTF-16 lengths in a plain segment mean one unit per character, so
        // positions inside it need no correction.
        const bool exact = segment.isPlainText && segment.attributedScalarLength == segment.attributedUTF16Length;
        // The bounds test protects the iterators built from written.lower and written.upper
        // further down; a segment that fails it is passed on untouched, as is one without any
        // text.
        if (styled.length <= 0 || exact || written.lower < 0 || written.upper > markdownScalars.size()) {
            refined.segments.append(segment);
            continue;
        }
        const QString text = textIn(document, {int(styled.location), int(styled.length)});
        // An object replacement character stands for an attachment, and its Markdown is not that
        // character, so there is nothing to line up.
        if (text.contains(QChar::ObjectReplacementCharacter)) {
            refined.segments.append(segment);
            continue;
        }
        if (segment.isPlainText) {
            appendPlainSegments(text, styled.location, written.lower, refined.segments);
            continue;
        }
        const QList<char32_t> characters = unicode::scalars(text);
        const auto first = markdownScalars.cbegin() + written.lower;
        const auto last = markdownScalars.cbegin() + written.upper;
        // Take "bold" at location 20, written as "**bold**" in [30, 38). The search finds it at
        // 32, giving {20, 0} to [30, 32), {20, 4} to [32, 36) and {24, 0} to [36, 38).
        const auto found = std::search(first, last, characters.cbegin(), characters.cend());
        // Searching for an empty sequence succeeds at `first`, so that case needs its own test. A
        // run whose characters are broken up by escapes is not found and keeps its coarse segment.
        if (characters.isEmpty() || found == last) {
            refined.segments.append(segment);
            continue;
        }
        const qsizetype start = written.lower + (found - first);
        const qsizetype end = start + characters.size();
        // The markers get segments of zero text length, so the refined map still covers the whole
        // Markdown range of the segment it replaces.
        if (start > written.lower)
            refined.segments.append({{styled.location, 0}, {written.lower, start}, false, 0, 0});
        appendPlainSegments(text, styled.location, start, refined.segments);
        if (end < written.upper)
            refined.segments.append({{styled.end(), 0}, {end, written.upper}, false, 0, 0});
    }
    return refined;
}

QList<AbstractBodySpan> abstractBodySpans(
    const QTextDocument& document, const QList<char32_t>& markdownScalars, const PaperOffsetMap& offsetMap)
{
    QList<AbstractBodySpan> spans;
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    // Without a registry for this document no character can be resolved to its attachment, so the
    // result is empty.
    if (registry == nullptr)
        return spans;
    const qsizetype markdownLength = markdownScalars.size();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!isAttachmentFormat(format))
                continue;
            const auto abstract = registry->attachmentAs<AbstractTextAttachment>(format);
            if (abstract == nullptr)
                continue;
            const QList<char32_t> body = unicode::scalars(abstract->contentMarkdown);
            const qsizetype n = body.size();
            // A fragment covers neighbouring characters of equal format, so it may hold more than
            // one attachment character; each is mapped on its own.
            for (int i = 0; i < fragment.length(); ++i) {
                const qsizetype location = fragment.position() + i;
                const qsizetype mappedStart = offsetMap.markdownScalarOffset(location);
                const qsizetype mappedEnd = offsetMap.markdownScalarOffset(location + 1);
                const qsizetype lo = std::min(mappedStart, mappedEnd);
                const qsizetype hi = std::max(mappedStart, mappedEnd);
                // An empty body would compare equal at the very first position and yield a false
                // span, and the bounds keep the comparison below inside markdownScalars.
                if (n == 0 || hi > markdownLength || lo < 0)
                    continue;
                const auto first = markdownScalars.cbegin();
                // The body has to fit wholly inside the window: with three scalars and a window of
                // [10, 20), the starts tried are 10 to 17. Stopping at the first hit leaves at
                // most one span per character.
                for (qsizetype start = lo; start + n <= hi; ++start) {
                    if (std::equal(body.cbegin(), body.cend(), first + start)) {
                        spans.append({abstract, int(location), start, start + n});
                        break;
                    }
                }
            }
        }
    }
    return spans;
}

} // namespace lumivarka
