// The brand draft: reading it from `_brand.yml` and writing an edited draft
// back into the file it came from.

#include "brands/BrandDraft.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// Gives an empty string when the file can't be opened, so a missing fixture shows up in the
// caller's checks and not here. The folder macro has to be a string literal, since it is joined to
// "/draft/" at compile time.
QString fixture(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/draft/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Uses EXPECT because a gtest ASSERT can't be used in a function that returns a value. When
// parsing fails the test is marked failed and goes on with a default draft, so later checks in the
// caller may fail as a consequence of this one.
BrandDraft draftOf(const QString& text)
{
    std::expected<BrandDraft, BrandParseError> draft = BrandDraft::fromYaml(text);
    EXPECT_TRUE(draft.has_value()) << text.toStdString();
    return draft.value_or(BrandDraft{});
}

// Does the whole round from text to draft to text. The edit works on a copy, because `yaml` takes
// both the untouched draft and the text it was read from, and what gets rewritten depends on how
// the two drafts differ. A refused write fails the test and gives an empty string.
QString written(const QString& text, const std::function<void(BrandDraft&)>& edit)
{
    const BrandDraft loaded = draftOf(text);
    BrandDraft working = loaded;
    edit(working);
    std::expected<QString, BrandWriteError> result = working.yaml(text, loaded);
    EXPECT_TRUE(result.has_value()) << (result ? std::string() : result.error().errorDescription().toStdString());
    return result.value_or(QString());
}

// Keeps the order of the palette, so comparing the result with a list also checks the order of the
// entries.
QStringList swatchNames(const BrandDraft& draft)
{
    QStringList names;
    for (const BrandDraft::Swatch& swatch : draft.palette)
        names.append(swatch.name);
    return names;
}

QStringList swatchHexes(const BrandDraft& draft)
{
    QStringList hexes;
    for (const BrandDraft::Swatch& swatch : draft.palette)
        hexes.append(swatch.hex);
    return hexes;
}

// Fixes what the fixture file holds. The later tests build on these values, for example that
// `palette[0]` is blue and the primary, and that `palette[1]` is red.
TEST(BrandDraftTest, ReadsThePaletteThePrimaryAndTheOtherFields)
{
    const BrandDraft draft = draftOf(fixture(u"commented_brand.yml"_s));
    EXPECT_EQ(draft.name, u"Acme Labs"_s);
    EXPECT_EQ(swatchNames(draft), (QStringList{u"blue"_s, u"red"_s}));
    EXPECT_EQ(swatchHexes(draft), (QStringList{u"#2F6FDE"_s, u"#DD3333"_s}));
    // Straight after loading, the remembered names equal the current ones. An edit that renames a
    // swatch sets just the swatch's `name`.
    EXPECT_EQ(draft.originalNames, swatchNames(draft));
    // An ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(draft.primarySwatch());
    EXPECT_EQ(draft.primarySwatch()->name, u"blue"_s);
    EXPECT_EQ(draft.bodyFamily, u"Acme Sans"_s);
    EXPECT_EQ(draft.headingFamily, u"Acme Serif"_s);
    // The file says `medium: mark`, where `mark` is a key under `logo.images`. The draft holds the
    // path behind that key, not the key itself.
    EXPECT_EQ(draft.logo, u"logos/mark.png"_s);
    EXPECT_EQ(draft.darkLogo, std::nullopt);
    EXPECT_EQ(draft.pdfStyle, PDFStyle::journal);
}

// Each row is one small file with the swatches and the primary it must give, in file order.
TEST(BrandDraftTest, PaletteAndPrimaryRules)
{
    struct Case {
        const char* name;
        QString yaml;
        QStringList names;
        QStringList hexes;
        QString primary; // empty: none
    };
    // Colours come out as six upper-case digits: '#a1c' doubles each digit to #AA11CC, and `text:
    // ink` takes the colour of `ink`. A primary given as a colour, with no palette, becomes a
    // swatch called "primary". In the third row both entries have the same colour, so looking the
    // primary up by colour could pick `a`; it has to be found by its name, `b`. An entry that is a
    // mapping or an unknown word is dropped without failing the rest.
    const Case cases[] = {
        {"entry naming an earlier entry, lower-case digits",
            u"color:\n  palette:\n    ink: '#2f6fde'\n    text: ink\n"_s, {u"ink"_s, u"text"_s},
            {u"#2F6FDE"_s, u"#2F6FDE"_s}, {}},
        {"primary colour without a palette", u"color:\n  primary: '#a1c'\n"_s, {u"primary"_s}, {u"#AA11CC"_s},
            u"primary"_s},
        {"primary names a later entry of the same colour",
            u"color:\n  palette:\n    a: '#111111'\n    b: '#111111'\n  primary: b\n"_s, {u"a"_s, u"b"_s},
            {u"#111111"_s, u"#111111"_s}, u"b"_s},
        {"plain numbers and booleans as names are kept as written",
            u"color:\n  palette:\n    1: '#000000'\n    yes: '#FFFFFF'\n"_s, {u"1"_s, u"yes"_s},
            {u"#000000"_s, u"#FFFFFF"_s}, {}},
        {"an entry that is no colour is left out", u"color:\n  palette:\n    a: {x: 1}\n    b: nope\n    c: '#FFF'\n"_s,
            {u"c"_s}, {u"#FFFFFF"_s}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BrandDraft draft = draftOf(c.yaml);
        EXPECT_EQ(swatchNames(draft), c.names);
        EXPECT_EQ(swatchHexes(draft), c.hexes);
        // A draft without a primary is compared as an empty string, which is how the table writes
        // "none".
        EXPECT_EQ(draft.primarySwatch() ? draft.primarySwatch()->name : QString(), c.primary);
    }
}

// With accent and accent-2 taken the next free name is accent-3. The comparison respects case:
// "other" is free although "Other" exists, while "Other" itself becomes Other-2.
TEST(BrandDraftTest, UniqueSwatchNameCountsUpFromTwo)
{
    BrandDraft draft;
    for (const QString& name : {u"accent"_s, u"accent-2"_s, u"Other"_s})
        draft.palette.append({QUuid::createUuid(), name, u"#000000"_s, std::nullopt});
    EXPECT_EQ(draft.uniqueSwatchName(u"accent"_s), u"accent-3"_s);
    EXPECT_EQ(draft.uniqueSwatchName(u"other"_s), u"other"_s);
    EXPECT_EQ(draft.uniqueSwatchName(u"Other"_s), u"Other-2"_s);
}

// Each edit changes only the lines of its own key; every other byte of the
// file, comments and blank lines included, stays.
TEST(BrandDraftTest, AnEditRewritesOnlyItsOwnLines)
{
    const QString original = fixture(u"commented_brand.yml"_s);
    // Stops at once if the fixture could not be read, as each case below would otherwise fail for
    // that same reason.
    ASSERT_FALSE(original.isEmpty());
    // `before` is the piece of the fixture that the edit replaces and `after` is what must stand
    // there instead. An empty `before` means the whole file has to come back byte for byte.
    struct Case {
        const char* name;
        std::function<void(BrandDraft&)> edit;
        QString before;
        QString after;
    };
    // The name is trimmed before it is written, and the comment at the end of its line goes with
    // the rewritten line. "yes" gets quotes so that it stays a string. Adding a dark logo turns
    // the single value into a light/dark mapping, with the key `mark` replaced by its path.
    // Clearing the PDF style removes `pdf` and then the emptied `varkel`, but the `defaults` line
    // above is not part of `before` and so must stay.
    const Case cases[] = {
        {"nothing changed", [](BrandDraft&) {}, {}, {}},
        {"name", [](BrandDraft& d) { d.name = u" Acme Research\n"_s; },
            u"  name: Acme Labs   # shown in the library\n"_s, u"  name: Acme Research\n"_s},
        {"name that reads as a boolean", [](BrandDraft& d) { d.name = u"yes"_s; },
            u"  name: Acme Labs   # shown in the library\n"_s, u"  name: 'yes'\n"_s},
        {"body family keeps the weight", [](BrandDraft& d) { d.bodyFamily = u"Inter"_s; },
            u"  base:\n    family: Acme Sans\n"_s, u"  base:\n    family: Inter\n"_s},
        {"heading family written as a mapping", [](BrandDraft& d) { d.headingFamily = u"2024"_s; },
            u"  headings: Acme Serif\n"_s, u"  headings:\n    family: '2024'\n"_s},
        {"dark logo beside the light one", [](BrandDraft& d) { d.darkLogo = u"logos/dark.png"_s; },
            u"  medium: mark\n"_s, u"  medium:\n    light: logos/mark.png\n    dark: logos/dark.png\n"_s},
        {"design changed", [](BrandDraft& d) { d.pdfStyle = PDFStyle::book; }, u"    pdf: journal\n"_s,
            u"    pdf: book\n"_s},
        {"new design key goes last", [](BrandDraft& d) { d.scheme = DesignScheme::automatic; }, u"    pdf: journal\n"_s,
            u"    pdf: journal\n    scheme: auto\n"_s},
        {"a mapping left empty goes with its key", [](BrandDraft& d) { d.pdfStyle.reset(); },
            u"  varkel:\n    pdf: journal\n"_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString expected = original;
        if (!c.before.isEmpty()) {
            // `replace` changes each match, so the piece has to occur exactly once for the
            // expected text to differ in one place. It also catches a fixture that no longer
            // matches this table.
            ASSERT_EQ(expected.count(c.before), 1);
            expected.replace(c.before, c.after);
        }
        // Compared as std::string so that gtest prints a readable difference for a text of several
        // lines.
        EXPECT_EQ(written(original, c.edit).toStdString(), expected.toStdString());
    }
}

// Names that YAML 1.1 reads as something other than a string unless quoted.
const QString traps[]
    = {u"yes"_s, u"no"_s, u"on"_s, u"null"_s, u"~"_s, u"1"_s, u"2024"_s, u"1e3"_s, u"0o17"_s, u".inf"_s};

// Puts each trap into the name, palette, font and logo fields at once, then reads the result with
// both readers. A value that lost its quotes would come back as a boolean, null or number, or not
// at all.
TEST(BrandDraftTest, EveryFieldRoundTripsWithNamesYamlWouldResolve)
{
    const QString original = fixture(u"commented_brand.yml"_s);
    for (const QString& trap : traps) {
        SCOPED_TRACE(trap.toStdString());
        const QString text = written(original, [&trap](BrandDraft& d) {
            d.name = trap;
            d.palette[0].name = trap; // the primary, renamed
            // "red" is already in the fixture, so this swatch is called red-2. Its lower-case
            // colour must read back as #00AA00.
            d.palette.append({QUuid::createUuid(), d.uniqueSwatchName(u"red"_s), u"#00aa00"_s, std::nullopt});
            // For the traps 1 and 2024 this gives 1.5 and 2024.5, names that look like numbers in
            // their turn.
            d.palette.append({QUuid::createUuid(), trap + u".5"_s, u"#0000FF"_s, std::nullopt});
            d.bodyFamily = trap;
            d.headingFamily = trap;
            d.logo = trap;
            d.darkLogo = trap + u".png"_s;
            d.pdfStyle = PDFStyle::margin;
            d.htmlTheme = HTMLExportTheme::standard;
            d.scheme = DesignScheme::dark;
        });

        const BrandDraft back = draftOf(text);
        EXPECT_EQ(back.name, trap);
        // The renamed swatch keeps its place at the front, and the two new ones follow the loaded
        // ones in the order they were appended.
        EXPECT_EQ(swatchNames(back), (QStringList{trap, u"red"_s, u"red-2"_s, trap + u".5"_s}));
        EXPECT_EQ(swatchHexes(back), (QStringList{u"#2F6FDE"_s, u"#DD3333"_s, u"#00AA00"_s, u"#0000FF"_s}));
        ASSERT_TRUE(back.primarySwatch());
        // The file refers to its primary by name, so this holds only if that reference was
        // rewritten together with the palette key.
        EXPECT_EQ(back.primarySwatch()->name, trap);
        EXPECT_EQ(back.bodyFamily, trap);
        EXPECT_EQ(back.headingFamily, trap);
        EXPECT_EQ(back.logo, trap);
        EXPECT_EQ(back.darkLogo, trap + u".png"_s);
        EXPECT_EQ(back.pdfStyle, PDFStyle::margin);
        EXPECT_EQ(back.htmlTheme, HTMLExportTheme::standard);
        EXPECT_EQ(back.scheme, DesignScheme::dark);

        // The reader proper, which resolves plain scalars, sees the same.
        const std::expected<BrandDefinition, BrandParseError> definition = BrandDefinition::fromYaml(text);
        ASSERT_TRUE(definition);
        EXPECT_EQ(definition->name, trap);
        EXPECT_EQ(definition->accentHex, u"#2F6FDE"_s);
        // Two swatches from the fixture plus the two appended ones. A rename written as an extra
        // entry would make it five.
        EXPECT_EQ(definition->colors.size(), 4);
        EXPECT_EQ(definition->baseFamily, trap);
        EXPECT_EQ(definition->headingFamily, trap);
        EXPECT_EQ(definition->logoPath, trap);

        // Untouched: the comments around the file and the sections not modelled.
        EXPECT_TRUE(text.startsWith(u"# Acme house style, kept by the design team\n"_s));
        EXPECT_TRUE(text.endsWith(u"  other: {keep: true}\n# end of file\n"_s));
        EXPECT_TRUE(text.contains(u"  fonts:\n    - family: Acme Sans\n      source: file\n"
                                  u"      files: [fonts/AcmeSans.ttf]\n"_s));
        EXPECT_TRUE(text.contains(u"  link: https://acme.example\n"_s));
        EXPECT_TRUE(text.contains(u"logo:\n  images:\n    mark: logos/mark.png\n"_s));
    }
}

// Layouts around the changed keys that a careless splice would break: each
// result must read as the input with just the edited fields changed.
TEST(BrandDraftTest, OddLayoutsStillGiveTheEditedBrand)
{
    // The rows cover a flow mapping on one line, block text with a blank line inside it, a
    // directive with document markers, Windows line ends, a last line without a line break, list
    // dashes level with their key, four-space indents, and a folded value that spans two lines.
    // Where the row has no `defaults`, setting the PDF style also has to add that section, for
    // example before the closing `...`.
    const QString layouts[] = {
        u"{meta: {name: A}, color: {primary: '#123456'}}\n"_s,
        u"about: |\n  line one\n\n  line three\nmeta:\n  name: A\n"_s,
        u"meta:\n  note: |\n    text\n  name: A\nlogo:\n  medium: a.png\n"_s,
        u"%YAML 1.1\n---\nmeta:\n  name: A\n...\n"_s,
        u"meta:\r\n  name: A\r\nlogo:\r\n  medium: a.png\r\n"_s,
        u"meta:\n  name: A # the name\n# no line break at the end"_s,
        u"typography:\n  fonts:\n  - family: X\n    files: [x.ttf]\nmeta:\n  name: A"_s,
        u"meta:\n    name: A\n    short: a\ndefaults:\n    varkel: {html: paper}\n"_s,
        u"meta: {name: A}\ndefaults:\n  varkel:\n    pdf: >-\n      report\n"_s,
    };
    for (const QString& layout : layouts) {
        SCOPED_TRACE(layout.toStdString());
        const QString text = written(layout, [](BrandDraft& d) {
            d.name = u"B"_s;
            d.pdfStyle = PDFStyle::book;
        });
        // The expectation comes from parsing the untouched layout and setting the same two fields.
        // Comparing definitions instead of text leaves the writer free in its formatting but shows
        // a section that was lost or moved under the wrong key.
        std::expected<BrandDefinition, BrandParseError> expected = BrandDefinition::fromYaml(layout);
        ASSERT_TRUE(expected);
        expected->name = u"B"_s;
        expected->pdfStyle = PDFStyle::book;
        EXPECT_EQ(BrandDefinition::fromYaml(text), expected) << text.toStdString();
    }
}

TEST(BrandDraftTest, RenamingAndDeletingFollowEveryReferenceByName)
{
    // Red is referred to by `secondary` and `categorical`, grey by `tertiary`, `categorical` and
    // `alarm`. `danger` holds red's colour as a literal, and the 3 in the list is no palette name,
    // so neither may follow a change to the palette.
    const QString original = u"color:\n"
                             u"  palette:\n"
                             u"    blue: '#2F6FDE'\n"
                             u"    red: '#DD3333'\n"
                             u"    grey: '#777777'\n"
                             u"  primary: blue\n"
                             u"  secondary: red\n"
                             u"  tertiary: grey\n"
                             u"  danger: '#DD3333'\n"
                             u"defaults:\n"
                             u"  fennik:\n"
                             u"    categorical: [red, grey, 3]\n"
                             u"    colors:\n"
                             u"      alarm: grey\n"
                             u"  varkel:\n"
                             u"    pdf: report\n"_s;

    // The palette is written anew as a block, which is why its colours change from single to
    // double quotes. The references to red become 'on', in quotes because a bare on would read as
    // a boolean. `danger` keeps even its quote style.
    const QString renamed = written(original, [](BrandDraft& d) { d.palette[1].name = u"on"_s; });
    EXPECT_EQ(renamed.toStdString(),
        "color:\n"
        "  palette:\n"
        "    blue: \"#2F6FDE\"\n"
        "    'on': \"#DD3333\"\n"
        "    grey: \"#777777\"\n"
        "  primary: blue\n"
        "  secondary: 'on'\n"
        "  tertiary: grey\n"
        "  danger: '#DD3333'\n"
        "defaults:\n"
        "  fennik:\n"
        "    categorical: ['on', grey, 3]\n"
        "    colors:\n"
        "      alarm: grey\n"
        "  varkel:\n"
        "    pdf: report\n");

    // Removes grey. `tertiary` goes with it, the list shrinks to [red, 3], and `colors` disappears
    // since `alarm` was its one entry. No reference to a deleted swatch may be left behind.
    const QString deleted = written(original, [](BrandDraft& d) { d.palette.removeAt(2); });
    EXPECT_EQ(deleted.toStdString(),
        "color:\n"
        "  palette:\n"
        "    blue: \"#2F6FDE\"\n"
        "    red: \"#DD3333\"\n"
        "  primary: blue\n"
        "  secondary: red\n"
        "  danger: '#DD3333'\n"
        "defaults:\n"
        "  fennik:\n"
        "    categorical: [red, 3]\n"
        "  varkel:\n"
        "    pdf: report\n");

    // With no swatch left, `palette`, `primary`, `secondary` and `tertiary` all go, and what
    // remains is the literal colour and the 3.
    const QString emptied = written(original, [](BrandDraft& d) {
        d.palette.clear();
        // The primary is held as the id of a swatch, so it is cleared along with the palette it
        // points into.
        d.primaryID.reset();
    });
    EXPECT_EQ(emptied.toStdString(),
        "color:\n"
        "  danger: '#DD3333'\n"
        "defaults:\n"
        "  fennik:\n"
        "    categorical: [3]\n"
        "  varkel:\n"
        "    pdf: report\n");
}

TEST(BrandDraftTest, ValuesTakeTheShapeTheirStepGives)
{
    struct Case {
        const char* name;
        QString before;
        std::function<void(BrandDraft&)> edit;
        std::string after;
    };
    // A value mapping is changed inside, so `short` survives a new full name. A blank name counts
    // as no name: " \t" removes `name` and then the emptied `meta`. A plain font value turns into
    // a mapping with `family`. With no light logo, the dark path is written as a plain value and
    // not as a light/dark mapping.
    const Case cases[] = {
        {"a name mapping keeps its short form", u"meta:\n  name:\n    full: A\n    short: a\n"_s,
            [](BrandDraft& d) { d.name = u"B"_s; }, "meta:\n  name:\n    full: B\n    short: a\n"},
        {"a blank name removes the key and its emptied parents", u"meta:\n  name: A\nlogo:\n  small: s.png\n"_s,
            [](BrandDraft& d) { d.name = u" \t"_s; }, "logo:\n  small: s.png\n"},
        {"a plain family becomes a family mapping", u"typography:\n  base: Inter\n"_s,
            [](BrandDraft& d) { d.bodyFamily = u"Lora"_s; }, "typography:\n  base:\n    family: Lora\n"},
        {"a lone dark logo is written as the path", u"logo:\n  medium: a.png\n  large: l.png\n"_s,
            [](BrandDraft& d) {
                d.logo.reset();
                d.darkLogo = u"d.png"_s;
            },
            "logo:\n  medium: d.png\n  large: l.png\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.before, c.edit).toStdString(), c.after);
    }
}

// The fields are set in the order scheme, font, name, yet the file gets meta, typography,
// defaults. The order of new sections is the writer's own, and they come after the section already
// there.
TEST(BrandDraftTest, SectionsMissingFromTheFileAreAppendedInStepOrder)
{
    const QString text = written(u"logo:\n  small: s.png\n"_s, [](BrandDraft& d) {
        d.scheme = DesignScheme::light;
        d.bodyFamily = u"Lora"_s;
        d.name = u"Fresh"_s;
    });
    EXPECT_EQ(text.toStdString(),
        "logo:\n  small: s.png\nmeta:\n  name: Fresh\ntypography:\n  base:\n    family: Lora\n"
        "defaults:\n  varkel:\n    scheme: light\n");
}

// Calls `yaml` directly with two default drafts, so the name is the single difference and no other
// section may appear.
TEST(BrandDraftTest, AnEmptyFileTakesOnlyTheChangedSections)
{
    BrandDraft loaded;
    BrandDraft working;
    working.name = u"New"_s;
    const std::expected<QString, BrandWriteError> text = working.yaml(u""_s, loaded);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, u"meta:\n  name: New\n"_s);
}

TEST(BrandDraftTest, RefusesTextThatIsNotYamlAndDraftsThatWouldNotReadBack)
{
    const QString original = fixture(u"commented_brand.yml"_s);
    const BrandDraft loaded = draftOf(original);

    BrandDraft renamed = loaded;
    // The draft differs from the loaded one, so there is something to write, but the text handed
    // over has a list that is never closed.
    renamed.name = u"Other"_s;
    const auto broken = renamed.yaml(u"meta: [unclosed\n"_s, loaded);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, BrandWriteError::Kind::invalidYAML);

    BrandDraft twins = loaded;
    // `palette[0]` is already called blue, so the written mapping would hold the same key twice
    // and could not give both swatches back.
    twins.palette[1].name = u"blue"_s;
    const auto duplicate = twins.yaml(original, loaded);
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().kind, BrandWriteError::Kind::readBackDiffers);

    BrandDraft noColour = loaded;
    // "reddish" is no colour, and the reader leaves out palette entries that are not colours. Red
    // would vanish on the next load, so the write is refused and the message names the swatch.
    noColour.palette[1].hex = u"reddish"_s;
    const auto lost = noColour.yaml(original, loaded);
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().kind, BrandWriteError::Kind::readBackDiffers);
    EXPECT_TRUE(lost.error().errorDescription().contains(u"“red”"_s)) << lost.error().errorDescription().toStdString();
}

} // namespace
} // namespace lumivarka
