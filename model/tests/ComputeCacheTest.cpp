/*
 * Checks the cache of computed results: looking up values, storing figures, and passing everything
 * through JSON. Values and fields share one form of key, made of the language's raw value, a line
 * feed and the exact expression. Figures go in through setOutputFigures, which drops file paths
 * and removes the key when no figure is left; writing drops the paths again. Reading is tolerant
 * map by map, so one bad entry empties its own map and leaves the others, while a single figure
 * read on its own is strict.
 */
#include "model/ComputeCache.h"
#include "testing/JsonTesting.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::parse;

namespace {

// Everything but id and files is fixed, so figure(id) equals figure(id, files) with its paths
// stripped, which is how the expected values are written below.
HostFigure figure(const QString& id, QMap<QString, QString> files = {})
{
    return HostFigure{.id = id, .files = std::move(files), .widthMM = 120.5, .heightMM = 80, .alt = u"Scatter"_s};
}

} // namespace

TEST(ComputeCacheTest, LookupsUseLanguageAndTheExactExpression)
{
    ComputeCache cache;
    cache.values.insert(u"python\nx"_s, u"42"_s);
    cache.values.insert(u"r\nmean(x)"_s, u"3.5"_s);
    cache.fields.insert(u"r\nmean(x)"_s, {{.name = u"estimate"_s, .value = u"3.5"_s}});
    // The blanks around a survive in the key, since a trimmed expression would let two different
    // texts share one entry.
    EXPECT_EQ(ComputeCache::valueKey(ComputeLanguage::latex, u" a "), u"latex\n a "_s);

    struct Row {
        const char* name;
        ComputeLanguage language;
        QString expression;
        std::optional<QString> value;
        std::optional<QList<ComputeValueField>> fields;
    };
    // A miss and a hit without fields differ: python x yields 42 with no field list, while r x
    // yields neither, as r holds only mean(x).
    const Row rows[] = {
        {"value without fields", ComputeLanguage::python, u"x"_s, u"42"_s, std::nullopt},
        {"same expression in another language", ComputeLanguage::r, u"x"_s, std::nullopt, std::nullopt},
        {"trailing blank is part of the expression", ComputeLanguage::python, u"x "_s, std::nullopt, std::nullopt},
        {"value with fields", ComputeLanguage::r, u"mean(x)"_s, u"3.5"_s,
            QList<ComputeValueField>{{.name = u"estimate"_s, .value = u"3.5"_s}}},
        {"LaTeX key", ComputeLanguage::latex, u"x"_s, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cache.cachedValue(row.language, row.expression), row.value);
        EXPECT_EQ(cache.cachedFields(row.language, row.expression), row.fields);
    }
}

