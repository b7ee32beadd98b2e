/*
 * Decides whether two references describe the same work and folds an incoming list into an
 * existing one. Each reference is reduced to a signature, and matching, collision and duplicate
 * search compare only signatures. The merge goes through the incoming list once, finds candidates
 * through three hash indexes, then fills the matched entry or appends a new one. The result list,
 * the signatures and the indexes share positions, so they have to grow together. An appended entry
 * is indexed at once, which lets later incoming entries match it.
 */
#include "references/ReferenceDeduplicator.h"

#include "model/AuthorNames.h"
#include "model/ReferenceFieldSlot.h"
#include "model/ReferenceIdentifiers.h"
#include "platform/TextTransforms.h"
#include "platform/Unicode.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

Reference fillingGaps(const Reference& base, const Reference& other)
{
    Reference merged = base;
    if (!other.author.isEmpty())
        merged.author = other.author;
    if (!other.title.isEmpty())
        merged.title = other.title;
    if (!other.entryType.isEmpty())
        merged.entryType = other.entryType;
    if (other.year != 0)
        merged.year = other.year;
    // Fields found only in the base stay. With a base volume "3" and an incoming volume "" and
    // pages "1-9", the result has volume "3" and pages "1-9".
    for (auto it = other.fields.cbegin(); it != other.fields.cend(); ++it) {
        if (!it.value().isEmpty())
            merged.fields.insert(it.key(), it.value());
    }
    return merged;
}

namespace ReferenceDeduplicator {

namespace {

// Full-width ASCII forms and the ideographic space as their ordinary forms.
QString widthFolded(QStringView text)
{
    QString folded = text.toString();
    for (QChar& unit : folded) {
        const char16_t u = unit.unicode();
        // U+FF01 to U+FF5E run parallel to 0x21 to 0x7E, so U+FF21 becomes 0x41, "A". Single
        // UTF-16 units are enough here, because surrogates lie outside the range.
        if (u >= 0xFF01 && u <= 0xFF5E)
            unit = QChar(char16_t(u - 0xFF01 + 0x21));
        else if (u == 0x3000)
            unit = QChar(u' ');
    }
    return folded;
}

bool known(const QString& text)
{
    return !text.isEmpty();
}

// Tries the suffixes a to z, then a hyphen and four random hex digits: "Smith2020" becomes
// "Smith2020a", or something like "Smith2020-3F9A" once all 26 letters are used. The result isn't
// added to `taken` here; the caller has to do that.
QString freshKey(const QString& key, const QSet<QString>& taken)
{
    for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
        const QString candidate = key + QChar(letter);
        if (!taken.contains(candidate))
            return candidate;
    }
    while (true) {
        const QString candidate = key + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces).first(4).toUpper();
        if (!taken.contains(candidate))
            return candidate;
    }
}

} // namespace

QString normalized(QStringView text)
{
    // Width is folded first, so that full-width letters reach the case folding as plain ASCII. The
    // fixed C locale is passed so that the user's language plays no part.
    const QString folded = icu::foldCaseAndDiacritics(widthFolded(text), QLocale::c());
    QString kept;
    kept.reserve(folded.size());
    // Goes by whole code points, so a letter stored as a surrogate pair is tested and kept as one.
    for (const char32_t scalar : unicode::scalars(folded)) {
        if (unicode::isAlphanumeric(scalar))
            kept.append(QString::fromUcs4(&scalar, 1));
    }
    return kept;
}

// The key is the one text taken as it stands: "smith2020" and "Smith2020" are different keys,
// though the same difference in a title would vanish.
Signature::Signature(const Reference& reference)
    : key(reference.key)
    , doi(normalizedDOI(reference.fields.value(u"doi"_s)))
    , title(normalized(reference.title))
    , year(reference.year)
    , firstAuthor(normalized(AuthorNames::firstFamilyName(reference.author)))
    , container(normalized(containerTitle(reference)))
{
}

bool Signature::collidesWith(const Signature& other) const
{
    if (key.isEmpty() || key != other.key)
        return false;
    if (known(doi) && known(other.doi) && doi != other.doi)
        return true;
    // A value missing on either side never counts as a difference. Two entries keyed "Smith2020"
    // with different titles and years but the same first author don't collide, because all three
    // have to differ.
    const bool titlesDiffer = known(title) && known(other.title) && title != other.title;
    const bool yearsDiffer = year != 0 && other.year != 0 && year != other.year;
    const bool authorsDiffer = known(firstAuthor) && known(other.firstAuthor) && firstAuthor != other.firstAuthor;
    return titlesDiffer && yearsDiffer && authorsDiffer;
}

