/*
 * Makes the names of a supplementary file, converts its record to and from JSON and merges the
 * lists of two copies of a paper. makeStoredName() and makeSlug() check only the list they are
 * given, so a new record must be in that list before names for the next one are made.
 * pathExtension() is the one reading of a file's extension behind stored names, export names and
 * the text test. A supplement's number is not part of its record: reordering the list renumbers
 * the entries, while their anchors stay as they are.
 */
#include "model/Supplement.h"

#include "platform/Json.h"
#include "platform/LocaleNumbers.h"
#include "platform/TextTransforms.h"
#include "platform/Unicode.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Shared by fromJson() and toJson(). Renaming a key makes records already written unreadable,
// because fromJson() refuses an object that lacks one.
const QString supplementIdKey = u"id"_s;
const QString slugKey = u"slug"_s;
const QString titleKey = u"title"_s;
const QString captionKey = u"caption"_s;
const QString fileNameKey = u"fileName"_s;
const QString storedNameKey = u"storedName"_s;
const QString byteCountKey = u"byteCount"_s;
const QString updatedAtKey = u"updatedAt"_s;

// The extension as file names on the paper's home platform give it: the text
// after the last dot of the last path component (trailing slashes ignored).
// A dot that begins the component (".profile") starts no extension, nor does
// the component "..".
QStringView pathExtension(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    // What is left is empty, a lone "/" or one character, too short for a name with an extension.
    if (path.size() <= 1)
        return {};
    const QStringView component = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = component.lastIndexOf(u'.');
    // The index is -1 without a dot and 0 for a leading one. In ".." the last dot is at 1, so that
    // name needs its own test. "data.tar.gz" gives "gz", and "data." gives an empty extension.
    if (dot <= 0 || component == u"..")
        return {};
    return component.mid(dot + 1);
}

// Unlike QChar::isLetterOrNumber(), this refuses letters such as "é".
bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool hasStoredName(const QList<Supplement>& supplements, const QString& name)
{
    return std::ranges::any_of(supplements, [&](const Supplement& s) { return s.storedName == name; });
}

bool hasSlug(const QList<Supplement>& supplements, const QString& slug)
{
    return std::ranges::any_of(supplements, [&](const Supplement& s) { return s.slug == slug; });
}

} // namespace

namespace {

constexpr QStringView anchorPrefix = u"supp-";

} // namespace

QString Supplement::anchor() const
{
    return anchorPrefix.toString() + slug;
}

// Tests the prefix alone, so a bare "supp-" passes too.
bool Supplement::isAnchor(QStringView id)
{
    return id.startsWith(anchorPrefix);
}

const std::set<QString>& Supplement::textLikeExtensions()
{
    // Entries must be lower case, because isTextLike() lowers the extension before the lookup.
    static const std::set<QString> extensions{u"txt"_s, u"csv"_s, u"tsv"_s, u"md"_s, u"json"_s, u"xml"_s, u"yaml"_s,
        u"yml"_s, u"tex"_s, u"bib"_s, u"r"_s, u"py"_s, u"jl"_s, u"sql"_s, u"log"_s};
    return extensions;
}

QString Supplement::makeStoredName(QStringView fileName, const QList<Supplement>& existing)
{
    const QStringView extension = pathExtension(fileName);
    // all_of is true for an empty range, so the next line also tests for an empty extension;
    // otherwise the name would end in a lone dot.
    const bool usable = extension.size() <= 16 && std::ranges::all_of(extension, isAsciiLetterOrDigit);
    const QString suffix = usable && !extension.isEmpty() ? u'.' + extension.toString() : QString();
    // Eight hexadecimal digits are just 32 bits of the UUID, so a clash within the list is
    // possible and leads to a new draw.
    for (;;) {
        QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).first(8).toLower() + suffix;
        if (!hasStoredName(existing, name))
            return name;
    }
}

