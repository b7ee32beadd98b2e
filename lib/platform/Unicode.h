#pragma once

// Text helpers that follow the paper's rules rather than QString's.
//
// QString counts UTF-16 units; the CRDT and several stored positions count
// Unicode scalars, and "characters" a user sees are grapheme clusters. The
// whitespace sets here are exact: QString::trimmed() uses a different set.
//
// - spaces and tabs: the tab and the Unicode space separators (category Zs).
// - line breaks: line feed, vertical tab, form feed, carriage return, next line
//   (U+0085), line separator (U+2028) and paragraph separator (U+2029).
// - whitespace and newlines: both sets together.

#include <QList>
#include <QString>
#include <QStringView>

namespace lumivarka::unicode {

bool isSpaceOrTab(char32_t scalar);
bool isLineBreak(char32_t scalar);
bool isWhitespaceOrNewline(char32_t scalar);
// Letters, marks and numbers of every script: what counts as part of a word.
bool isAlphanumeric(char32_t scalar);

// Views into `text` without the characters of the set at both ends.
QStringView trimmedSpacesAndTabs(QStringView text);
QStringView trimmedWhitespaceAndNewlines(QStringView text);

inline QString trimmingSpacesAndTabs(QStringView text)
{
    return trimmedSpacesAndTabs(text).toString();
}
inline QString trimmingWhitespaceAndNewlines(QStringView text)
{
    return trimmedWhitespaceAndNewlines(text).toString();
}

// True when nothing is left after trimming spaces and tabs (line breaks count).
bool isBlank(QStringView text);

// Unicode scalars. An unpaired surrogate counts as one scalar (U+FFFD).
qsizetype scalarCount(QStringView text);
QList<char32_t> scalars(QStringView text);
QString fromScalars(const QList<char32_t>& scalars);
// The UTF-16 offset of the scalar at `scalarOffset`, clamped to the text's length.
qsizetype utf16Offset(QStringView text, qsizetype scalarOffset);
// The number of scalars before the UTF-16 offset, clamped to the text's length.
// An offset inside a surrogate pair counts the pair as before it.
qsizetype scalarOffset(QStringView text, qsizetype utf16Offset);

// Grapheme clusters, as a reader sees characters.
// Boundaries are UTF-16 offsets, from 0 to text.size() inclusive.
QList<qsizetype> graphemeBoundaries(QStringView text);
qsizetype graphemeCount(QStringView text);
QStringView firstGrapheme(QStringView text);

} // namespace lumivarka::unicode
