/*
 * Scans text for bracketed keys and rewrites them through a caller's renderer, which receives
 * neighbouring citations as one run. The key list passed in fixes both the numbers and the set of
 * works that compete for year suffixes, so output depends on its order and content as well as on
 * the text. Suffixes are worked out once per call, before the first run is rendered, and a key
 * without a reference is copied through unchanged.
 */
#include "references/InTextCitations.h"

#include "model/AuthorNames.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::CitationFormatter {

namespace {

// "\s" covers Unicode white space, so a key never spans a line break of any kind.
const QRegularExpression& citationPattern()
{
    // At least one character is needed, so "[@]" stays plain text. Commas and semicolons belong to
    // the key: "[@a;@b]" is the single key "a;@b".
    static const QRegularExpression pattern(u"\\[@([^\\]\\s]+)\\]"_s, QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Spaces and tabs with at most one comma or semicolon among them.
bool isRunGap(QStringView gap)
{
    bool punctuationSeen = false;
    for (const QChar unit : gap) {
        if (unit == u' ' || unit == u'\t')
            continue;
        if ((unit == u',' || unit == u';') && !punctuationSeen) {
            punctuationSeen = true;
            continue;
        }
        return false;
    }
    return true;
}

// Keys compare exactly, case included, and the first match wins. The pointer refers into the
// caller's list and is valid only while that list is unchanged.
const Reference* findReference(const QList<Reference>& references, QStringView key)
{
    for (const Reference& reference : references) {
        if (reference.key == key)
            return &reference;
    }
    return nullptr;
}

} // namespace

QString authorLabel(const Reference& reference)
{
    return authorLabel(QStringView(reference.author));
}

QStringList citedKeys(QStringView text)
{
    QStringList keys;
    QRegularExpressionMatchIterator it = citationPattern().globalMatch(text);
    while (it.hasNext())
        keys.append(it.next().captured(1));
    return keys;
}

QStringList uniqueCitedKeys(QStringView text)
{
    QStringList keys;
    QSet<QString> seen;
    for (const QString& key : citedKeys(text)) {
        if (!seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    return keys;
}

// Walks the citations with two positions: `cursor` is the end of the text already copied, `next`
// the first citation not yet handled. With "[@a]; [@b], [@x]" and no reference for x, the renderer
// is called once with a and b, then ", [@x]" is copied as it stands. The gap inside a run
// disappears, so the renderer must supply its own separators.
QString formatCitations(
    QStringView text, const QStringList& keys, const QList<Reference>& references, const RunRenderer& render)
{
    struct Citation {
        qsizetype start;
        qsizetype end;
        QString key;
    };
    QList<Citation> citations;
    QRegularExpressionMatchIterator it = citationPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        citations.append({match.capturedStart(0), match.capturedEnd(0), match.captured(1)});
    }
    if (citations.isEmpty())
        return text.toString();

    const QMap<QString, QString> suffixes = yearSuffixes(keys, references);
    QString output;
    output.reserve(text.size());
    qsizetype cursor = 0;
    qsizetype next = 0;
    while (next < citations.size()) {
        output.append(text.sliced(cursor, citations[next].start - cursor));
        QList<RunItem> run;
        qsizetype runEnd = cursor;
        while (next < citations.size()) {
            const Citation& citation = citations[next];
            // The first citation of a run has no gap to check; the text before it was copied
            // above.
            if (!run.isEmpty()) {
                const QStringView gap = text.sliced(runEnd, citation.start - runEnd);
                if (gap.contains(u'\n') || !isRunGap(gap))
                    break;
            }
            const Reference* reference = findReference(references, citation.key);
            // Ends the run without advancing `next`, so the outer loop meets this citation again
            // with an empty run and writes it out.
            if (!reference)
                break;
            const qsizetype position = keys.indexOf(citation.key);
            run.append(RunItem{.reference = *reference,
                .key = citation.key,
                .number = position < 0 ? 1 : position + 1,
                .yearSuffix = suffixes.value(citation.key)});
            runEnd = citation.end;
            ++next;
        }
        if (run.isEmpty()) {
            const Citation& unresolved = citations[next];
            output.append(u"[@"_s + unresolved.key + u']');
            cursor = unresolved.end;
            // Every pass of the outer loop must consume a citation, or it would never end; here
            // the run consumed none.
            ++next;
        } else {
            output.append(render(run));
            cursor = runEnd;
        }
    }
    output.append(text.sliced(cursor));
    return output;
}

QString yearSuffix(qsizetype index)
{
    if (index < 0)
        index = 0;
    // Letters are built from the right. The -1 below is there because no letter stands for zero:
    // 28 gives "c", then 28 / 26 - 1 = 0 gives "a", so "ac".
    QString letters(QChar(char16_t(u'a' + index % 26)));
    while (index > 25) {
        index = index / 26 - 1;
        letters.prepend(QChar(char16_t(u'a' + index % 26)));
    }
    return letters;
}

bool isNumeric(CitationStyle style)
{
    return style == CitationStyle::ama || style == CitationStyle::vancouver;
}

QString enclose(const QStringList& items, CitationStyle style)
{
    if (isNumeric(style))
        return u'[' + items.join(u", "_s) + u']';
    return u'(' + items.join(u"; "_s) + u')';
}

// Groups the cited references by author label and year, then letters each group of two or more in
// title order. A key missing from the result means no suffix, which formatCitations() reads as an
// empty string.
QMap<QString, QString> yearSuffixes(const QStringList& keys, const QList<Reference>& references)
{
    const QSet<QString> cited(keys.cbegin(), keys.cend());
    QSet<QString> taken;
    QHash<QString, QList<const Reference*>> groups;
    QStringList groupOrder;
    for (const Reference& reference : references) {
        // `taken` keeps a key listed twice from forming a group with itself and gaining a needless
        // suffix.
        if (reference.year <= 0 || !cited.contains(reference.key) || taken.contains(reference.key))
            continue;
        taken.insert(reference.key);
        // The control character keeps label and year apart, so a label ending in digits cannot run
        // into the year and match another group.
        const QString group = authorLabel(reference) + QChar(0x1F) + QString::number(reference.year);
        // Must come before groups[group], which inserts the missing entry.
        if (!groups.contains(group))
            groupOrder.append(group);
        groups[group].append(&reference);
    }

    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QMap<QString, QString> suffixes;
    for (const QString& group : groupOrder) {
        QList<const Reference*> members = groups.value(group);
        if (members.size() < 2)
            continue;
        std::stable_sort(members.begin(), members.end(), [&](const Reference* a, const Reference* b) {
            // Equal titles fall back to the key, so the letters do not depend on the order of the
            // reference list.
            const int order = collator.compare(a->title, b->title);
            return order != 0 ? order < 0 : a->key < b->key;
        });
        for (qsizetype i = 0; i < members.size(); ++i)
            suffixes.insert(members[i]->key, yearSuffix(i));
    }
    return suffixes;
}

QMap<QString, QString> citationYearSuffixes(QStringView markdown, const QList<Reference>& references)
{
    return yearSuffixes(uniqueCitedKeys(markdown), references);
}

} // namespace lumivarka::CitationFormatter
