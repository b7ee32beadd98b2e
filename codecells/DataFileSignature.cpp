/*
 * Judges a file's change by size and modification time alone, without opening it, and maps a
 * stored source's text to a key, a language and a yes or no on its name.
 */
#include "codecells/DataFileSignature.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace lumivarka {

std::optional<DataFileSignature> dataFileSignature(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    const QDateTime modified = info.fileTime(QFileDevice::FileModificationTime);
    if (!modified.isValid())
        return std::nullopt;
    return DataFileSignature{info.size(), modified};
}

QString dataSourceKey(const QString& languageRaw, const QString& name)
{
    // The separator keeps pairs apart: joined without it, "r" with "ab" and "ra" with "b" would
    // both give "rab".
    return languageRaw + u'\n' + name;
}

ComputeLanguage dataSourceLanguage(const DataSourceRef& source)
{
    if (source.languageRaw == u"r"_s)
        return ComputeLanguage::r;
    if (source.languageRaw == u"latex"_s)
        return ComputeLanguage::latex;
    return ComputeLanguage::python;
}

bool isDataSourceName(const QString& name)
{
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return false;
    return std::ranges::none_of(
        name, [](QChar c) { return c == u'/' || c == u'\\' || c.category() == QChar::Other_Control; });
}

} // namespace lumivarka
