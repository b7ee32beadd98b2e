#pragma once

// The comment lines that travel with a table in the manuscript: the caption
// marker, "<!-- lumivarka-caption: Text -->", and the source marker of a
// table filled by code (see TableSource). Each is one line of its own; the
// Markdown reader and writer place and find them, these functions make and
// read the line.
//
// Escaping of the text inside a marker
// ------------------------------------
// A marker is an HTML comment on one line, so its text must not end the
// comment or the line: "-->" (and "--!>", which HTML also takes as the end
// of a comment) and line breaks are written as decimal character references:
//
//   - a "-" that begins "-->" or "--!>" is written "&#45;";
//   - line feed, vertical tab, form feed, carriage return, next line, line
//     separator and paragraph separator are written "&#10;", "&#11;",
//     "&#12;", "&#13;", "&#133;", "&#8232;" and "&#8233;";
//   - a "&" that begins one of these nine references, or "&#38;", is written
//     "&#38;", so that such a text reads back as itself;
//   - every other character, "&" included, is written as it is.
//
// Reading replaces exactly these nine references ("&#45;", the seven line
// breaks and "&#38;") by their characters and leaves everything else alone.
// Markers written before escaping existed hold texts without "-->" and
// without line breaks (anything else broke the comment), so they read as
// before unless they hold one of the nine references literally; such a text
// meant that very character wherever the Markdown was rendered, and reading
// it as that character keeps its meaning. Backslashes are never touched:
// captions and code expressions are full of them.

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

// The text in the escaped form above; it contains neither "-->", "--!>" nor
// a line break.
QString escapeTableMarkerText(QStringView text);
// The inverse of escapeTableMarkerText(); any text is accepted.
QString unescapeTableMarkerText(QStringView text);

// What lies between "<!--" and "-->" of a comment line, trimmed of spaces and
// tabs; the line itself is first trimmed of white space and line breaks.
// Nothing when the line is not such a comment. "<!-->" has an empty inside.
std::optional<QStringView> tableMarkerInnerText(QStringView line);

// "<!-- lumivarka-caption: " + escaped caption + " -->".
QString captionMarker(QStringView caption);

// The caption of a caption marker line: the text after "lumivarka-caption:",
// trimmed of spaces and tabs, unescaped. A marker with nothing after the
// colon gives the empty text; a line that is not a caption marker gives
// nothing.
std::optional<QString> captionComment(QStringView line);

} // namespace lumivarka
