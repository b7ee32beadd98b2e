// Reading `_brand.yml` texts: a fixture that uses every key, then tables of
// the lenient readings and of the four refusals.

#include "brands/BrandDefinition.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>

#include <functional>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using Colors = QList<BrandDefinition::NamedColor>;

QString fixtureText(const QString& relative)
{
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/") + relative);
    // A fixture that cannot be opened gives an empty text. fromYaml() refuses that as notAMapping,
    // so read() reports it and the test does not pass by accident.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// For texts that must be accepted. The failure text is built only when the expectation fails, so
// error() is not called on a good result; an empty definition is returned then, and the caller's
// checks can still run.
BrandDefinition read(const QString& yaml)
{
    auto definition = BrandDefinition::fromYaml(yaml);
    EXPECT_TRUE(definition) << yaml.toStdString() << "\n→ " << definition.error().errorDescription().toStdString();
    return definition.value_or(BrandDefinition{});
}

TEST(BrandDefinitionTest, ReadsEveryFieldOfAFullBrand)
{
    const BrandDefinition definition = read(fixtureText(u"full/_brand.yml"_s));
    EXPECT_EQ(definition.name, u"Nordlicht Research Lab"_s);
    EXPECT_EQ(definition.accentHex, u"#2F6FDE"_s);
    // Primary and secondary come before the palette's own names, and the values are written as "#"
    // with six upper-case digits.
    EXPECT_EQ(definition.colors,
        (Colors{
            {u"primary"_s, u"#2F6FDE"_s},
            {u"secondary"_s, u"#DD3333"_s},
            {u"sand"_s, u"#E4C590"_s},
            {u"coral"_s, u"#FF7F50"_s},
        }));
    EXPECT_EQ(definition.baseFamily, u"Frutiger Next"_s);
    EXPECT_EQ(definition.headingFamily, u"Tiempos Headline"_s);
    // Font sources keep their files whatever the source is: the google entry still lists
    // ignored/Inter.ttf, although referencedFiles below leaves it out.
    EXPECT_EQ(definition.fontSources,
        (QList<BrandDefinition::FontSource>{
            {u"Frutiger Next"_s, u"file"_s, {u"fonts/FrutigerNext-Regular.otf"_s, u"fonts/FrutigerNext-Bold.otf"_s}},
            {u"Tiempos Headline"_s, u"file"_s, {u"fonts/Tiempos.ttf"_s}},
            {u"Inter"_s, u"google"_s, {u"ignored/Inter.ttf"_s}},
            {u"Helvetica"_s, u"system"_s, {}},
        }));
    EXPECT_EQ(definition.logoPath, u"logos/mark.png"_s);
    EXPECT_EQ(definition.darkLogoPath, u"logos/mark-dark.svg"_s);
    EXPECT_EQ(definition.pdfStyle, PDFStyle::journal);
    EXPECT_EQ(definition.htmlTheme, HTMLExportTheme::standard);
    EXPECT_EQ(definition.scheme, DesignScheme::automatic);
    // Font files come first, then logos. Repeats are kept, so both mark files appear twice.
    // NoFamily.ttf is listed although no font source above names it: a font entry can be dropped
    // as a source and still need its file.
    EXPECT_EQ(definition.referencedFiles,
        (QStringList{u"fonts/FrutigerNext-Regular.otf"_s, u"fonts/FrutigerNext-Bold.otf"_s, u"fonts/Tiempos.ttf"_s,
            u"fonts/NoFamily.ttf"_s, u"logos/mark.png"_s, u"logos/mark-dark.svg"_s, u"logos/small.png"_s,
            u"logos/mark.png"_s, u"logos/mark-dark.svg"_s}));
}

TEST(BrandDefinitionTest, ColourValuesReadLeniently)
{
    struct Case {
        const char* name;
        QString yaml;
        // None means that the text is accepted but gives no accent; a refused text would already
        // fail inside read().
        std::optional<QString> accent;
    };
    // Two rules explain most rows. A colour must be YAML text, so plain 123456 and 333e33 are lost
    // as numbers while '123456' in quotes works, and three digits are doubled: '#abc' becomes
    // #AABBCC. A word is looked up in the palette, at most seven times: a, b, c, d, e, f, g
    // reaches '#123', and one more step through h gives nothing.
    const Case cases[] = {
        {"quoted lower case", u"color:\n  primary: \"#2f6fde\"\n"_s, u"#2F6FDE"_s},
        {"quoted three digits", u"color:\n  primary: '#abc'\n"_s, u"#AABBCC"_s},
        {"plain without #", u"color:\n  primary: 2F6FDE\n"_s, u"#2F6FDE"_s},
        {"plain digits are a number", u"color:\n  primary: 123456\n"_s, std::nullopt},
        {"quoted digits are text", u"color:\n  primary: '123456'\n"_s, u"#123456"_s},
        {"plain # starts a comment", u"color:\n  primary: #2f6fde\n"_s, std::nullopt},
        {"digits with an exponent are a number", u"color:\n  primary: 333e33\n"_s, std::nullopt},
        {"four digits", u"color:\n  primary: '#abcd'\n"_s, std::nullopt},
        {"padded", u"color:\n  primary: '  #2f6fde\n'\n"_s, u"#2F6FDE"_s},
        {"non-ASCII digit", u"color:\n  primary: '#12345\u0661'\n"_s, std::nullopt},
        {"palette name", u"color:\n  primary: blue\n  palette:\n    blue: '#00f'\n"_s, u"#0000FF"_s},
        {"names only the palette, not secondary", u"color:\n  primary: secondary\n  secondary: '#fff'\n"_s,
            std::nullopt},
        {"palette names are case-sensitive", u"color:\n  primary: Blue\n  palette:\n    blue: '#00f'\n"_s,
            std::nullopt},
        {"cycle", u"color:\n  primary: a\n  palette:\n    a: b\n    b: a\n"_s, std::nullopt},
        {"seven look-ups",
            u"color:\n  primary: a\n  palette:\n    a: b\n    b: c\n    c: d\n    d: e\n    e: f\n    f: g\n"
            u"    g: '#123'\n"_s,
            u"#112233"_s},
        {"eight look-ups",
            u"color:\n  primary: a\n  palette:\n    a: b\n    b: c\n    c: d\n    d: e\n    e: f\n    f: g\n"
            u"    g: h\n    h: '#123'\n"_s,
            std::nullopt},
        {"colour section not a mapping", u"color: '#123'\n"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.yaml).accentHex, c.accent) << c.name;
}

TEST(BrandDefinitionTest, PaletteKeepsFileOrderAndDropsRepeatedColours)
{
    // Repeats are found after the values are brought to one form: '#111' and '#111111' are the
    // same colour, and the first name, zeta, stays.
    EXPECT_EQ(read(u"color:\n  palette:\n    zeta: '#111'\n    alpha: '#222'\n    again: '#111111'\n"_s).colors,
        (Colors{{u"zeta"_s, u"#111111"_s}, {u"alpha"_s, u"#222222"_s}}));
    // Primary resolves to blue's value and is listed first, so blue counts as the repeat and drops
    // out.
    EXPECT_EQ(read(u"color:\n  primary: blue\n  palette:\n    blue: '#2F6FDE'\n    red: '#D33'\n"_s).colors,
        (Colors{{u"primary"_s, u"#2F6FDE"_s}, {u"red"_s, u"#DD3333"_s}}));

    // A key that YAML reads as a number or a boolean empties the whole palette.
    for (const QString& key : {u"1"_s, u"on"_s, u"no"_s}) {
        const BrandDefinition definition
            = read(u"color:\n  primary: blue\n  palette:\n    blue: '#00f'\n    "_s + key + u": '#f00'\n"_s);
        EXPECT_TRUE(definition.colors.isEmpty()) << key.toStdString();
        // The accent goes too: primary names blue, and blue is lost with the rest of the palette.
        EXPECT_EQ(definition.accentHex, std::nullopt) << key.toStdString();
    }
}

TEST(BrandDefinitionTest, NamesFamiliesFontsAndDesigns)
{
    struct Case {
        const char* name;
        QString yaml;
        // Rows look at different fields, so each brings its own check in place of an expected
        // value.
        std::function<void(const BrandDefinition&)> check;
    };
    // These rows show that a value of the wrong kind costs just that value. The number 2024 is no
    // name, a mapping is no font list and a plain word is no design section, yet the text as a
    // whole is still accepted.
    const Case cases[] = {
        {"name as text", u"meta:\n  name: ' Lab '\n"_s, [](const auto& d) { EXPECT_EQ(d.name, u"Lab"_s); }},
        {"only short name", u"meta:\n  name:\n    short: L\n"_s, [](const auto& d) { EXPECT_EQ(d.name, u"L"_s); }},
        {"meta as text gives no name", u"meta: Lab\n"_s, [](const auto& d) { EXPECT_EQ(d.name, std::nullopt); }},
        {"numeric name is no text", u"meta:\n  name: 2024\n"_s, [](const auto& d) { EXPECT_EQ(d.name, std::nullopt); }},
        {"family as mapping", u"typography:\n  base:\n    family: Inter\n"_s,
            [](const auto& d) { EXPECT_EQ(d.baseFamily, u"Inter"_s); }},
        {"family as text", u"typography:\n  base: Inter\n"_s,
            [](const auto& d) { EXPECT_EQ(d.baseFamily, u"Inter"_s); }},
        {"font source File is lower-cased but not referenced",
            u"typography:\n  fonts:\n    - family: A\n      source: File\n      files: [a.ttf]\n"_s,
            [](const auto& d) {
                // The stored source is lower-cased, but a.ttf is not referenced: the spelling
                // "File" does not count as "file" when the references are collected.
                EXPECT_EQ(d.fontSources.at(0).source, u"file"_s);
                EXPECT_TRUE(d.referencedFiles.isEmpty());
            }},
        {"fonts not a list", u"typography:\n  fonts:\n    family: A\n"_s,
            [](const auto& d) { EXPECT_TRUE(d.fontSources.isEmpty()); }},
        {"files items that give no text are skipped",
            u"typography:\n  fonts:\n    - family: A\n      files: [a.ttf, 12, {path: b.ttf}, {name: c}]\n"_s,
            [](const auto& d) {
                // The number 12 and the mapping without a path are skipped one at a time; a
                // mapping with a path counts like plain text, and the order of the rest stays.
                EXPECT_EQ(d.fontSources.at(0).files, (QStringList{u"a.ttf"_s, u"b.ttf"_s}));
            }},
        {"quoted design with spaces", u"defaults:\n  varkel:\n    pdf: ' Book '\n"_s,
            [](const auto& d) { EXPECT_EQ(d.pdfStyle, PDFStyle::book); }},
        {"legacy design name", u"defaults:\n  varkel:\n    pdf: thesis\n    html: Margin\n    scheme: DARK\n"_s,
            [](const auto& d) {
                // One unknown name does not spoil its neighbours: "thesis" gives none, while
                // "Margin" and "DARK" are matched without regard to case.
                EXPECT_EQ(d.pdfStyle, std::nullopt);
                EXPECT_EQ(d.htmlTheme, HTMLExportTheme::margin);
                EXPECT_EQ(d.scheme, DesignScheme::dark);
            }},
        {"defaults.varkel not a mapping", u"defaults:\n  varkel: journal\n"_s,
            [](const auto& d) { EXPECT_EQ(d.pdfStyle, std::nullopt); }},
    };
    for (const Case& c : cases) {
        // Names the row in failures raised inside the lambda or in read(), which do not know it.
        SCOPED_TRACE(c.name);
        c.check(read(c.yaml));
    }
}

TEST(BrandDefinitionTest, LogosTakeTheFirstSizeThatResolves)
{
    struct Case {
        const char* name;
        QString yaml;
        std::optional<QString> logo;
        std::optional<QString> dark;
        // In the order expected, repeats included. It also holds files of sizes that were not
        // chosen.
        QStringList referenced;
    };
    // A size gives a logo through its text or its light and dark entries. A lone dark image moves
    // into the light place and leaves the dark one empty. Text is first taken as a name from
    // `images` and otherwise as a path; a named image is referenced twice, once for the list and
    // once for the size. {path: ...} works below light but not directly below a size.
    const Case cases[] = {
        {"lone dark image serves as the logo", u"logo:\n  medium:\n    dark: d.png\n"_s, u"d.png"_s, std::nullopt,
            {u"d.png"_s}},
        {"size names an image", u"logo:\n  images:\n    m: img/m.png\n  large: m\n"_s, u"img/m.png"_s, std::nullopt,
            {u"img/m.png"_s, u"img/m.png"_s}},
        {"unknown image name is a path", u"logo:\n  small: other.png\n"_s, u"other.png"_s, std::nullopt,
            {u"other.png"_s}},
        {"size as mapping with only path gives nothing", u"logo:\n  medium:\n    path: p.png\n"_s, std::nullopt,
            std::nullopt, {}},
        {"logo as text gives nothing", u"logo: l.png\n"_s, std::nullopt, std::nullopt, {}},
        {"medium wins over small whatever the order", u"logo:\n  small: s.png\n  medium: m.png\n"_s, u"m.png"_s,
            std::nullopt, {u"s.png"_s, u"m.png"_s}},
        {"a size that resolves nothing falls through", u"logo:\n  medium:\n    light: 12\n  small: s.png\n"_s,
            u"s.png"_s, std::nullopt, {u"s.png"_s}},
        {"light and dark", u"logo:\n  large:\n    light: {path: l.png}\n    dark: d.png\n"_s, u"l.png"_s, u"d.png"_s,
            {u"l.png"_s, u"d.png"_s}},
    };
    for (const Case& c : cases) {
        const BrandDefinition definition = read(c.yaml);
        EXPECT_EQ(definition.logoPath, c.logo) << c.name;
        EXPECT_EQ(definition.darkLogoPath, c.dark) << c.name;
        EXPECT_EQ(definition.referencedFiles, c.referenced) << c.name;
    }
}

TEST(BrandDefinitionTest, RefusesOnlyTheFourConditions)
{
    using Kind = BrandParseError::Kind;
    // "a: " takes three bytes, so the filler of the limit minus 3 lands exactly on the limit, and
    // one more x goes over it.
    const QString exactlyLimit = u"a: "_s + QString(BrandDefinition::maximumTextBytes - 3, u'x');
    struct Case {
        const char* name;
        QString yaml;
        std::optional<Kind> refusal;
    };
    // The rows also fix the order of the checks. Size comes before syntax: the oversized text with
    // an open quote is tooLarge. The alias check looks at the raw text and needs both shapes, so
    // '&D' with '*y' is refused even inside quotes, while '&D' alone passes and a lone *nowhere is
    // left to fail as invalid YAML. Size is counted in UTF-8 bytes: half the limit in two-byte
    // letters, plus "a: ", is too much.
    const Case cases[] = {
        {"exactly the limit", exactlyLimit, std::nullopt},
        {"one byte over", exactlyLimit + u"x"_s, Kind::tooLarge},
        {"over the limit and invalid", u"\"open "_s + QString(BrandDefinition::maximumTextBytes, u'x'), Kind::tooLarge},
        {"multi-byte characters count as bytes", u"a: "_s + QString(BrandDefinition::maximumTextBytes / 2, u'\u00e9'),
            Kind::tooLarge},
        {"anchor and alias", u"a: &c '#fff'\nb: *c\n"_s, Kind::usesAliases},
        {"anchor-shaped word in a quoted title only", u"meta:\n  name: 'R &D Lab'\n"_s, std::nullopt},
        {"both shapes inside quotes", u"a: 'R &D'\nb: 'x *y'\n"_s, Kind::usesAliases},
        {"alias without anchor", u"a: *nowhere\n"_s, Kind::invalidYAML},
        {"empty text", u""_s, Kind::notAMapping},
        {"list root", u"- a\n- b\n"_s, Kind::notAMapping},
        {"scalar root", u"just text\n"_s, Kind::notAMapping},
        {"numeric root key", u"1: a\nb: c\n"_s, Kind::notAMapping},
        {"unclosed quote", u"meta:\n  name: \"Lab\n"_s, Kind::invalidYAML},
        {"repeated key", u"meta: a\nmeta: b\n"_s, Kind::invalidYAML},
        {"two documents", u"meta: a\n---\nmeta: b\n"_s, Kind::invalidYAML},
    };
    for (const Case& c : cases) {
        auto definition = BrandDefinition::fromYaml(c.yaml);
        // Rows without an expected refusal end here, because `*c.refusal` below needs a value.
        if (!c.refusal) {
            EXPECT_TRUE(definition) << c.name << ": " << definition.error().errorDescription().toStdString();
            continue;
        }
        // Has to be an ASSERT: error() may not be called on a result that holds a definition.
        ASSERT_FALSE(definition) << c.name;
        EXPECT_EQ(definition.error().kind, *c.refusal) << c.name;
    }
}

TEST(BrandDefinitionTest, ErrorTextsAreTheUsersWords)
{
    // These three texts depend on the kind alone, so an error built by hand is enough.
    EXPECT_EQ(BrandParseError{.kind = BrandParseError::Kind::usesAliases}.errorDescription(),
        u"The file uses YAML anchors and aliases (&name, *name). Lumivarka reads brand files without them \u2014 "
        u"write the values out."_s);
    EXPECT_EQ(BrandParseError{.kind = BrandParseError::Kind::notAMapping}.errorDescription(),
        u"The file isn't a brand.yml: its top level is not a set of sections."_s);
    EXPECT_EQ(BrandParseError{.kind = BrandParseError::Kind::tooLarge}.errorDescription(),
        u"The file is too large for a brand.yml."_s);
    // This text carries a detail found while reading, so it needs a real failure. The position is
    // that of the second "a", not the first.
    const auto invalid = BrandDefinition::fromYaml(u"a: 1\na: 2\n"_s);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().errorDescription(),
        u"The file isn't valid YAML: mapping keys must be unique: \"a\" at line 2, column 1"_s);
}

