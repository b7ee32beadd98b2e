#pragma once

// The link of one bibliography entry to the reference-manager item it came
// from, kept in the paper's map under the entry's id text. The link lets a
// search hide items the paper already cites and lets a picked item that is
// already in the bibliography be cited under its existing key.

#include "model/Reference.h"
#include "model/ZoteroItem.h"
#include "model/ZoteroLibraryRef.h"
#include "platform/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace lumivarka {

struct ReferenceSource {
    // The service the entry is linked to; the application writes "zotero".
    QString provider;
    ZoteroLibraryRef library;
    // As the reference manager reported it for the item; nothing when unknown.
    std::optional<QString> libraryURI;
    QString itemKey;
    // The item's version when the link was made.
    qint64 itemVersion = 0;
    Date linkedAt;

    bool operator==(const ReferenceSource&) const = default;

    // What adopting an item gives: the key to cite and the paper's two
    // collections as they are to be after the pick.
    struct Adoption {
        QString key;
        QList<Reference> references;
        QMap<QString, ReferenceSource> sources;
    };

    // The link points at the item: provider "zotero", the same item key, the
    // same library kind and id (names are display text and may differ), and
    // library URIs that are equal or not both known.
    bool isFromItem(const ZoteroItem& item) const;

    // The items, in their order, that the bibliography does not hold yet: not
    // linked from any entry, and not sharing an identity key (DOI, PubMed,
    // arXiv, ISBN) with any entry.
    static QList<ZoteroItem> itemsNotInLibrary(const QList<ZoteroItem>& items, const QList<Reference>& references,
        const QMap<QString, ReferenceSource>& sources);

    // The item picked for a citation. An entry already linked to it is cited as
    // it is. Otherwise the first entry sharing an identity key with what the
    // item would become gets linked (its old link replaced) and is cited; only
    // failing that is a new entry appended, with a key no other entry has, and
    // linked. New links are stamped now.
    static Adoption adopt(
        const ZoteroItem& item, const QList<Reference>& references, const QMap<QString, ReferenceSource>& sources);

    // Strict: every key but "libraryURI" must be present with its type.
    static std::optional<ReferenceSource> fromJson(const QJsonValue& source);
    // "libraryURI" is left out when there is none.
    QJsonObject toJson() const;
};

} // namespace lumivarka
