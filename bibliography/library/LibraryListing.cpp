/*
 * Turns the library, the chosen scope, the search text and the citation counts into what the list
 * shows. The counts come from one scan of the manuscript; visibleIndices then keeps an entry only
 * when both the scope test and the search test pass. The remaining functions choose wording for
 * rows, empty lists and deletion. Nothing here holds state between calls, and only deleteReference
 * changes what it is given.
 */
#include "bibliography/library/LibraryListing.h"

#include "model/AuthorNames.h"
#include "model/ReferenceFieldSlot.h"
#include "platform/Json.h"

namespace lumivarka::LibraryListing {

using namespace Qt::StringLiterals;

QString scopeLabel(CitationScope scope)
{
    switch (scope) {
    case CitationScope::all:
        return u"All"_s;
    case CitationScope::cited:
        return u"Cited"_s;
    case CitationScope::unused:
        return u"Unused"_s;
    }
    return {};
}

CitationCounts citationCounts(QStringView manuscript)
{
    CitationCounts counts;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = manuscript.indexOf(u"[@", from);
        if (open < 0)
            break;
        // An opening with no closing bracket after it ends the scan, since a later opening could
        // not be closed either.
        const qsizetype close = manuscript.indexOf(u']', open + 2);
        if (close < 0)
            break;
        const QStringView key = manuscript.sliced(open + 2, close - open - 2);
        // "[@a; @b]" and "[see @a]" are not the plain form a rename rewrites.
        if (!key.isEmpty() && !Reference::containsNonKeyCharacter(key))
            ++counts[key.toString()];
        // Resumes just inside this opening rather than after its closing bracket. In "[@a [@b]"
        // the first key reads "a [@b" and is refused, and the second pass still counts "b".
        from = open + 2;
    }
    return counts;
}

bool scopeIncludes(CitationScope scope, const Reference& reference, const std::optional<CitationCounts>& counts)
{
    if (!counts.has_value() || scope == CitationScope::all)
        return true;
    const int uses = counts->value(reference.key, 0);
    return scope == CitationScope::cited ? uses > 0 : uses < 1;
}

bool matchesSearch(const Reference& reference, const QString& search)
{
    if (search.isEmpty())
        return true;
    for (const QString& text :
        {reference.key, reference.author, reference.title, containerTitle(reference), reference.fields.value(u"doi"_s)})
        if (text.contains(search, Qt::CaseInsensitive))
            return true;
    return false;
}

QList<qsizetype> visibleIndices(const QList<Reference>& library, CitationScope scope,
    const std::optional<CitationCounts>& counts, const QString& search)
{
    QList<qsizetype> visible;
    for (qsizetype i = 0; i < library.size(); ++i)
        if (scopeIncludes(scope, library[i], counts) && matchesSearch(library[i], search))
            visible.append(i);
    return visible;
}

QString authorYearLine(const Reference& reference)
{
    // Braces go before the trim, so an author text of "{ }" also ends up empty and takes the
    // fallback.
    QString line = AuthorNames::strippingBraces(reference.author).trimmed();
    if (line.isEmpty())
        line = u"Unknown author"_s;
    // Year 0 marks an undated work, so no "(0)" is added.
    if (reference.year >= 1)
        line += u" ("_s + QString::number(reference.year) + u')';
    return line;
}

QString rowTitle(const Reference& reference)
{
    return reference.title.trimmed().isEmpty() ? u"Untitled work"_s : reference.title;
}

EmptyState emptyState(const QString& search, CitationScope scope, qsizetype librarySize)
{
    // The search is tested first because it can empty the list in every scope. The scope messages
    // also need a library with entries; an empty one falls through to the last message.
    if (!search.isEmpty())
        return {u"No matches"_s, u"Try a different author, title, or citation key."_s, u"magnifyingglass"_s};
    if (scope == CitationScope::unused && librarySize > 0)
        return {u"Every reference is cited"_s,
            u"The text cites all "_s + QString::number(librarySize) + u" library entries."_s, u"checkmark.circle"_s};
    if (scope == CitationScope::cited && librarySize > 0)
        return {u"No references cited yet"_s, u"Cite a reference from the text's @ menu."_s, u"text.quote"_s};
    return {u"No references"_s, u"Add a reference or import a BibTeX file."_s, u"books.vertical"_s};
}

QString deletionTitle(const QString& key)
{
    return u"Delete \u201C@"_s + key + u"\u201D?"_s;
}

QString deletionMessage(int uses)
{
    return u"The text cites it "_s + (uses == 1 ? u"once"_s : QString::number(uses) + u" times"_s) + u" \u2014 "_s
        + (uses == 1 ? u"that citation"_s : u"those citations"_s) + u" will become unresolved."_s;
}

QString countHelp(int uses)
{
    return uses == 1 ? u"Cited once \u2014 click to show in the text"_s
                     : u"Cited "_s + QString::number(uses) + u" times \u2014 click to show in the text"_s;
}

void deleteReference(QList<Reference>& library, Tombstones& tombstones, const QUuid& id, Date now)
{
    library.removeIf([&](const Reference& reference) { return reference.id == id; });
    // The tombstone is recorded even when no entry had the id.
    tombstones.insert(json::uuidString(id), now);
}

} // namespace lumivarka::LibraryListing
