/*
 * Checks the colours of a design: reading hexadecimal text, deriving the strong and tint colours
 * from an accent, the built-in accents, the stored enum names and the preprint switches. Text is
 * read into an ink with channels from 0 to 1, and accentVariants turns such text and a light or
 * dark choice into a palette of three colours. Fixed rows pin single palettes, then a Python
 * script computes palettes separately for a sweep of greys.
 */
#include "model/DesignAccent.h"
#include "model/AccentColors.h"
#include "model/DesignScheme.h"
#include "model/PreprintOptions.h"
#include "model/PrintInk.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <string>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

struct Palette {
    const char* accent;
    const char* strong;
    const char* tint;
};

void expectPalette(const std::optional<AccentColors>& actual, const Palette& expected)
{
    // A fatal failure here returns from this helper alone; the calling test goes on with its next
    // row.
    ASSERT_TRUE(actual.has_value());
    EXPECT_EQ(utf8(actual->accent), expected.accent);
    EXPECT_EQ(utf8(actual->strong), expected.strong);
    EXPECT_EQ(utf8(actual->tint), expected.tint);
}

} // namespace

TEST(PrintInkTest, ReadsColourTexts)
{
    struct Bytes {
        int red;
        int green;
        int blue;
    };
    struct Row {
        const char* name;
        QString text;
        std::optional<Bytes> expected;
    };
    // A single plus counts as one of the six characters and adds nothing to the value, so +12345
    // is read as 0x012345, giving 01 23 45, and +1234 is too short. Surrounding white space, even
    // a line separator, is trimmed and one leading hash removed; what remains must be exactly six
    // characters.
    const Row rows[] = {
        {"hash and upper-case digits", u"#2A5C8A"_s, Bytes{0x2A, 0x5C, 0x8A}},
        {"without hash", u"2A5C8A"_s, Bytes{0x2A, 0x5C, 0x8A}},
        {"space before, lower case, newline after", u" #1a2b3c\n"_s, Bytes{0x1A, 0x2B, 0x3C}},
        {"tab and line separator around", u"\t#FFFFFF\u2028"_s, Bytes{0xFF, 0xFF, 0xFF}},
        {"black", u"#000000"_s, Bytes{0, 0, 0}},
        {"plus sign counts among the six", u"+12345"_s, Bytes{0x01, 0x23, 0x45}},
        {"plus sign after the hash", u"#+ABCDE"_s, Bytes{0x0A, 0xBC, 0xDE}},
        {"minus sign", u"-12345"_s, std::nullopt},
        {"minus zero", u"#-00000"_s, std::nullopt},
        {"plus sign alone before four digits", u"+1234"_s, std::nullopt},
        {"two signs", u"++1234"_s, std::nullopt},
        {"three digits", u"#abc"_s, std::nullopt},
        {"five digits", u"#12345"_s, std::nullopt},
        {"seven digits", u"#1234567"_s, std::nullopt},
        {"non-hexadecimal digit", u"#12345G"_s, std::nullopt},
        {"hexadecimal prefix", u"0x1234"_s, std::nullopt},
        {"second hash", u"##12345"_s, std::nullopt},
        {"blank inside", u"#12 456"_s, std::nullopt},
        {"fullwidth digits", u"#１２３４５６"_s, std::nullopt},
        {"empty", QString(), std::nullopt},
        {"hash only", u"#"_s, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<PrintInk> ink = PrintInk::fromHex(row.text);
        // Presence is compared first, as a fatal check, so that the channels below are read only
        // when both sides have them.
        ASSERT_EQ(ink.has_value(), row.expected.has_value());
        if (!ink)
            continue;
        EXPECT_DOUBLE_EQ(ink->red, row.expected->red / 255.0);
        EXPECT_DOUBLE_EQ(ink->green, row.expected->green / 255.0);
        EXPECT_DOUBLE_EQ(ink->blue, row.expected->blue / 255.0);
    }
}

// Expected texts computed separately with tests/fixtures/accent_variants.py.
TEST(AccentColorsTest, DerivesPalettesOfChosenColours)
{
    struct Row {
        const char* name;
        QString hex;
        bool dark;
        Palette expected;
    };
    // The light strong colour darkens: 0x80 is 128, times 0.82 is 104.96, which rounds to 105 or
    // 0x69. The dark one moves towards white: 30 + (255 - 30) * 0.18 is 70.5, which rounds up to
    // 71 or 0x47, as in the last row. In the dark tint the three channels differ even for a grey,
    // as black gives 20, 22 and 25.
    const Row rows[] = {
        {"black, light: strong stays black, tint grey 224", u"#000000"_s, false, {"#000000", "#000000", "#E0E0E0"}},
        {"white, dark: strong stays white, tint 51 53 55", u"#FFFFFF"_s, true, {"#FFFFFF", "#FFFFFF", "#333537"}},
        {"black, dark", u"#000000"_s, true, {"#000000", "#2E2E2E", "#141619"}},
        {"white, light", u"#FFFFFF"_s, false, {"#FFFFFF", "#D1D1D1", "#FFFFFF"}},
        {"mid grey, light", u"#808080"_s, false, {"#808080", "#696969", "#F0F0F0"}},
        {"mid grey, dark", u"#808080"_s, true, {"#808080", "#979797", "#242528"}},
        {"red, dark", u"#FF0000"_s, true, {"#FF0000", "#FF2E2E", "#331619"}},
        {"lower-case text with blanks gives upper-case digits", u" #1a2b3c\n"_s, false,
            {"#1A2B3C", "#152331", "#E4E6E8"}},
        // 25 * 0.8200000000000001 lands exactly on 20.5: the factor's last bit
        // and rounding halves away from zero both decide this channel.
        {"light strong channel on a half", u"#191919"_s, false, {"#191919", "#151515", "#E3E3E3"}},
        {"dark strong channel on a half", u"#1E1E1E"_s, true, {"#1E1E1E", "#474747", "#181A1C"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectPalette(accentVariants(row.hex, row.dark), row.expected);
    }

    // Text that is no colour gives no palette rather than a default one.
    EXPECT_FALSE(accentVariants(u"#12345"_s, false).has_value());
    EXPECT_FALSE(accentVariants(u"#12345G"_s, true).has_value());
}

// Each channel is derived on its own, and a grey puts the same value into all
// three (the dark tint's per-channel page colour included), so the 256 greys in
// both designs cover every value each channel formula can see.
TEST(AccentColorsTest, AgreesWithReferenceArithmeticOnEveryChannelValue)
{
    QByteArray input;
    // The cases stay in step with the lines of input, so line i of the answer belongs to case i.
    QList<std::pair<QString, bool>> cases;
    for (int value = 0; value < 256; ++value) {
        const QString rgb = QString::asprintf("%02X%02X%02X", value, value, value);
        for (const bool dark : {false, true}) {
            cases.append({rgb, dark});
            input += rgb.toLatin1() + (dark ? " 1\n" : " 0\n");
        }
    }

    QProcess python;
    python.start(
        QString::fromUtf8(LUMIVARKA_PYTHON3), {QString::fromUtf8(LUMIVARKA_TEST_FIXTURES) + u"/accent_variants.py"_s});
    ASSERT_TRUE(python.waitForStarted());
    python.write(input);
    // Closing the channel after the write gives the script its end of input; without it a script
    // that reads to the end would wait until the timeout of 30 seconds.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    // trimmed removes the last line feed, which split would turn into an extra empty line and so
    // upset the count of 512.
    const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const auto& [rgb, dark] = cases[i];
        SCOPED_TRACE(utf8(rgb) + (dark ? " dark" : " light"));
        const std::optional<AccentColors> colors = accentVariants(rgb, dark);
        ASSERT_TRUE(colors.has_value());
        // The script answers with accent, strong and tint in one line, parted by single spaces.
        EXPECT_EQ(utf8(colors->accent + u' ' + colors->strong + u' ' + colors->tint), lines[i].toStdString());
    }
}

TEST(DesignAccentTest, PalettesOfEveryAccent)
{
    struct Row {
        DesignAccent accent;
        Palette light;
        Palette dark;
    };
    // The dark palettes start from their own accent and not from the light one. Navy in light has
    // 0x2A, 42, as its red channel; 42 * 0.82 is 34.44, rounded to 34 or 0x22 in the strong
    // colour.
    const Row rows[] = {
        {DesignAccent::graphite, {"#3A3F45", "#303439", "#E7E8E9"}, {"#B7BCC3", "#C4C8CE", "#2A2D30"}},
        {DesignAccent::navy, {"#2A5C8A", "#224B71", "#E5EBF1"}, {"#7FB2E5", "#96C0EA", "#232B34"}},
        {DesignAccent::teal, {"#0F6E74", "#0C5A5F", "#E2EEEE"}, {"#5FB3B8", "#7CC1C5", "#202B2F"}},
        {DesignAccent::amber, {"#B4762A", "#946122", "#F6EFE5"}, {"#E0A458", "#E6B476", "#2F2A23"}},
        {DesignAccent::plum, {"#6B3FA0", "#583483", "#EDE8F4"}, {"#B08BE0", "#BEA0E6", "#292734"}},
        {DesignAccent::forest, {"#2E6B3F", "#265834", "#E6EDE8"}, {"#7FBF8F", "#96CBA3", "#232D2A"}},
    };
    // An accent added to the enum without a row here fails the test instead of going unchecked.
    ASSERT_EQ(std::size(rows), allCases<DesignAccent>().size());
    for (const Row& row : rows) {
        SCOPED_TRACE(utf8(rawValue(row.accent)));
        EXPECT_EQ(utf8(lightHex(row.accent)), row.light.accent);
        EXPECT_EQ(utf8(darkHex(row.accent)), row.dark.accent);
        expectPalette(colors(row.accent), row.light);
        expectPalette(darkColors(row.accent), row.dark);
    }
}

TEST(DesignAccentTest, RawValues)
{
    const std::array accents{DesignAccent::graphite, DesignAccent::navy, DesignAccent::teal, DesignAccent::amber,
        DesignAccent::plum, DesignAccent::forest};
    EXPECT_EQ(allCases<DesignAccent>(), accents);
    EXPECT_EQ(enumFromRawValue<DesignAccent>(u"teal"), DesignAccent::teal);

    const std::array schemes{DesignScheme::light, DesignScheme::dark, DesignScheme::automatic};
    EXPECT_EQ(allCases<DesignScheme>(), schemes);
    // auto is a C++ keyword and cannot name an enumerator, so here the name and the stored text
    // differ.
    EXPECT_EQ(rawValue(DesignScheme::automatic), u"auto"_s);
    EXPECT_EQ(enumFromJson<DesignScheme>(QJsonValue(u"auto"_s)), DesignScheme::automatic);

    struct Row {
        const char* name;
        QString text;
    };
    // Matching is exact, with neither case folding nor trimming. Each text is tried on both enums.
    const Row rejected[] = {
        {"capitalised", u"Navy"_s},
        {"upper case", u"AUTO"_s},
        {"the enumerator's name rather than its raw value", u"automatic"_s},
        {"trailing blank", u"dark "_s},
        {"empty", QString()},
    };
    for (const Row& row : rejected) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(enumFromRawValue<DesignAccent>(row.text).has_value());
        EXPECT_FALSE(enumFromRawValue<DesignScheme>(row.text).has_value());
    }
}

TEST(PreprintOptionsTest, ReadsOnlyObjectsWithAllThreeBooleans)
{
    const PreprintOptions all{.showsLineNumbers = true, .showsNotice = true, .showsStamp = true};
    const PreprintOptions noticeOnly{.showsLineNumbers = false, .showsNotice = true, .showsStamp = false};

    struct Row {
        const char* name;
        QByteArray json;
        std::optional<PreprintOptions> expected;
    };
    // JSON numbers and texts are not converted to booleans, and one bad member fails the whole
    // record, with no defaults filled in.
    const Row rows[] = {
        {"all true", R"({"showsLineNumbers": true, "showsNotice": true, "showsStamp": true})", all},
        {"mixed", R"({"showsLineNumbers": false, "showsNotice": true, "showsStamp": false})", noticeOnly},
        {"unknown key ignored", R"({"showsLineNumbers": false, "showsNotice": true, "showsStamp": false, "x": 1})",
            noticeOnly},
        {"missing key", R"({"showsLineNumbers": true, "showsNotice": true})", std::nullopt},
        {"number for boolean", R"({"showsLineNumbers": 1, "showsNotice": true, "showsStamp": true})", std::nullopt},
        {"text for boolean", R"({"showsLineNumbers": true, "showsNotice": "true", "showsStamp": true})", std::nullopt},
        {"null for boolean", R"({"showsLineNumbers": true, "showsNotice": true, "showsStamp": null})", std::nullopt},
        {"empty object", "{}", std::nullopt},
        {"array", "[true, true, true]", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QJsonDocument document = QJsonDocument::fromJson(row.json);
        // Broken JSON would give a null document, which becomes an empty array below, and a row
        // that expects no options would pass for the wrong reason.
        ASSERT_FALSE(document.isNull());
        const QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        EXPECT_EQ(PreprintOptions::fromJson(value), row.expected);
    }
    EXPECT_FALSE(PreprintOptions::fromJson(QJsonValue(true)).has_value());
    EXPECT_FALSE(PreprintOptions::fromJson(QJsonValue()).has_value());

    for (const PreprintOptions& options : {all, noticeOnly, PreprintOptions{}}) {
        const QJsonObject object = options.toJson();
        // QJsonObject sorts its keys, so the list is alphabetical; a false switch is written as
        // well as a true one, because reading refuses a missing key.
        EXPECT_EQ(object.keys(), (QStringList{u"showsLineNumbers"_s, u"showsNotice"_s, u"showsStamp"_s}));
        EXPECT_EQ(PreprintOptions::fromJson(object), options);
    }
}
