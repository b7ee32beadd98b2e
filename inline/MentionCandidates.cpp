/*
 * Builds the rows of the mention panel from the gathered material and a query. The query is
 * trimmed once, each kind of material is filtered and turned into candidates by its own builder,
 * and the lists are then put in a fixed order, shortened when there is no query, and dropped when
 * empty. Zotero rows are the exception: they are taken as given and not matched against the query
 * here. The functions keep no state between calls, so the same input gives the same sections.
 */
#include "inline/MentionCandidates.h"

#include "model/AuthorNames.h"
#include "model/ReferenceFieldSlot.h"
#include "references/ZoteroClient.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString middleDotSeparator = u" \u00B7 "_s;

// Blanks and tabs only: a query never spans a line break anyway, and other
// white space typed after the "@" is part of what the writer searches for.
QString trimmedQuery(const QString& query)
{
    // Works inward from both ends: a space, a tab, "foo" and a space give start 2 and end 5, hence
    // "foo". For a query of blanks alone start meets end, and the empty result counts as no query.
    qsizetype start = 0;
    qsizetype end = query.size();
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && isBlank(query[start]))
        ++start;
    while (end > start && isBlank(query[end - 1]))
        --end;
    return query.mid(start, end - start);
}

bool containsQuery(const QString& text, const QString& query)
{
    // Matches anywhere in the text, not just at its start, so "fig" and "URE" both find "Figure
    // 2".
    return text.contains(query, Qt::CaseInsensitive);
}

QString withYear(const QString& author, qint64 year)
{
    // A year below 1 means no year is known: "Smith" with 2020 reads "Smith · 2020", with 0 just
    // "Smith".
    return year >= 1 ? author + middleDotSeparator + QString::number(year) : author;
}

MentionCandidate citationCandidate(const Reference& reference)
{
    MentionCandidate candidate;
    // The prefix keeps ids of different kinds apart, so a reference and a value with the same name
    // do not share one.
    candidate.id = u"cite:"_s + reference.key;
    candidate.kind = MentionKind::citation;
    candidate.label = reference.title.isEmpty() ? reference.key : reference.title;
    candidate.detail = withYear(reference.author, reference.year);
    candidate.trailing = u"@"_s + reference.key;
    candidate.citationKey = reference.key;
    return candidate;
}

MentionKind kindOf(ReferenceKind kind)
{
    switch (kind) {
    case ReferenceKind::figure:
        return MentionKind::figure;
    case ReferenceKind::table:
        return MentionKind::table;
    case ReferenceKind::equation:
        return MentionKind::equation;
    }
    // Reached only by a value outside the enumeration; idPrefix falls back to figure as well, so
    // the kind and the id agree.
    return MentionKind::figure;
}

QString idPrefix(ReferenceKind kind)
{
    switch (kind) {
    case ReferenceKind::figure:
        return u"fig"_s;
    case ReferenceKind::table:
        return u"tbl"_s;
    case ReferenceKind::equation:
        return u"eq"_s;
    }
    return u"fig"_s;
}

MentionCandidate elementCandidate(const MentionElementCandidate& element)
{
    MentionCandidate candidate;
    // The id follows the number, as in "el:fig:2", so a renumbered element gets a different row
    // id. The element's own id, which may be missing, travels separately in elementID.
    candidate.id = u"el:"_s + idPrefix(element.kind) + u':' + QString::number(element.number);
    candidate.kind = kindOf(element.kind);
    candidate.label = element.label;
    candidate.detail = element.caption;
    candidate.elementKind = element.kind;
    candidate.elementNumber = element.number;
    candidate.elementID = element.id;
    return candidate;
}

MentionCandidate supplementCandidate(const MentionSupplementCandidate& supplement)
{
    MentionCandidate candidate;
    candidate.id = u"supp:"_s + supplement.referenceID;
    candidate.kind = MentionKind::supplement;
    candidate.label = supplement.label;
    candidate.detail = supplement.title;
    // The number and id share the element fields, but elementKind stays unset: a reader must tell
    // supplements by their kind.
    candidate.elementNumber = supplement.number;
    candidate.elementID = supplement.referenceID;
    return candidate;
}

MentionCandidate valueCandidate(const MentionValueCandidate& value)
{
    MentionCandidate candidate;
    // The language is part of the id because the same name can exist in two of them:
    // "val:python:x" and "val:r:x" are separate rows.
    candidate.id = u"val:"_s + value.languageRaw + u':' + value.name;
    candidate.kind = MentionKind::value;
    candidate.label = value.name;
    // A value not captured yet shows a dash, whereas a captured but empty one still shows the
    // equals sign.
    candidate.detail = value.value.has_value() ? u"= "_s + *value.value : u"\u2014"_s;
    candidate.valueExpression = value.name;
    candidate.valueLanguageRaw = value.languageRaw;
    return candidate;
}

} // namespace

QString mentionSectionTitle(MentionKind kind)
{
    switch (kind) {
    case MentionKind::citation:
        return u"Citations"_s;
    // The hint stands in the same section as the items, so both kinds share a title. These titles
    // are spelled out again in buildMentionSections, and the two places must stay equal.
    case MentionKind::zotero:
    case MentionKind::zoteroHint:
        return u"Zotero"_s;
    case MentionKind::figure:
        return u"Figures"_s;
    case MentionKind::table:
        return u"Tables"_s;
    case MentionKind::equation:
        return u"Equations"_s;
    case MentionKind::supplement:
        return u"Supplements"_s;
    case MentionKind::value:
        return u"Values"_s;
    }
    return QString();
}

