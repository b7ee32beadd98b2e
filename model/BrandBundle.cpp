/*
 * Converts a brand's files between their folder paths and the flat keys a paper stores, and
 * computes the digest that names their content. documentFiles escapes paths through flatKey;
 * fromDocumentFiles reverses this for one digest and filters the decoded paths with
 * isContainedPath. The two escapings must stay exact mirrors of each other, or stored files would
 * come back under other paths.
 */
#include "model/BrandBundle.h"

#include <QCryptographicHash>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString brandDefinitionFile = u"_brand.yml"_s;

// Paths come from a received paper: one that climbs out of the folder it is
// written into, or that NUL would cut short, is refused.
bool isContainedPath(QStringView path)
{
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(QChar(u'\0')))
        return false;
    for (const QStringView component : path.tokenize(u'/')) {
        // Compared by whole component: "fonts/../x" is refused, while "a..b" is an ordinary name.
        if (component == u"..")
            return false;
    }
    return true;
}

} // namespace

std::optional<BrandBundle> BrandBundle::fromDocumentFiles(
    const QMap<QString, QByteArray>& documentFiles, QStringView digest)
{
    const QString prefix = digest.toString() + u'~';
    BrandBundle bundle;
    for (auto it = documentFiles.cbegin(); it != documentFiles.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        QString path = it.key().sliced(prefix.size());
        // "%2F" must be decoded before "%25". A file named "a%2Fb" is stored as "a%252Fb"; the
        // first step leaves that alone and the second restores the name, whereas the other order
        // would end in "a/b".
        path.replace(u"%2F"_s, u"/"_s);
        path.replace(u"%25"_s, u"%"_s);
        // Checked after decoding, since "..%2Fx" shows its ".." component only once the slash is
        // back.
        if (!isContainedPath(path))
            continue;
        bundle.files.insert(path, it.value());
    }
    if (!bundle.files.contains(brandDefinitionFile))
        return std::nullopt;
    return bundle;
}

QString BrandBundle::yamlText() const
{
    return QString::fromUtf8(files.value(brandDefinitionFile));
}

QString BrandBundle::digest() const
{
    // UTF-8 byte order is code-point order; QString's own order (UTF-16 code
    // units) differs for characters beyond the BMP.
    std::vector<std::pair<QByteArray, QString>> ordered;
    ordered.reserve(static_cast<std::size_t>(files.size()));
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        ordered.emplace_back(it.key().normalized(QString::NormalizationForm_C).toUtf8(), it.key());
    std::ranges::sort(ordered, {}, &std::pair<QByteArray, QString>::first);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto& [composed, path] : ordered) {
        // The composed form serves for sorting alone; the path is hashed as it is stored in the
        // map.
        hash.addData(path.toUtf8());
        hash.addData(files.value(path));
    }
    // Six bytes give the 12 lower-case digits that isDigest expects, so the two must change
    // together.
    return QString::fromLatin1(hash.result().left(6).toHex());
}

bool BrandBundle::isDigest(QStringView text)
{
    return text.size() == 12
        && std::ranges::all_of(text, [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

std::pair<QString, QByteArray> BrandBundle::flatKey(const QString& path, const QByteArray& bytes, QStringView prefix)
{
    QString escaped = path;
    // "%" is escaped first. Done second, it would also hit the "%" just written for a slash, and
    // "a/b" would become "a%252Fb".
    escaped.replace(u"%"_s, u"%25"_s);
    escaped.replace(u"/"_s, u"%2F"_s);
    return {prefix.toString() + u'~' + escaped, bytes};
}

QMap<QString, QByteArray> BrandBundle::documentFiles(QStringView digest) const
{
    QMap<QString, QByteArray> flat;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        auto [key, bytes] = flatKey(it.key(), it.value(), digest);
        flat.insert(key, bytes);
    }
    return flat;
}

bool BrandBundle::isSafeRelativePath(QStringView path)
{
    return isContainedPath(path) && !path.startsWith(u'~') && !path.contains(u"://");
}

} // namespace lumivarka
