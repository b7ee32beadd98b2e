/*
 * Sorts the keys cited in a manuscript into library references and unresolved keys, and words the
 * one-line summary of a reference.
 */
#include "inspector/CitedReferences.h"

#include "model/AuthorNames.h"
#include "platform/Unicode.h"
#include "references/InTextCitations.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace lumivarka {

CitedReferences CitedReferences::find(QStringView manuscript, const QList<Reference>& library)
{
    // Maps each key to its first place in the library. insert would replace an earlier entry,
    // hence the check: with the same key at 0 and 3, 0 stays.
    QHash<QString, qsizetype> byKey;
    for (qsizetype i = 0; i < library.size(); ++i)
        if (!byKey.contains(library[i].key))
            byKey.insert(library[i].key, i);
    CitedReferences cited;
    // Each key comes once, so neither list gets duplicates from repeated citations.
    for (const QString& key : CitationFormatter::uniqueCitedKeys(manuscript)) {
        const auto found = byKey.constFind(key);
        if (found != byKey.cend())
            cited.items.append(library[*found]);
        else
            cited.unresolved.append(key);
    }
    return cited;
}

QString CitedReferences::summary(const Reference& reference)
{
    QStringList parts;
    QString authors = reference.author;
    // Semicolons between authors become " and ", so that firstFamilyName sees a single kind of
    // separator.
    authors.replace(u';', u" and "_s);
    const QString family = AuthorNames::firstFamilyName(authors).trimmed();
    if (!family.isEmpty())
        parts.append(family);
    // A year of 0 or less counts as not given.
    if (reference.year > 0)
        parts.append(QString::number(reference.year));
    const QString title = unicode::trimmingWhitespaceAndNewlines(reference.title);
    if (!title.isEmpty())
        parts.append(title);
    return parts.isEmpty() ? u"Untitled reference"_s : parts.join(u" · "_s);
}

} // namespace lumivarka
