#include "model/BrandBundle.h"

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
        path.replace(u"%2F"_s, u"/"_s);
        path.replace(u"%25"_s, u"%"_s);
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

} // namespace lumivarka
