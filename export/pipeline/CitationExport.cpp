/*
 * Produces both halves of citing, the runs in the text and the reference list, and holds no state
 * between calls. renderCitationRun() formats items that already carry their number and suffix,
 * while bibliographyEntries() looks up each cited key, orders the works, numbers them and has the
 * text of each written. The year suffixes are computed once per list and serve both the order and
 * the printed entry. bibliographySection() puts the heading in front.
 */
#include "export/pipeline/CitationExport.h"

#include "model/AuthorNames.h"
#include "model/LanguageLabels.h"
#include "references/BibliographyEntries.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::DocumentExporter {

namespace {

// The first match wins when a key occurs twice. The pointer leads into the list passed in, so it
// is valid only while that list lives unchanged.
const Reference* firstReference(const QString& key, const QList<Reference>& references)
{
    for (const Reference& reference : references) {
        if (reference.key == key)
            return &reference;
    }
    return nullptr;
}

// A work without a reference or without a usable author name is sorted by its key, so it still
// gets a definite place.
QString sortName(const QString& key, const Reference* reference)
{
    if (reference == nullptr)
        return key;
    const QStringList names = CitationFormatter::familyNames(reference->author);
    return names.isEmpty() ? key : names.first();
}

QCollator sortNameCollator(const PaperSettings& settings)
{
    QCollator collator{QLocale(rawValue(settings.language))};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Compares step by step and moves on only at a tie: "smith" and "Smith" are equal by name, so
// their years decide. The final comparison of keys means that two different keys never tie, which
// keeps the order the same from run to run.
bool precedes(const QString& keyA, const Reference* a, const QString& keyB, const Reference* b,
    const QCollator& collator, const QMap<QString, QString>& suffixes)
{
    const int byName = collator.compare(sortName(keyA, a), sortName(keyB, b));
    if (byName != 0)
        return byName < 0;
    // A missing reference counts as year 0 and so comes before dated works of the same name.
    const qint64 yearA = a != nullptr ? a->year : 0;
    const qint64 yearB = b != nullptr ? b->year : 0;
    if (yearA != yearB)
        return yearA < yearB;
    const QString suffixA = suffixes.value(keyA);
    const QString suffixB = suffixes.value(keyB);
    if (suffixA != suffixB)
        return suffixA < suffixB;
    return keyA < keyB;
}

} // namespace

const QRegularExpression& unresolvedCitation()
{
    // The key may hold neither white space nor a closing bracket, so "[@a b]" is not matched and
    // stays as it is.
    static const QRegularExpression pattern(uR"(\[@([^\]\s]+)\])"_s);
    return pattern;
}

QString withUnresolvedCitationKeys(QString text)
{
    if (!text.contains(u"[@"_s))
        return text;
    return text.replace(unresolvedCitation(), u"[\\1?]"_s);
}

QString renderCitationRun(const QList<CitationFormatter::RunItem>& items, const PaperSettings& settings)
{
    const bool numeric = CitationFormatter::isNumeric(settings.citationStyle);
    QStringList texts;
    for (const CitationFormatter::RunItem& item : items) {
        if (numeric) {
            texts.append(QString::number(item.number));
            continue;
        }
        QString text = CitationFormatter::authorLabel(item.reference);
        // Without a positive year neither year nor suffix is written, only the author label.
        if (item.reference.year > 0)
            text += u", "_s + QString::number(item.reference.year) + item.yearSuffix;
        texts.append(text);
    }
    return CitationFormatter::enclose(texts, settings.citationStyle);
}

QMap<QString, QString> yearSuffixes(const QStringList& keys, const QList<Reference>& references)
{
    return CitationFormatter::yearSuffixes(keys, references);
}

QMap<QString, QString> yearSuffixes(const QSet<QString>& keys, const QList<Reference>& references)
{
    // Suffixes do not depend on the order of the keys, only on which are cited.
    return CitationFormatter::yearSuffixes(QStringList(keys.cbegin(), keys.cend()), references);
}

// Opens a collator on each call, which suits single comparisons. bibliographyEntries() shares one
// across its sort but uses the same precedes(), so both give the same order.
bool bibliographyPrecedes(const QString& keyA, const Reference* a, const QString& keyB, const Reference* b,
    const PaperSettings& settings, const QMap<QString, QString>& suffixes)
{
    return precedes(keyA, a, keyB, b, sortNameCollator(settings), suffixes);
}

QList<BibliographyEntry> bibliographyEntries(const QStringList& keys, const PaperSettings& settings)
{
    // `reference` points into the library held by the settings and is null for a key that is not
    // there.
    struct Pair {
        QString key;
        const Reference* reference;
    };
    QList<Pair> pairs;
    for (const QString& key : keys)
        pairs.append(Pair{key, firstReference(key, settings.references)});
    const QMap<QString, QString> suffixes = yearSuffixes(keys, settings.references);
    // Numeric styles skip the sort, because the position in `keys` is already the number used in
    // the text.
    if (!CitationFormatter::isNumeric(settings.citationStyle)) {
        // One collator for the whole sort: opening one per comparison would
        // cost more than the comparisons.
        const QCollator collator = sortNameCollator(settings);
        std::stable_sort(pairs.begin(), pairs.end(), [&](const Pair& a, const Pair& b) {
            return precedes(a.key, a.reference, b.key, b.reference, collator, suffixes);
        });
    }
    const DocumentLabels labels = documentLabels(settings);
    QList<BibliographyEntry> entries;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        // Numbers are given after sorting: for keys "b", "a" ordered by author as a, b, the work
        // "a" gets 1.
        const int number = static_cast<int>(i + 1);
        const Pair& pair = pairs[i];
        // A key that is not in the library still takes a number. Leaving it out would shift the
        // later ones, so with the second of three missing, the third would print 2 while the text
        // cites 3.
        const QString text = pair.reference == nullptr
            ? pair.key + u" \u2014 *reference not in library*"_s
            : CitationFormatter::bibliographyEntry(
                *pair.reference, settings.citationStyle, number, labels, suffixes.value(pair.key));
        entries.append(BibliographyEntry{pair.key, number, text});
    }
    return entries;
}

QString bibliographySection(const QStringList& keys, const PaperSettings& settings)
{
    // Returning early keeps a heading from appearing with nothing under it.
    if (keys.isEmpty())
        return QString();
    QStringList pieces{u"## "_s + exportLabels(settings.language).references};
    for (const BibliographyEntry& entry : bibliographyEntries(keys, settings))
        pieces.append(entry.text);
    return pieces.join(u"\n\n"_s);
}

QMap<QString, int> citationCounts(QStringView text)
{
    QMap<QString, int> counts;
    // The first access to a key inserts a zero, which is then raised to one, so a key that is
    // never cited is absent from the map.
    for (const QString& key : CitationFormatter::citedKeys(text))
        ++counts[key];
    return counts;
}

} // namespace lumivarka::DocumentExporter
