#pragma once

// A supplementary file of a paper (a data set, a script, an extra figure): its
// record in the settings' `supplements` list. The bytes lie in the package's
// "supplements" folder under `storedName`; the package reader and writer move
// them. A supplement's number is its 1-based position in that list, its
// anchor (the cross-reference target) "supp-" + `slug`.

#include "model/Tombstones.h"
#include "platform/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>
#include <set>

namespace lumivarka {

struct Supplement {
    QUuid id = QUuid::createUuid();
    QString slug;
    QString title;
    QString caption; // may be empty
    QString fileName; // the name the file had when the user added it
    QString storedName; // inside the package's "supplements" folder
    qint64 byteCount = 0;
    Date updatedAt = Date::now();

    bool operator==(const Supplement&) const = default;

    // "supp-" + slug: the id by which cross-references name the supplement.
    QString anchor() const;
    // Whether a cross-reference id has the form of a supplement's anchor,
    // whether or not a supplement has it.
    static bool isAnchor(QStringView id);

    // The 15 lower-case extensions that always count as text.
    static const std::set<QString>& textLikeExtensions();

    // A name no supplement in `existing` has: eight lower-case hexadecimal
    // characters of a new UUID, then "." and the file's extension when it has
    // one of at most 16 ASCII letters and digits (its case kept).
    static QString makeStoredName(QStringView fileName, const QList<Supplement>& existing);

    // Up to six words of the base text, folded to lower-case ASCII letters
    // and digits and joined by "-", else "file"; "-2", "-3" ... is appended
    // until no supplement in `existing` has the slug.
    static QString makeSlug(QStringView base, const QList<Supplement>& existing);

    // The name with "/", "\" and ":" turned into "_", trimmed of white space
    // and line breaks. Nothing when that is empty, ".", "..", begins with ".."
    // or holds a NUL character (which would cut the name short on disk).
    // The settings reader keeps a supplement only when this gives its
    // `storedName` unchanged.
    static std::optional<QString> safeFileName(QStringView name);

    // Text when the lower-cased extension is one of textLikeExtensions(), or
    // when the MIME type known for the extension is a kind of text/plain.
    static bool isTextLike(QStringView fileName);

    // "999 B", "1.5 KB", "150 KB", "2000 GB": steps of 1000 up to GB, the
    // number in the locale's form without grouping, with one fraction digit
    // at most below 100 KB/MB/GB, rounded half to even.
    static QString sizeText(qint64 bytes, const QLocale& locale);

    // The extension of `fileName` (without the dot, case kept): the text after
    // the last dot of its last path component; none for ".profile" or "..".
    QString fileExtension() const;

    // The supplement's file name in an export's "supplements/" folder:
    // "S" + number and the first eight alphanumeric words of the title, joined
    // by "_", then the file's extension.
    QString exportFileName(int number) const;

    // The receiving copy's list `local` merged with the other copy's list:
    // entries matched by id keep the strictly later `updatedAt` (the local one
    // on equal dates); entries only the other copy has are appended in its
    // order; then an entry whose id (upper-case text) has a tombstone in
    // `deleted` is dropped unless it changed strictly after the deletion.
    static QList<Supplement> merged(
        const QList<Supplement>& local, const QList<Supplement>& other, const Tombstones& deleted);

    // Strict: an object with all eight keys of the right types, else nothing.
    static std::optional<Supplement> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
};

// The 1-based number of the first supplement whose anchor is exactly `anchor`.
std::optional<int> ordinal(const QList<Supplement>& supplements, QStringView anchor);

} // namespace lumivarka
