#pragma once

// Text written into the markup the exports produce: HTML text and attribute
// values, and string literals inside an inline script. Every writer of HTML
// and of script data uses these two, so a character that is safe in one part
// of a page is safe in all of them.
//
// Pure; any thread.

#include <QString>
#include <QStringView>

namespace lumivarka {

// "&" first, then "<", ">" and the double quote; the apostrophe stays, so
// every attribute written with it must be double-quoted.
QString escapeHTML(QStringView text);

// `text` as a JSON string literal, quotes included, that also stays inside an
// inline script element: backslash, double quote and control characters
// escaped, "<" written as \u003C so that "</script" cannot appear, and the
// line and paragraph separators escaped, as older script engines end a line
// there.
QString scriptStringLiteral(QStringView text);

} // namespace lumivarka
