#pragma once

// References from BibTeX text, pasted or read from a .bib file. Forgiving: it
// never fails, skips what it cannot use, recovers from a missing closing brace
// at the next line that starts an entry, and decodes the usual LaTeX accents
// and symbols into Unicode so that names and titles are stored as plain text.
// String macros are not expanded; @comment, @preamble and @string bodies are
// skipped; entries delimited by parentheses are not read.
//
// Pure function; no recursion, so nesting depth cannot exhaust the stack.

#include "model/Reference.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace lumivarka::BibTeXReader {

// One reference per entry with a key, in the order of the text, each with a
// new id and `updatedAt` now. "author" (else "editor"), "title" and "year"
// (else the year that begins "date") go to their own members; a name wholly
// in braces keeps one pair of them, so that it stays one author. biblatex's
// "journaltitle" is stored as "journal" when there is no journal; every
// other field stays in `fields` under its lower-cased name.
QList<Reference> references(QStringView text);

// The LaTeX decoding applied to plain field values: \url and \textsuperscript
// arguments kept, accents, named symbols and TeX logos turned into Unicode,
// escaped characters, dashes and TeX quotes replaced, styling commands such
// as \emph and {\em ...} dropped with their argument kept, then NFC. A command
// it does not know stays as written, arguments and braces included, so that
// no text is lost. Other braces are left for the caller.
QString decodeLaTeX(QStringView text);

} // namespace lumivarka::BibTeXReader
