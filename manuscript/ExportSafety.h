#pragma once

// What an exported file may carry of the paper's own text without acting on
// the reader's machine: which link destinations and picture sources a page
// may hold, which LaTeX commands a page's math engine would turn into links,
// styles or attributes, and which media file names can be written under
// their own name in every format. Every export asks these, so a file that one
// format refuses is refused alike by the others.
//
// Pure functions; any thread.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka::exportSafety {

// `text` without white space, line breaks and control characters, which a
// browser skips when it reads a link's scheme.
QString removingInvisibles(QStringView text);

// Whether a link may point there: a scheme of http, https, mailto, tel or
// ftp (any case), or no scheme at all. Invisible characters cannot hide a
// scheme.
bool isSafeLinkDestination(QStringView destination);

// Whether a picture may be loaded from there by an exported page: an http or
// https address, a data: address of an image type, or a relative path that
// stays inside the page's folder (no ".." piece, even percent-encoded, no
// leading "/" and no backslash). Any other scheme is refused.
bool isSafeImageSource(QStringView source);

// The first command of `latex` ("\href", "\style" …) that makes a link,
// sets a style, class, id or data attribute, or loads an extension that does;
// also "\bbox" with a style in its options. Nothing for math that only draws.
std::optional<QString> unsafeMathCommand(QStringView latex);

// Whether a media file can be written under its own name in a folder export
// and referred to by it in a page: one path piece, not "." or "..", without
// "/", backslash or NUL.
bool isExportableMediaName(QStringView name);

// `media` without the files whose names isExportableMediaName() refuses.
QMap<QString, QByteArray> exportableMedia(const QMap<QString, QByteArray>& media);

} // namespace lumivarka::exportSafety
