#pragma once

// One entry of a paper's bibliography, saved inside settings.json, and the
// rules for its citation key: which texts are valid keys and how a key is made
// for a new entry.
//
// Citations in the manuscript name an entry by `key`; everything else (links
// to a reference manager, tombstones, merges) goes by `id`, whose canonical
// upper-case text keys the paper's maps. Plain value; safe on any thread.

#include "model/ReferenceType.h"
#include "model/Tombstones.h"
#include "platform/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace lumivarka {

struct Reference {
    QUuid id = QUuid::createUuid();
    QString key;
    // BibTeX form: names joined by " and ", corporate names in braces.
    QString author;
    // 0 (or less) means none.
    qint64 year = 0;
    QString title;
    // Lower case in normal use; its meaning is referenceType().
    QString entryType = QStringLiteral("article");
    // Every further field by its BibTeX/CSL name ("doi", "journal", "entrysubtype").
    QMap<QString, QString> fields;
    // Decides merges of two copies.
    Date updatedAt = Date::now();

    bool operator==(const Reference&) const = default;

    // Characters allowed in a citation key: ASCII letters and digits and "_.:-".
    static const QSet<char32_t>& keyCharacters();
    // True when some Unicode scalar of the text is not a key character; false
    // for the empty text.
    static bool containsNonKeyCharacter(QStringView text);
    // Not empty after trimming white space and line breaks, and only key
    // characters in what remains. The editor's validation and keys taken over
    // from a reference manager both go through this.
    static bool isValidKey(QStringView text);
    // Only the ASCII letters and digits of the text.
    static QString asciiAlphanumerics(QStringView text);

    // The key for a new entry: the first author's family name ("; " separated
    // lists are read like " and " ones) in Latin script without diacritics,
    // reduced to ASCII letters and digits, first letter raised, then the year
    // when it is 1 or more; "ref" when that leaves nothing. On a collision with
    // `taken` the letters a to z are tried as a suffix, then random upper-case
    // hexadecimal suffixes until one is free. Never returns a taken key.
    static QString makeKey(QStringView author, qint64 year, const QSet<QString>& taken);

    // Sets the field to the value trimmed of white space and line breaks, or
    // removes it when nothing is left. The name is used as given.
    void setField(const QString& name, QStringView value);

    // The kind stored in `entryType` and the field "entrysubtype"; nothing for
    // an entry type that names no kind.
    std::optional<ReferenceType> referenceType() const;
    // A raw choice sets `entryType` to its text and leaves the fields alone. A
    // known choice changes nothing when referenceType() already is that kind
    // (so "phdthesis" survives re-choosing Thesis); otherwise it writes the
    // kind's entry type and its "entrysubtype", removing that field for kinds
    // without one. `updatedAt` is the caller's to stamp.
    void setType(const ReferenceTypeChoice& choice);

    // Normalised identifier keys by which two entries are recognised as the
    // same work: "doi:" + normalised DOI, "pmid:" + its digits, "arxiv:" + the
    // arXiv id without version (from an arXiv DOI or an arXiv eprint), "isbn:" +
    // the ISBN as 13 characters. Empty when the entry has none of them.
    QSet<QString> identityKeys() const;
    // The arXiv id without version, from the arXiv DOI or else the eprint
    // fields; nothing when there is none.
    std::optional<QString> arxivIdentity(QStringView normalizedDoi) const;

    // The merge of two copies of a reference list: the first list's order with
    // each entry replaced by the second's version when that one is strictly
    // newer, then the entries only the second list has, in its order. Entries
    // whose id text has a tombstone not earlier than their `updatedAt` are
    // dropped; an entry edited after its deletion survives.
    static QList<Reference> mergedList(
        const QList<Reference>& first, const QList<Reference>& second, const Tombstones& tombstones);

    // Each key on its own with its fallback: empty texts, year 0, entry type
    // "article", no fields (the map falls back as a whole), `updatedAt` at the
    // Unix epoch. An entry without a readable id gets one derived from its other
    // fields, so that every read of the same file, and every copy of it that is
    // merged, gives it the same identity. Only a value that is not an object fails.
    static std::optional<Reference> fromJson(const QJsonValue& source);
    // All eight fields, always.
    QJsonObject toJson() const;
};

} // namespace lumivarka
