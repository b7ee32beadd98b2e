#pragma once

// The text helpers every part of the HTML export shares: the one escaping,
// heading ids, link filtering, media types and the raw tags that may pass
// into the page. Pure functions; any thread.

#include "platform/MarkupEscaping.h"

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <utility>

namespace lumivarka::HTMLExporter {

// The one escaping of text written into a page (MarkupEscaping.h).
using lumivarka::escapeHTML;

// Lower-cased, every run of characters that are neither letters nor numbers
// (in the Unicode sense) turned into one "-", trimmed of "-". May be empty.
QString headingID(QStringView plainText);

// The tags of the manuscript dialect and of the export's own citation markup
// that are written unescaped: underline, the citation link and its group.
const QRegularExpression& allowedInlineTagPattern();

// Whether `raw` is, as a whole, one of the allowed tags.
bool isAllowedInlineTag(QStringView raw);

// `text` without white space, line breaks and control characters.
QString removingInvisibles(QStringView text);

// The href for a link destination: the destination escaped when its scheme
// is http, https, mailto, tel or ftp (any case), or when it has no scheme at
// all; "#" for any other scheme. Invisible characters cannot hide a scheme.
QString safeHref(QStringView destination);

// The media type of a path's extension (png, jpeg, gif, svg, webp, pdf);
// "application/octet-stream" for anything else.
QString mediaType(QStringView path);

// The numeric characters and "+" signs of a phone number, in order: the
// target of its tel: link.
QString telephoneDigits(QStringView phone);

// `text` with every HTML comment removed.
QString removingComments(QStringView text);

} // namespace lumivarka::HTMLExporter
