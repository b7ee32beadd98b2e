/*
 * Parses a caption and accepts it only as a single paragraph. paragraph() relies on that check, so
 * it should be given documents that came from parse().
 */
#include "manuscript/InlineCaption.h"

#include "manuscript/ProtectedSpans.h"
#include "markdown/QtText.h"

namespace lumivarka::InlineCaption {

std::optional<markdown::Document> parse(QStringView caption, markdown::ParseOptions options)
{
    auto parsed = internal::parseProtected(caption, options);
    if (!parsed)
        return std::nullopt;
    const markdown::Node first = parsed->root().firstChild();
    if (first.isNull() || first.kind() != markdown::NodeKind::paragraph || !first.next().isNull())
        return std::nullopt;
    return std::move(*parsed);
}

markdown::Node paragraph(const markdown::Document& parsed)
{
    return parsed.root().firstChild();
}

QString plainText(QStringView caption)
{
    const std::optional<markdown::Document> parsed = parse(caption, {.sourcePositions = false});
    if (!parsed)
        return caption.toString();
    // Formulas pass through the parser as payloads; they are turned back after the Markdown is
    // gone.
    return internal::restorePayloads(markdown::toQString(paragraph(*parsed).plainText()));
}

} // namespace lumivarka::InlineCaption