QString Supplement::makeSlug(QStringView base, const QList<Supplement>& existing)
{
    // Folding comes before the split, so an accented letter loses its mark instead of ending the
    // word. The fixed English locale keeps the result independent of the user's system.
    const QString folded = icu::foldCaseAndDiacritics(base.toString(), QLocale(QLocale::English)).toLower();
    QStringList words;
    QString word;
    for (const QChar c : folded) {
        if (isAsciiLetterOrDigit(c)) {
            word += c;
        } else if (!word.isEmpty()) {
            // Moves the word out and leaves an empty one, so a run of several separators ends just
            // one word.
            words.append(std::exchange(word, QString()));
        }
    }
    if (!word.isEmpty())
        words.append(word);
    QString slug = words.mid(0, 6).join(u'-');
    if (slug.isEmpty())
        slug = u"file"_s;
    if (!hasSlug(existing, slug))
        return slug;
    // Takes the lowest free number: with "data" and "data-3" in the list, the next is "data-2".
    for (int n = 2;; ++n) {
        QString numbered = slug + u'-' + QString::number(n);
        if (!hasSlug(existing, numbered))
            return numbered;
    }
}

std::optional<QString> Supplement::safeFileName(QStringView name)
{
    QString cleaned = name.toString();
    cleaned.replace(u'/', u'_');
    cleaned.replace(u'\\', u'_');
    cleaned.replace(u':', u'_');
    // Trimming must come before the tests, or " .." would pass them. "../x" has become ".._x" by
    // now and is refused for its leading dots, while ".x" is accepted.
    cleaned = unicode::trimmingWhitespaceAndNewlines(cleaned);
    if (cleaned.isEmpty() || cleaned == u"." || cleaned.startsWith(u".."_s) || cleaned.contains(QChar(u'\0')))
        return std::nullopt;
    return cleaned;
}

