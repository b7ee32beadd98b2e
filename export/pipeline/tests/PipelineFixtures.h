#pragma once

// The small paper most pipeline tests start from: two abstracts, citations of
// three library entries and one unknown key, a figure, a table, a supplement,
// one Python cell and two captured values.

#include "model/PaperSettings.h"

#include <QFile>
#include <QString>

namespace lumivarka::testing {

inline QString fixtureText(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

inline Reference reference(const QString& key, const QString& author, qint64 year, const QString& title)
{
    Reference entry;
    entry.key = key;
    entry.author = author;
    entry.year = year;
    entry.title = title;
    return entry;
}

inline PaperSettings fixtureSettings()
{
    using namespace Qt::StringLiterals;
    PaperSettings settings;
    settings.titlePage.title = u"  Growth of things  "_s;
    settings.references = {
        reference(u"smith2020"_s, u"Smith, Ann"_s, 2020, u"Growth"_s),
        reference(u"doe2021"_s, u"Doe, Jane and Roe, Richard"_s, 2021, u"Shrinking"_s),
        reference(u"mueller2019"_s, u"Müller, Karl"_s, 2019, u"Wachstum"_s),
    };
    settings.computeCache.values.insert(u"python\nrate"_s, u"12.5"_s);
    settings.computeCache.values.insert(u"r\nn"_s, u"40"_s);
    Supplement data;
    data.slug = u"data"_s;
    data.title = u"Raw data"_s;
    data.fileName = u"data.csv"_s;
    data.storedName = u"data.csv"_s;
    data.byteCount = 1500;
    settings.supplements = {data};
    return settings;
}

} // namespace lumivarka::testing

namespace lumivarka::testing {

inline MetadataField field(const QString& label, const QString& value)
{
    MetadataField entry;
    entry.label = label;
    entry.value = value;
    return entry;
}

} // namespace lumivarka::testing
