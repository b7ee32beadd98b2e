#pragma once

// Citations in the manuscript: an at sign and a key in square brackets
// ("[@key]"), nothing else (no locators, prefixes or several keys in one pair
// of brackets). Finds them, lists the keys cited, and replaces each run of
// adjacent citations by the text a caller's renderer makes of it; also the
// year-suffix letters that tell apart works of one author label and year.
//
// Pure functions; the citation pattern is compiled once per process.

#include "model/CitationStyle.h"
#include "model/Reference.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace lumivarka::CitationFormatter {

// The author part of an author-date citation, from the reference's authors:
// "Anonymous", "Alpha", "Alpha & Beta" or "Alpha et al.".
QString authorLabel(const Reference& reference);

// One resolved citation of a run.
struct RunItem {
    Reference reference;
    // As written in the citation.
    QString key;
    // 1-based position of the key in the caller's key list; 1 when absent.
    qsizetype number = 1;
    // "a", "b", ... or empty.
    QString yearSuffix;

    bool operator==(const RunItem&) const = default;
};

// Turns the items of one run (never empty) into its printed text; called
// synchronously, once per run, in text order.
using RunRenderer = std::function<QString(const QList<RunItem>& items)>;

// The key of every citation, in order, repeats included.
QStringList citedKeys(QStringView text);
// The keys in order of first citation, each once.
QStringList uniqueCitedKeys(QStringView text);

// The text with every run of resolvable citations replaced by the renderer's
// text for it. Citations of a run are separated only by spaces and tabs with at
// most one comma or semicolon; a citation whose key no reference has stays as
// written and splits the run. Numbers follow `keys`; suffixes come from
// yearSuffixes() of `keys`.
QString formatCitations(
    QStringView text, const QStringList& keys, const QList<Reference>& references, const RunRenderer& render);

// Bijective base-26 letters: 0 "a", 25 "z", 26 "aa", 701 "zz", 702 "aaa".
QString yearSuffix(qsizetype index);

// "[1, 2]" in the numeric styles, "(Alpha, 2020; Beta, 2019)" in the
// author-date styles.
QString enclose(const QStringList& items, CitationStyle style);
// True for AMA and Vancouver, which print numbers.
bool isNumeric(CitationStyle style);

// The year suffix of every cited key that shares its author label and year
// with another cited reference. References are taken in list order, each key
// once (its first reference), when their year is above 0 and their key is in
// `keys`; within a group of two or more, suffixes follow the titles compared
// case-insensitively by the system locale, equal titles by key.
QMap<QString, QString> yearSuffixes(const QStringList& keys, const QList<Reference>& references);

// The year suffixes of the keys a manuscript cites: what the editor's chips
// print after the year, so that they agree with the exported citations.
QMap<QString, QString> citationYearSuffixes(QStringView markdown, const QList<Reference>& references);

} // namespace lumivarka::CitationFormatter
