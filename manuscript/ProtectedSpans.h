#pragma once

// The pre-pass of every reading of the manuscript that goes through the
// Markdown parser (the editor's reader, the HTML and Word renderers): before
// the text is parsed, inline math, citations and cross-references are
// replaced by opaque payloads, so that the parser reads nothing inside them
// and every reader finds the same formulas.
//
//   inline math      "$" LATEX "$"  ->  U+FFF9 base64(LATEX) U+FFFA
//   citation         "[@" KEY "]"   ->  U+FFF9 "@" base64(KEY) U+FFFA
//   cross-reference  "[#" ID "]"    ->  U+FFF9 "#" base64(ID) U+FFFA
//
// Base64 is the standard alphabet with padding, of the UTF-8 bytes. Beside
// "*", "_", "~" or a quote a mark is written as its character reference
// ("&#xFFF9;", "&#xFFFA;"), so that emphasis and smart quotes next to a chip
// pair as they do next to the bracket or dollar it stands for. Without
// this, Markdown characters inside a formula ("x_1 y_2") would be read as
// emphasis, and smart punctuation would turn the apostrophe of a key such as
// o'neil2020 into a typographic one that no bibliography entry has.
//
// Code is left alone: inline code spans and fenced code blocks are found
// first and nothing inside them is protected, so "`df$a` and `df$b`" stays
// two code spans. Verbatim texts taken from the parsed tree other than through
// text runs (code, HTML, image destinations and descriptions, table cells)
// are passed through restorePayloads(), which gives back exactly what the
// manuscript held.
//
// U+FFF9 and U+FFFA are reserved for this; the payloads exist only inside one
// reading and are never written anywhere.

#include "markdown/Document.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <expected>

namespace lumivarka::internal {

constexpr char16_t payloadOpen = 0xFFF9;
constexpr char16_t payloadClose = 0xFFFA;

// Inline math: a "$" that no odd run of backslashes escapes ("\\$x$" is a
// literal backslash and then math), one or more characters none of which is
// "$" (the shortest run), and a "$", outside code. The run stays on its line
// unless the line is paragraph text and the next line goes on with the same
// paragraph (not blank, at the same block quote depth, beginning nothing that
// could be a block: no list marker, heading, fence, rule, table row or HTML);
// the LaTeX then holds a blank where the line ended, without the next line's
// quote markers and indentation. Tables, raw HTML blocks and indented
// code keep their dollars to their lines. Citations
// and cross-references:
// "[@" or "[#", one or more characters that are neither "]" nor ASCII white
// space, "]", outside code, when the bracket is not escaped, the key holds no
// backslash, no "(" follows (an inline link), no "[" that opens anything but
// a citation or cross-reference (a reference link: "[#1234][]") and it does
// not open a line followed by ":" (a link reference definition).
QString protectInlineMath(QStringView text);
// The same, as the UTF-8 bytes of the result: what the parser reads, made
// without the UTF-16 copy. Equals protectInlineMath(text).toUtf8().
QByteArray protectInlineMathUtf8(QStringView text);

// The text parsed after the pre-pass. The parser keeps copies of what it
// needs, so the protected bytes are gone when this returns.
std::expected<markdown::Document, markdown::ParseError> parseProtected(
    QStringView text, markdown::ParseOptions options);

// Every payload turned back into its source form, its marks as characters or
// as character references.
QString restorePayloads(QStringView text);
// The same for a text already at hand, given back as it is when it holds no
// payload.
QString restorePayloads(QString text);

// The text of a payload's base64: its UTF-8 bytes decoded with every invalid
// sequence replaced by U+FFFD; the empty text when the base64 is invalid.
QString decodePayload(QStringView base64);

bool isPayloadBase64Character(QChar c);

} // namespace lumivarka::internal