TEST(ComputeCacheTest, SetOutputFiguresDropsFilePathsAndEmptyLists)
{
    struct Row {
        const char* name;
        QList<std::optional<HostFigure>> figures;
        std::optional<QList<std::optional<HostFigure>>> stored;
    };
    const QMap<QString, QString> files{{u"pdf"_s, u"/tmp/run/fig1.pdf"_s}, {u"png"_s, u"/tmp/run/fig1.png"_s}};
    // A list counts as empty when it holds no figure at all; as soon as one is present the gaps
    // stay, so f2 keeps index 1.
    const Row rows[] = {
        {"empty list removes the key", {}, std::nullopt},
        {"only empty positions remove the key", {std::nullopt, std::nullopt}, std::nullopt},
        {"present figure loses its files", {figure(u"f1"_s, files)}, QList<std::optional<HostFigure>>{figure(u"f1"_s)}},
        {"empty positions stay in place", {std::nullopt, figure(u"f2"_s, files), std::nullopt},
            QList<std::optional<HostFigure>>{std::nullopt, figure(u"f2"_s), std::nullopt}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComputeCache cache;
        // The old entry proves that a call replaces or removes what was there, and the entry under
        // other that a different key is not touched.
        cache.outputFigures.insert(u"abc"_s, {figure(u"old"_s)});
        cache.outputFigures.insert(u"other"_s, {figure(u"kept"_s)});
        cache.setOutputFigures(row.figures, u"abc"_s);
        if (row.stored)
            EXPECT_EQ(cache.outputFigures.value(u"abc"_s), *row.stored);
        else
            EXPECT_FALSE(cache.outputFigures.contains(u"abc"_s));
        EXPECT_EQ(cache.outputFigures.value(u"other"_s), QList<std::optional<HostFigure>>{figure(u"kept"_s)});
    }
}

TEST(ComputeCacheTest, EachMapFallsBackAsAWhole)
{
    const auto valuesOnly = [] {
        ComputeCache cache;
        cache.values.insert(u"python\nx"_s, u"1"_s);
        return cache;
    }();
    struct Row {
        const char* name;
        const char* json;
        ComputeCache expected;
    };
    // In these raw strings \n reaches the JSON parser as an escape and becomes the line feed of
    // the key. In the third row python x is well formed but is lost with python y, because the map
    // is taken whole or not at all.
    const Row rows[] = {
        {"empty object", "{}", {}},
        {"null maps", R"({"values": null, "fields": null, "outputFigures": null})", {}},
        {"one non-text value fails the values map", R"({"values": {"python\nx": "1", "python\ny": 2}})", {}},
        {"a field lacking value fails the fields map",
            R"({"values": {"python\nx": "1"}, "fields": {"python\nx": [{"name": "a", "value": "1"}, {"name": "b"}]}})",
            valuesOnly},
        {"bad Base64 fails the images map", R"({"values": {"python\nx": "1"}, "outputImages": {"k": ["@@@@"]}})",
            valuesOnly},
        {"a malformed figure fails the figures map",
            R"({"values": {"python\nx": "1"}, "outputFigures": {"k": [{"id": "f", "files": {}, "width_mm": 1}]}})",
            valuesOnly},
        {"hash maps that are no objects",
            R"({"values": {"python\nx": "1"}, "sourceHashes": [], "dependencyHashes": 3})", valuesOnly},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ComputeCache::fromJson(parse(row.json)), row.expected);
    }
    EXPECT_EQ(ComputeCache::fromJson(QJsonValue(u"cache"_s)), std::nullopt);
    EXPECT_EQ(ComputeValueField::fromJson(parse(R"({"name": "a"})")), std::nullopt);
    EXPECT_EQ(ComputeValueField::fromJson(parse(R"({"value": "a"})")), std::nullopt);
    EXPECT_EQ(ComputeValueField::fromJson(parse(R"({"name": "a", "value": 1})")), std::nullopt);
}

TEST(ComputeCacheTest, FiguresReadWithoutFilesAndNullPositions)
{
    const auto cache = ComputeCache::fromJson(parse(R"({"outputFigures": {"9f3a#2": [null,
        {"id": "f", "files": {"pdf": "/tmp/f.pdf"}, "alt": "A plot", "width_mm": 100, "height_mm": 62.5}]}})"));
    ASSERT_TRUE(cache.has_value());
    // The record's pdf path is gone after reading, and the null stays as an empty position, so the
    // figure is still at index 1.
    const QList<std::optional<HostFigure>> expected{
        std::nullopt, HostFigure{.id = u"f"_s, .widthMM = 100, .heightMM = 62.5, .alt = u"A plot"_s}};
    EXPECT_EQ(cache->outputFigures.value(u"9f3a#2"_s), expected);
}

