/*
 * Covers the supplement section of the HTML export: which files are embedded, and what is written
 * for those that are not. The settings name the supplements and a separate map holds their bytes,
 * joined by storedName. An entry without bytes is still listed, but gets no embedded data.
 */
#include "export/pipeline/SupplementSection.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::SupplementExport;

namespace {

Supplement supplement(const QString& slug, const QString& title, const QString& fileName)
{
    Supplement entry;
    entry.slug = slug;
    entry.title = title;
    entry.fileName = fileName;
    // The tests key their file maps by this joined name, as in data-table.csv.
    entry.storedName = slug + u"-"_s + fileName;
    return entry;
}

} // namespace

TEST(SupplementSectionTest, EmbeddingKeepsWithinTheLimits)
{
    PaperSettings settings;
    QMap<QString, QByteArray> files;
    // The first file is refused on its own size, since the accepted ones add up to more: 15 + 18 +
    // 5 = 38 million bytes. Taking the 19 million as well would make 52 by then; refusing it does
    // not stop the smaller file after it.
    const qint64 sizes[] = {25'000'000, 15'000'000, 18'000'000, 19'000'000, 5'000'000};
    for (int i = 0; i < 5; ++i) {
        settings.supplements.append(supplement(u"s%1"_s.arg(i), u"T"_s, u"f.bin"_s));
        files.insert(settings.supplements.last().storedName, QByteArray(sizes[i], 'x'));
    }
    EXPECT_EQ(embeddedAnchors(settings, files), (QSet<QString>{u"supp-s1"_s, u"supp-s2"_s, u"supp-s4"_s}));
}

TEST(SupplementSectionTest, SectionListsEveryEntryAndEmbedsWhatFits)
{
    PaperSettings settings;
    EXPECT_EQ(htmlSection(settings, {}), QString());

    settings.language = DocumentLanguage::german;
    // The title holds characters that must be escaped inside an attribute, and "gone" has no bytes
    // in the map below.
    settings.supplements = {
        supplement(u"data"_s, u"Raw <data> & more"_s, u"table.csv"_s), supplement(u"gone"_s, u"Missing"_s, u"x.pdf"_s)};
    const QMap<QString, QByteArray> files{{u"data-table.csv"_s, "a,b\n"}};
    const QString html = htmlSection(settings, files);
    EXPECT_TRUE(
        html.startsWith(u"\n      <h1 class=\"unnumbered\">Zusatzmaterial</h1>\n      <ul class=\"supplements\">\n"_s))
        << qPrintable(html);
    // Both entries are listed, though only one is embedded.
    EXPECT_EQ(html.count(u"<li "_s), 2);
    EXPECT_TRUE(html.contains(u"data-label=\"Supplement S1\" data-mime=\"text/csv\" data-name=\"table.csv\" "
                              u"data-supp=\"supp-data\" data-text=\"1\" data-title=\"Raw &lt;data&gt; &amp; more\">"
                              u"YSxiCg==</script>"_s))
        << qPrintable(html);
    EXPECT_FALSE(html.contains(u"data-supp=\"supp-gone\""_s));
    EXPECT_TRUE(html.contains(u"\"Herunterladen\""_s));
    EXPECT_TRUE(html.contains(u"\"Schließen\""_s));
    EXPECT_TRUE(html.endsWith(u"</script>\n"_s));

    // Without any embedded file: the list alone, no viewer.
    const QString listOnly = htmlSection(settings, {});
    EXPECT_FALSE(listOnly.contains(u"<script"_s));
    EXPECT_TRUE(listOnly.endsWith(u"\n      </ul>\n"_s));
}