TEST(BrandDefinitionTest, TypefaceGuessPrefersTheInstalledFontThenTheName)
{
    struct Case {
        QString family;
        std::optional<EditorTypeface> typeface;
    };
    // Families judged by their names, which holds as long as they are not installed on the test
    // machine. "Sans Serif Pro" contains both words and must come out as sans; a name without a
    // known hint gives none.
    const Case byName[] = {
        {u"Frutiger Next"_s, EditorTypeface::sans},
        {u"Tiempos Text"_s, EditorTypeface::serif},
        {u"Sans Serif Pro"_s, EditorTypeface::sans},
        {u"Interstate"_s, EditorTypeface::sans},
        {u"Zapfino Extra Not Installed"_s, std::nullopt},
    };
    for (const Case& c : byName)
        EXPECT_EQ(editorTypefaceForBrandFamily(c.family), c.typeface) << c.family.toStdString();

    // An installed family is judged by its font's class, whatever its name
    // says: Liberation Mono is classed sans serif. DejaVu fonts carry no class,
    // so their names decide.
    if (QFontDatabase::families().contains(u"Liberation Mono"_s)) {
        // Written in lower case on purpose of the check: the installed family must be found
        // whatever the case.
        EXPECT_EQ(editorTypefaceFromFontTraits(u"liberation mono"_s), EditorTypeface::sans);
        EXPECT_EQ(editorTypefaceForBrandFamily(u"Liberation Mono"_s), EditorTypeface::sans);
        EXPECT_EQ(editorTypefaceFromFontTraits(u"Liberation Serif"_s), EditorTypeface::serif);
    }
    if (QFontDatabase::families().contains(u"DejaVu Serif"_s)) {
        // None here means "no verdict from the font", and the next call then falls back to the
        // word Serif in the name.
        EXPECT_EQ(editorTypefaceFromFontTraits(u"DejaVu Serif"_s), std::nullopt);
        EXPECT_EQ(editorTypefaceForBrandFamily(u"DejaVu Serif"_s), EditorTypeface::serif);
    }
    // Qt puts another font in place of an unknown family, so a missing one must give none and not
    // the class of its substitute.
    EXPECT_EQ(editorTypefaceFromFontTraits(u"No Such Family Anywhere"_s), std::nullopt);
}

} // namespace
} // namespace lumivarka
