/*
 * Supplies the tests with a paper: quartoFixture() reads a text from the fixture folder and
 * quartoSettings() builds the matching settings in memory, new on each call, so a test may change
 * its copy.
 */
#pragma once

#include "model/PaperSettings.h"

#include <QFile>
#include <QString>

namespace lumivarka::testing {

inline QString quartoFixture(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_QUARTO_FIXTURES "/") + name);
    // A file that can't be opened gives an empty string, so the failure shows up in the caller's
    // checks on the text.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The settings of the fixture paper: references, a cached formatted value,
// one supplement, a Python script among the data sources and one data file.
inline PaperSettings quartoSettings()
{
    using namespace Qt::StringLiterals;
    PaperSettings settings;
    // The outer spaces are deliberate input: the front matter is expected to hold the trimmed
    // title.
    settings.titlePage.title = u"  Growth of things  "_s;
    Reference smith;
    smith.key = u"smith2020"_s;
    smith.author = u"Smith, Ann"_s;
    smith.year = 2020;
    smith.title = u"Growth"_s;
    Reference doe;
    doe.key = u"doe2021"_s;
    doe.author = u"Doe, Jane"_s;
    doe.year = 2021;
    doe.title = u"Shrinking"_s;
    settings.references = {smith, doe};
    // The key is the language, a line feed and "rate".
    settings.computeCache.values.insert(u"python\nrate"_s, u"12.5"_s);
    Supplement data;
    data.slug = u"data"_s;
    data.title = u"Raw data"_s;
    data.fileName = u"data.csv"_s;
    data.storedName = u"data.csv"_s;
    data.byteCount = 12;
    settings.supplements = {data};
    DataSourceRef script;
    script.name = u"helpers.py"_s;
    script.languageRaw = u"python"_s;
    DataSourceRef table;
    table.name = u"plants.csv"_s;
    table.languageRaw = u"python"_s;
    settings.dataSources = {script, table};
    return settings;
}

} // namespace lumivarka::testing
