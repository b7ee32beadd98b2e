#pragma once

// The paper's reference library as a BibTeX file (references.bib) for the
// source exports.
//
// Pure functions; any thread.

#include "model/Reference.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

namespace lumivarka::DocumentExporter {

// Field names whose values are written without LaTeX escaping: "url", "doi",
// "eprint", "file", "urlraw".
const QSet<QString>& bibTeXVerbatimFields();

// Every reference whose key is a valid citation key, in library order, entries
// separated by a blank line; empty when none is left. A reference whose key
// BibTeX could not read would make the whole file unreadable, so it is left
// out rather than written.
QString bibTeX(const QList<Reference>& references);

// One entry: head, author, title, year (unless the "date" field starts with
// it), then every field in name order, each value in braces.
QString bibTeXEntry(const Reference& reference);

// "&%#_$" get a backslash; braces that have no partner would end or swallow
// the value, so they become \textbraceleft{} and \textbraceright{} (in a
// verbatim field, their percent-encodings %7B and %7D). Balanced braces stay.
QString bibTeXEscaped(QStringView value, QStringView field);

} // namespace lumivarka::DocumentExporter
