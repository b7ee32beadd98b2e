#pragma once

// How an export writes citations and the references section: the renderer of
// each run of citations, the order and numbering of the reference list, and
// the entry printed for a key the library lacks.
//
// Pure functions of their inputs; any thread.

#include "model/PaperSettings.h"
#include "model/Reference.h"
#include "references/InTextCitations.h"

#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace lumivarka::DocumentExporter {

// Numbers in the numeric styles, "Family, 2020a" in the author-date styles,
// enclosed as the paper's citation style encloses a run.
QString renderCitationRun(const QList<CitationFormatter::RunItem>& items, const PaperSettings& settings);

// A citation left as written, its key in no reference ("[@key]"); shown by
// every format as "[key?]", so the page still says what was cited.
const QRegularExpression& unresolvedCitation();
QString withUnresolvedCitationKeys(QString text);

// The suffix letters that tell apart cited works of one author label and year.
QMap<QString, QString> yearSuffixes(const QStringList& keys, const QList<Reference>& references);
QMap<QString, QString> yearSuffixes(const QSet<QString>& keys, const QList<Reference>& references);

struct BibliographyEntry {
    QString key;
    int number = 0; // 1-based, in output order
    QString text;
    friend bool operator==(const BibliographyEntry&, const BibliographyEntry&) = default;
};

// One entry per cited key (`keys` in order of first citation): in citation
// order for the numeric styles, so that entry numbers equal in-text numbers;
// sorted by bibliographyPrecedes() for the author-date styles.
QList<BibliographyEntry> bibliographyEntries(const QStringList& keys, const PaperSettings& settings);

// Author-date order: first family name (or the key) compared case-insensitively
// in the paper's language, then year, then year suffix, then key. A key
// without a library entry has no reference and counts as year 0.
bool bibliographyPrecedes(const QString& keyA, const Reference* a, const QString& keyB, const Reference* b,
    const PaperSettings& settings, const QMap<QString, QString>& yearSuffixes);

// "## References" (in the paper's language) and the entries as paragraphs;
// empty without cited keys.
QString bibliographySection(const QStringList& keys, const PaperSettings& settings);

// How often each key is cited.
QMap<QString, int> citationCounts(QStringView text);

} // namespace lumivarka::DocumentExporter