bool Signature::matches(const Signature& other) const
{
    // A shared key is how BibTeX names a work again, but a shared key alone is
    // no proof: two papers keyed "Smith2020" must not overwrite each other.
    if (!key.isEmpty() && key == other.key && !collidesWith(other))
        return true;
    // Two known DOIs end the decision here, so equal titles can't join works whose DOIs differ.
    if (known(doi) && known(other.doi))
        return doi == other.doi;
    // Unlike in collidesWith, a missing year or author is compared as a value: 0 equals 0, but
    // 2020 doesn't match 0. A missing container fits any other, so one entry without a container
    // can match two entries that don't match each other.
    return known(title) && title == other.title && year == other.year && firstAuthor == other.firstAuthor
        && (container.isEmpty() || other.container.isEmpty() || container == other.container);
}

Outcome merge(const QList<Reference>& incoming, const QList<Reference>& existing, Date now)
{
    Outcome outcome;
    outcome.references = existing;
    QList<Reference>& list = outcome.references;
    const qsizetype existingCount = existing.size();
    QList<Signature> signatures;
    signatures.reserve(existing.size() + incoming.size());
    QSet<QString> taken;
    // Only entries sharing a key, a DOI or a title can match or collide, so
    // each incoming entry is compared with those alone and a large import does
    // not compare every pair. Lists may keep an index under a value its entry
    // no longer has; every candidate is checked against its current signature.
    QHash<QString, QList<qsizetype>> byKey;
    QHash<QString, QList<qsizetype>> byDOI;
    QHash<QString, QList<qsizetype>> byTitle;
    // The signature has to be in place before this is called. Calling it again for a changed entry
    // can list the same position twice under one value; the sort and unique below remove the
    // repeats.
    const auto index = [&](qsizetype at) {
        const Signature& signature = signatures[at];
        if (!signature.key.isEmpty())
            byKey[signature.key].append(at);
        if (known(signature.doi))
            byDOI[signature.doi].append(at);
        if (known(signature.title))
            byTitle[signature.title].append(at);
    };
    for (const Reference& reference : existing) {
        signatures.append(Signature(reference));
        index(signatures.size() - 1);
        taken.insert(reference.key);
    }

    QList<qsizetype> candidates;
    for (const Reference& arriving : incoming) {
        const Signature signature(arriving);
        candidates.clear();
        for (const auto* table : {&byKey, &byDOI, &byTitle}) {
            const QString& value = table == &byKey ? signature.key : table == &byDOI ? signature.doi : signature.title;
            if (!value.isEmpty())
                candidates.append(table->value(value));
        }
        // Ascending order makes the earliest matching entry win, whichever index supplied it, and
        // unique needs equal positions side by side: [4] by key and [1, 4] by title become [1, 4].
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        qsizetype found = -1;
        bool keyCollision = false;
        for (const qsizetype i : candidates) {
            if (signatures[i].matches(signature)) {
                found = i;
                break;
            }
            // A collision matters only if no candidate matches. An entry whose key collides at
            // position 0 can still match position 3 by DOI, and is then merged without a rename.
            keyCollision = keyCollision || signatures[i].collidesWith(signature);
        }

        if (found < 0) {
            Reference added = arriving;
            if (keyCollision) {
                added.key = freshKey(arriving.key, taken);
                outcome.renamed.append(KeyRename{arriving.key, added.key});
            }
            // The new key has to be settled before this point, since `taken`, the signature and
            // the index all record it. Merging into an entry keeps its key, so `taken` changes
            // only here.
            taken.insert(added.key);
            signatures.append(Signature(added));
            index(signatures.size() - 1);
            list.append(std::move(added));
            ++outcome.added;
            continue;
        }

        const QString keyBefore = list[found].key;
        Reference merged = fillingGaps(list[found], arriving);
        // Compared before updatedAt is stamped, so the time alone can't make an entry count as
        // changed.
        const bool changed = !(merged == list[found]);
        if (changed) {
            merged.updatedAt = now;
            list[found] = std::move(merged);
            signatures[found] = Signature(list[found]);
            // Indexed again because the merge may have filled in a value: an entry that just
            // gained a DOI can now be found by it.
            index(found);
        }
        // Positions from existingCount on were appended during this merge. With 10 existing
        // entries, a match at position 10 counts as a merged duplicate even under the same key.
        if (found < existingCount && keyBefore == arriving.key)
            ++(changed ? outcome.updated : outcome.unchanged);
        else
            ++outcome.duplicatesMerged;
    }
    return outcome;
}

std::optional<Reference> duplicate(const Reference& reference, const QList<Reference>& list)
{
    const Signature signature(reference);
    for (const Reference& entry : list) {
        // Skipping by id lets the list contain the reference itself without it being reported as
        // its own duplicate.
        if (entry.id == reference.id)
            continue;
        if (Signature(entry).matches(signature))
            return entry;
    }
    return std::nullopt;
}

} // namespace ReferenceDeduplicator

} // namespace lumivarka