TEST(ComputeCacheTest, WritesAllSixMapsAndReadsBackEqual)
{
    // QJsonObject returns its keys sorted, so this list is alphabetical. An empty cache still
    // writes every map.
    EXPECT_EQ(ComputeCache().toJson().keys(),
        (QStringList{u"dependencyHashes"_s, u"fields"_s, u"outputFigures"_s, u"outputImages"_s, u"sourceHashes"_s,
            u"values"_s}));

    ComputeCache cache;
    cache.values = {{u"python\ndf.shape"_s, u"(3, 2)"_s}, {u"r\nnrow(d)"_s, u"3"_s}};
    cache.fields
        = {{u"python\ndf.shape"_s, {{.name = u"rows"_s, .value = u"3"_s}, {.name = u"columns"_s, .value = u"2"_s}}}};
    cache.sourceHashes = {{u"cell-1"_s, u"cbf29ce484222325"_s}};
    cache.dependencyHashes = {{u"cell-1"_s, u"ac21707b7181e01"_s}};
    // The explicit length of 10 keeps the zero byte and the 0xFF after it, which a plain C string
    // would cut off. The empty array checks that an image without bytes keeps its place.
    cache.outputImages = {{u"ac21707b7181e01"_s, {QByteArray("\x89PNG\r\n\x1a\n\0\xff", 10), QByteArray()}}};
    cache.outputFigures = {{u"ac21707b7181e01"_s, {figure(u"f1"_s), std::nullopt}}};

    const QJsonObject written = cache.toJson();
    const QJsonArray figures = written.value(u"outputFigures"_s).toObject().value(u"ac21707b7181e01"_s).toArray();
    ASSERT_EQ(figures.size(), 2);
    EXPECT_TRUE(figures[1].isNull());
    // An empty object is written rather than no member, because HostFigure::fromJson refuses a
    // record without files.
    EXPECT_EQ(figures[0].toObject().value(u"files"_s), QJsonObject());

    // Going through bytes, not just the object in memory, also covers the text form of the numbers
    // and the escaping of line feeds in the keys.
    const auto parsed = json::parseObject(json::toIndentedBytes(written));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(ComputeCache::fromJson(*parsed), cache);

    // A figure that slipped into the map with paths is still written without them.
    ComputeCache withPaths;
    // Inserting directly goes round setOutputFigures, which would have dropped the path, so the
    // writer alone must do it.
    withPaths.outputFigures.insert(u"k"_s, {figure(u"f"_s, {{u"svg"_s, u"/tmp/f.svg"_s}})});
    EXPECT_EQ(
        withPaths.toJson().value(u"outputFigures"_s).toObject().value(u"k"_s).toArray()[0].toObject().value(u"files"_s),
        QJsonObject());
}

TEST(HostFigureTest, ReadingRequiresAllButTheAlternativeText)
{
    struct Row {
        const char* name;
        const char* json;
        std::optional<HostFigure> expected;
    };
    const HostFigure full{
        .id = u"f"_s, .files = {{u"png"_s, u"/w/f.png"_s}}, .widthMM = 90, .heightMM = 45.5, .alt = u"Bars"_s};
    // A missing and a null alt both read as empty text, but one of the wrong type fails the
    // figure.
    HostFigure noAlt = full;
    noAlt.alt.clear();
    const Row rows[] = {
        {"all members",
            R"({"id": "f", "files": {"png": "/w/f.png"}, "alt": "Bars", "width_mm": 90, "height_mm": 45.5})", full},
        {"alt missing", R"({"id": "f", "files": {"png": "/w/f.png"}, "width_mm": 90, "height_mm": 45.5})", noAlt},
        {"alt null", R"({"id": "f", "files": {"png": "/w/f.png"}, "alt": null, "width_mm": 90, "height_mm": 45.5})",
            noAlt},
        {"alt mistyped", R"({"id": "f", "files": {}, "alt": 3, "width_mm": 90, "height_mm": 45.5})", std::nullopt},
        {"id missing", R"({"files": {}, "width_mm": 90, "height_mm": 45.5})", std::nullopt},
        {"files missing", R"({"id": "f", "width_mm": 90, "height_mm": 45.5})", std::nullopt},
        {"a file path that is no text", R"({"id": "f", "files": {"png": 1}, "width_mm": 90, "height_mm": 45.5})",
            std::nullopt},
        {"width as text", R"({"id": "f", "files": {}, "width_mm": "90", "height_mm": 45.5})", std::nullopt},
        {"height missing", R"({"id": "f", "files": {}, "width_mm": 90})", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HostFigure::fromJson(parse(row.json)), row.expected);
    }
    // On its own a figure keeps its files through JSON; the stripping belongs to ComputeCache.
    EXPECT_EQ(HostFigure::fromJson(full.toJson()), full);
    EXPECT_EQ(full.toJson().keys(), (QStringList{u"alt"_s, u"files"_s, u"height_mm"_s, u"id"_s, u"width_mm"_s}));
}