bool Supplement::isTextLike(QStringView fileName)
{
    const QString extension = pathExtension(fileName).toString().toLower();
    if (textLikeExtensions().contains(extension))
        return true;
    if (extension.isEmpty())
        return false;
    const QMimeDatabase database;
    // MatchExtension goes by the name alone, so the made-up file need not exist. An unknown
    // extension gives the default type, which counts as not text.
    const QMimeType type = database.mimeTypeForFile(u"file."_s + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    return type.inherits(u"text/plain"_s);
}

QString Supplement::sizeText(qint64 bytes, const QLocale& locale)
{
    static constexpr std::array units{u"B", u"KB", u"MB", u"GB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // 1234567 bytes take two steps to 1.234567 with unit 2, which gives "1.2 MB" in English. The
    // bound on `unit` keeps larger sizes in GB.
    while (unit + 1 < units.size() && value >= 1000) {
        value /= 1000;
        ++unit;
    }
    const int fractionDigits = unit > 0 && value < 100 ? 1 : 0;
    const QString number = icu::formatDecimal(value, locale, 0, fractionDigits, false);
    return number + u' ' + QStringView(units[unit]).toString();
}

QString Supplement::fileExtension() const
{
    return pathExtension(fileName).toString();
}

QString Supplement::exportFileName(int number) const
{
    QStringList parts{u"S"_s + QString::number(number)};
    QString piece;
    // Goes by code points, so a letter that takes two QChars is tested and copied whole.
    for (const char32_t scalar : unicode::scalars(title)) {
        // `parts` already holds "S" and the number, so nine parts mean eight words. Number 3,
        // title "Raw data (2 sites)" and file "x.csv" give "S3_Raw_data_2_sites.csv".
        if (parts.size() == 9)
            break;
        if (unicode::isAlphanumeric(scalar)) {
            piece += QString::fromUcs4(&scalar, 1);
        } else if (!piece.isEmpty()) {
            parts.append(std::exchange(piece, QString()));
        }
    }
    if (!piece.isEmpty() && parts.size() < 9)
        parts.append(piece);
    QString name = parts.join(u'_');
    const QStringView extension = pathExtension(fileName);
    if (!extension.isEmpty())
        name += u'.' + extension.toString();
    return name;
}

QList<Supplement> Supplement::merged(
    const QList<Supplement>& local, const QList<Supplement>& other, const Tombstones& deleted)
{
    // Maps each id to its first position in `other` and shrinks as entries are used, so what
    // remains after the first loop exists only there.
    QHash<QUuid, qsizetype> unmatched;
    for (qsizetype i = 0; i < other.size(); ++i) {
        if (!unmatched.contains(other[i].id))
            unmatched.insert(other[i].id, i);
    }

    QList<Supplement> result;
    result.reserve(local.size() + other.size());
    for (const Supplement& mine : local) {
        const auto match = unmatched.constFind(mine.id);
        if (match == unmatched.constEnd()) {
            result.append(mine);
            continue;
        }
        const Supplement& theirs = other[*match];
        unmatched.erase(match);
        // The winner takes the local entry's place, so the receiving copy's order leads.
        result.append(theirs.updatedAt > mine.updatedAt ? theirs : mine);
    }
    for (qsizetype i = 0; i < other.size(); ++i) {
        const auto match = unmatched.constFind(other[i].id);
        // Comparing the position lets just the first of several entries with one id through.
        if (match != unmatched.constEnd() && *match == i) {
            result.append(other[i]);
            unmatched.erase(match);
        }
    }

    // Runs last, on the winners, so an edit in either copy that is later than the deletion keeps
    // the entry. On equal dates the deletion wins.
    result.removeIf([&](const Supplement& supplement) {
        const auto tombstone = deleted.constFind(json::uuidString(supplement.id));
        return tombstone != deleted.constEnd() && !(supplement.updatedAt > *tombstone);
    });
    return result;
}

std::optional<Supplement> Supplement::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QUuid> id = json::toUuid(object.value(supplementIdKey));
    std::optional<QString> slug = json::toString(object.value(slugKey));
    std::optional<QString> title = json::toString(object.value(titleKey));
    std::optional<QString> caption = json::toString(object.value(captionKey));
    std::optional<QString> fileName = json::toString(object.value(fileNameKey));
    std::optional<QString> storedName = json::toString(object.value(storedNameKey));
    const std::optional<qint64> byteCount = json::toInt64(object.value(byteCountKey));
    const std::optional<Date> updatedAt = json::toDate(object.value(updatedAtKey));
    // One bad field rejects the whole record. Falling back on the struct's defaults would give it
    // a new id and the present time, and merged() would then match and date it wrongly.
    if (!id || !slug || !title || !caption || !fileName || !storedName || !byteCount || !updatedAt)
        return std::nullopt;
    return Supplement{
        .id = *id,
        .slug = std::move(*slug),
        .title = std::move(*title),
        .caption = std::move(*caption),
        .fileName = std::move(*fileName),
        .storedName = std::move(*storedName),
        .byteCount = *byteCount,
        .updatedAt = *updatedAt,
    };
}

QJsonObject Supplement::toJson() const
{
    return QJsonObject{
        {supplementIdKey, json::fromUuid(id)},
        {slugKey, slug},
        {titleKey, title},
        {captionKey, caption},
        {fileNameKey, fileName},
        {storedNameKey, storedName},
        {byteCountKey, json::fromInt64(byteCount)},
        {updatedAtKey, json::fromDate(updatedAt)},
    };
}

// `anchor` must carry the prefix: "supp-data" finds the slug "data", "data" alone does not.
std::optional<int> ordinal(const QList<Supplement>& supplements, QStringView anchor)
{
    for (qsizetype i = 0; i < supplements.size(); ++i) {
        if (supplements[i].anchor() == anchor)
            return static_cast<int>(i + 1);
    }
    return std::nullopt;
}

} // namespace lumivarka