QList<Reference> filterMentionReferences(const QList<Reference>& references, const QString& query)
{
    if (query.isEmpty())
        return references;
    const QString lowered = query.toLower();
    QList<Reference> keyMatches;
    QList<Reference> others;
    for (const Reference& reference : references) {
        // One matching field is enough, and the query is compared whole: two words match only
        // where they stand together in a single field.
        const bool matches = containsQuery(reference.key, query) || containsQuery(reference.author, query)
            || containsQuery(reference.title, query) || containsQuery(containerTitle(reference), query);
        if (!matches)
            continue;
        // For "smi", the key "smith2020" goes to the first list, while a work found only through
        // its author Smith goes to the second. Appending in turn keeps the library order within
        // both.
        if (reference.key.toLower().startsWith(lowered))
            keyMatches.append(reference);
        else
            others.append(reference);
    }
    return keyMatches + others;
}

QList<MentionElementCandidate> filterMentionElements(
    const QList<MentionElementCandidate>& elements, const QString& query)
{
    if (query.isEmpty())
        return elements;
    QList<MentionElementCandidate> kept;
    for (const MentionElementCandidate& element : elements) {
        // The number is searchable through the label: "2" finds "Figure 2", but also "Figure 12"
        // and captions containing a 2.
        if (containsQuery(element.label, query) || containsQuery(element.caption, query))
            kept.append(element);
    }
    return kept;
}

MentionCandidate mentionCandidate(const ZoteroItem& item)
{
    const Reference reference = referenceFromZoteroItem(item, {});
    MentionCandidate candidate;
    // The library path is part of the id, so items with the same key in two libraries stay
    // distinct.
    candidate.id = u"zotero:"_s + zotero::apiPath(item.library) + u':' + item.key;
    candidate.kind = MentionKind::zotero;
    // Unlike a citation, an untitled item does not fall back to its key but gets a fixed text.
    candidate.label = reference.title.isEmpty() ? u"Untitled work"_s : reference.title;
    candidate.detail = withYear(AuthorNames::strippingBraces(reference.author), reference.year);
    candidate.trailing = item.library.name;
    candidate.zoteroItem = item;
    return candidate;
}

QList<MentionSection> buildMentionSections(const QString& rawQuery, const MentionMaterial& material)
{
    const QString query = trimmedQuery(rawQuery);

    QList<MentionCandidate> citations;
    for (const Reference& reference : filterMentionReferences(material.references, query))
        citations.append(citationCandidate(reference));

    QList<MentionCandidate> zoteroRows;
    for (const ZoteroItem& item : material.zoteroItems)
        zoteroRows.append(mentionCandidate(item));
    // The hint goes after the items and carries only its text; with no zoteroItem set, it must be
    // told apart by its kind.
    if (material.zoteroHint.has_value()) {
        MentionCandidate hint;
        hint.id = u"zotero:hint"_s;
        hint.kind = MentionKind::zoteroHint;
        hint.label = *material.zoteroHint;
        zoteroRows.append(hint);
    }

    QList<MentionCandidate> byKind[3];
    for (const MentionElementCandidate& element : filterMentionElements(material.elements, query)) {
        // Slots 0, 1 and 2 are figures, tables and equations; the ordered list below relies on the
        // same numbering.
        const int slot = element.kind == ReferenceKind::figure ? 0 : element.kind == ReferenceKind::table ? 1 : 2;
        byKind[slot].append(elementCandidate(element));
    }

    QList<MentionCandidate> supplements;
    for (const MentionSupplementCandidate& supplement : material.supplements) {
        if (query.isEmpty() || containsQuery(supplement.label, query) || containsQuery(supplement.title, query))
            supplements.append(supplementCandidate(supplement));
    }

    QList<MentionCandidate> values;
    for (const MentionValueCandidate& value : material.values) {
        // Values are found by name alone, not by their content or language.
        if (query.isEmpty() || containsQuery(value.name, query))
            values.append(valueCandidate(value));
    }

    // The list holds pointers to the local lists, so shortening one below changes neither the
    // material nor a copy that would be lost.
    const std::pair<QString, QList<MentionCandidate>*> ordered[] = {
        {u"Citations"_s, &citations},
        {u"Zotero"_s, &zoteroRows},
        {u"Figures"_s, &byKind[0]},
        {u"Tables"_s, &byKind[1]},
        {u"Equations"_s, &byKind[2]},
        {u"Supplements"_s, &supplements},
        {u"Values"_s, &values},
    };
    QList<MentionSection> sections;
    for (const auto& [title, candidates] : ordered) {
        // With no query, 12 citations become the first 5; as soon as something is typed, every
        // match is kept. The test uses the trimmed query, so typing only blanks still shows the
        // short lists.
        if (query.isEmpty() && candidates->size() > mentionSectionLimitWithoutQuery)
            candidates->resize(mentionSectionLimitWithoutQuery);
        if (!candidates->isEmpty())
            sections.append(MentionSection{title, *candidates});
    }
    return sections;
}

} // namespace lumivarka
