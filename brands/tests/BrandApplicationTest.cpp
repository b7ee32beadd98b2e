// Applying a brand to a paper's settings: what changes, what stays, and that
// applying the same brand again changes nothing more.

#include "brands/BrandApplication.h"
#include "brands/BrandFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// The name differs from the one inside the fixture's _brand.yml, so a test can tell which of the
// two was recorded.
const BrandEntryRef libraryBrandEntry{QUuid::fromString(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s), u"Library Name"_s};

BrandBundle bundleOf(const QByteArray& yaml, QMap<QString, QByteArray> files = {})
{
    // Replaces an entry of the same name in `files`, so `yaml` is what the bundle holds as its
    // definition.
    files.insert(u"_brand.yml"_s, yaml);
    return BrandBundle{files};
}

// For brands that must apply. A refusal is reported as a test failure, and the caller goes on with
// an empty result instead of reading a value that is not there.
BrandApplicationResult apply(const BrandBundle& bundle, const PaperSettings& settings)
{
    auto result = applyBrand(libraryBrandEntry, bundle, settings);
    EXPECT_TRUE(result) << result.error().errorDescription().toStdString();
    return result.value_or(BrandApplicationResult{});
}

MetadataField field(const QString& label, const QString& value)
{
    // The id is new on each call, so two fields with the same label and value still differ. Tests
    // that compare whole settings must therefore start from a copy of the same fields.
    return MetadataField{.id = QUuid::createUuid(), .label = label, .value = value};
}

QStringList labels(const PaperSettings& settings)
{
    QStringList result;
    for (const MetadataField& f : settings.titlePage.customFields)
        result.append(f.label);
    return result;
}

TEST(BrandApplicationTest, TheFullBrandSetsItsLookAndRecordsTheBrand)
{
    auto bundle = readBrandFolder(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/full"));
    ASSERT_TRUE(bundle);
    PaperSettings settings;
    // Accent and typeface start with values the brand has to replace; with both left unset, the
    // checks below could not show that the old ones were cleared.
    settings.accent = DesignAccent{};
    settings.typeface = EditorTypeface::serif;

    const BrandApplicationResult result = apply(*bundle, settings);
    const PaperSettings& applied = result.settings;
    EXPECT_EQ(applied.accent, std::nullopt) << "a resolved primary colour clears the named accent";
    EXPECT_EQ(applied.customAccentHex, u"#2F6FDE"_s);
    EXPECT_EQ(applied.typeface, EditorTypeface::sans) << "Frutiger Next";
    EXPECT_EQ(applied.pdfStyle, PDFStyle::journal);
    EXPECT_EQ(applied.htmlTheme, HTMLExportTheme::standard);
    EXPECT_EQ(applied.scheme, DesignScheme::automatic);
    EXPECT_EQ(applied.brand,
        (DocumentBrand{.id = libraryBrandEntry.id, .name = u"Library Name"_s, .digest = bundle->digest()}))
        << "the library's name, not the name inside _brand.yml";
    EXPECT_EQ(result.brandFiles, bundle->documentFiles(bundle->digest()));

    // Order counts: the light logo's field comes before the dark one, and the two at() calls below
    // rely on both being there, hence the ASSERT.
    ASSERT_EQ(labels(applied), (QStringList{u"Logo"_s, u"Logo (dark)"_s}));
    const QString logo = applied.titlePage.customFields.at(0).value;
    const QString dark = applied.titlePage.customFields.at(1).value;
    // The name is eight upper-case hex digits plus the extension. The digits are random, so the
    // test can match their shape but not their value.
    static const QRegularExpression mediaName(u"^media/[0-9A-F]{8}\\.(png|svg)$"_s);
    EXPECT_TRUE(mediaName.match(logo).hasMatch()) << logo.toStdString();
    EXPECT_TRUE(logo.endsWith(u".png"_s) && dark.endsWith(u".svg"_s));
    // `media` is keyed by the bare file name while the field holds a path; sliced(6) cuts the six
    // characters of "media/".
    EXPECT_EQ(result.media.value(logo.sliced(6)), bundle->files.value(u"logos/mark.png"_s));
    EXPECT_EQ(result.media.value(dark.sliced(6)), bundle->files.value(u"logos/mark-dark.svg"_s));
}

TEST(BrandApplicationTest, ABrandWithOnlyANameChangesOnlyTheBrand)
{
    PaperSettings settings;
    settings.accent = DesignAccent{};
    settings.customAccentHex = u"#123456"_s;
    settings.typeface = EditorTypeface::serif;
    settings.scheme = DesignScheme::dark;
    settings.titlePage.customFields = {field(u"Logo"_s, u"media/OLD.png"_s)};
    // The definition does not mention the font file, yet it must turn up in brandFiles below: the
    // paper gets the bundle's files, not just the referenced ones.
    const BrandBundle bundle = bundleOf("meta:\n  name: Only a name\n", {{u"fonts/x.ttf"_s, "font"}});

    const BrandApplicationResult result = apply(bundle, settings);
    // Starting from a copy of the input makes the comparison cover settings this test does not
    // name, the old logo field included.
    PaperSettings expected = settings;
    expected.brand
        = DocumentBrand{.id = libraryBrandEntry.id, .name = libraryBrandEntry.name, .digest = bundle.digest()};
    EXPECT_EQ(result.settings, expected);
    EXPECT_TRUE(result.media.isEmpty());
    // A key is the digest, "~" and the path with its slash written as %2F, which keeps files from
    // subfolders in one flat level.
    EXPECT_EQ(result.brandFiles.keys(),
        (QStringList{bundle.digest() + u"~_brand.yml"_s, bundle.digest() + u"~fonts%2Fx.ttf"_s}));
}

TEST(BrandApplicationTest, UndecidableTypefaceAndUnknownDesignsLeaveTheirSettings)
{
    PaperSettings settings;
    settings.typeface = EditorTypeface::serif;
    settings.pdfStyle = PDFStyle::book;
    // The three values are judged one by one: "Quixotic Display" suggests no typeface and "thesis"
    // is no PDF style, so those two settings stay, while the valid "paper" still takes effect.
    const BrandApplicationResult result = apply(
        bundleOf("typography:\n  base: Quixotic Display\ndefaults:\n  varkel:\n    pdf: thesis\n    html: paper\n"),
        settings);
    EXPECT_EQ(result.settings.typeface, EditorTypeface::serif);
    EXPECT_EQ(result.settings.pdfStyle, PDFStyle::book);
    EXPECT_EQ(result.settings.htmlTheme, HTMLExportTheme::paper);
}

TEST(BrandApplicationTest, LogoFields)
{
    struct Case {
        const char* name;
        QByteArray yaml;
        QList<MetadataField> before;
        QStringList labelsAfter;
        // Chooses between the two sets of checks below: a new logo with its media, or fields and
        // media left entirely alone.
        bool logoChanged;
    };
    // The contents are no real images. Whether a logo is usable depends here on its extension and
    // on having bytes at all, so "png" passes as l.PNG, while l.gif and empty.png do not.
    const QMap<QString, QByteArray> files{
        {u"l.PNG"_s, "png"},
        {u"l.gif"_s, "gif"},
        {u"d.png"_s, "dark"},
        {u"empty.png"_s, ""},
    };
    // The light logo decides. If it is unusable, nothing changes, even when the dark one is good.
    // If it is usable, the dark fields follow the brand: they are removed when the brand has no
    // usable dark logo, under the label "Logo (dunkel)" as well as "Logo (dark)".
    const Case cases[] = {
        {"logo without dark removes every dark-logo field", "logo:\n  medium: l.PNG\n",
            {field(u"Logo"_s, u"old"_s), field(u"Logo (dark)"_s, u"old-dark"_s), field(u"Sponsor"_s, u"x"_s),
                field(u"Logo (dunkel)"_s, u"alt-dark"_s)},
            {u"Logo"_s, u"Sponsor"_s}, true},
        {"a paper without a logo field gets one at the end", "logo:\n  medium: l.PNG\n", {field(u"Sponsor"_s, u"x"_s)},
            {u"Sponsor"_s, u"Logo"_s}, true},
        {"light and dark", "logo:\n  medium:\n    light: l.PNG\n    dark: d.png\n", {field(u"Logo"_s, u"old"_s)},
            {u"Logo"_s, u"Logo (dark)"_s}, true},
        {"gif logo leaves the fields and does not look at the dark one",
            "logo:\n  medium:\n    light: l.gif\n    dark: d.png\n",
            {field(u"Logo"_s, u"old"_s), field(u"Logo (dark)"_s, u"old-dark"_s)}, {u"Logo"_s, u"Logo (dark)"_s}, false},
        {"missing file", "logo:\n  medium: nowhere.png\n", {field(u"Logo (dark)"_s, u"old-dark"_s)}, {u"Logo (dark)"_s},
            false},
        {"empty file", "logo:\n  medium: empty.png\n", {}, {}, false},
        {"a ./ path is not normalised", "logo:\n  medium: ./d.png\n", {}, {}, false},
        {"unusable dark logo removes the old dark field", "logo:\n  medium:\n    light: d.png\n    dark: l.gif\n",
            {field(u"Logo (dark)"_s, u"old-dark"_s)}, {u"Logo"_s}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperSettings settings;
        settings.titlePage.customFields = c.before;
        const BrandApplicationResult result = apply(bundleOf(c.yaml, files), settings);
        EXPECT_EQ(labels(result.settings), c.labelsAfter);
        const auto logo = std::ranges::find(result.settings.titlePage.customFields, u"Logo"_s, &MetadataField::label);
        // Looked up in the input fields, because an existing logo field must be updated in place
        // and keep its id; a paper that had none has no id to compare.
        const auto logoBefore = std::ranges::find(c.before, u"Logo"_s, &MetadataField::label);
        if (c.logoChanged) {
            ASSERT_NE(logo, result.settings.titlePage.customFields.end());
            EXPECT_TRUE(logo->value.startsWith(u"media/"_s));
            EXPECT_TRUE(result.media.contains(logo->value.sliced(6)));
            if (logoBefore != c.before.end()) {
                EXPECT_EQ(logo->id, logoBefore->id) << "the field keeps its id";
            }
        } else {
            // Compares the fields themselves and not just their labels, so a changed value would
            // show as well.
            EXPECT_EQ(result.settings.titlePage.customFields, c.before);
            EXPECT_TRUE(result.media.isEmpty());
        }
    }
    // The path is looked up as written, capitals included, but the media name gets the lower-cased
    // extension.
    auto upper = brandLogoMedia(u"l.PNG"_s, files);
    ASSERT_TRUE(upper);
    EXPECT_TRUE(upper->first.endsWith(u".png"_s));
}

TEST(BrandApplicationTest, ApplyingAgainIsStable)
{
    auto bundle = readBrandFolder(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/full"));
    ASSERT_TRUE(bundle);
    PaperSettings settings;
    // A field that is no logo, to show that the logo fields go behind it and that a second run
    // does not move it.
    settings.titlePage.customFields = {field(u"Sponsor"_s, u"x"_s)};
    const BrandApplicationResult once = apply(*bundle, settings);
    // Runs on the settings the first run produced, so it finds the brand's own logo fields and
    // must overwrite them, not add another pair.
    const BrandApplicationResult twice = apply(*bundle, once.settings);

    EXPECT_EQ(twice.brandFiles, once.brandFiles);
    // The fresh names are random, so the maps order their bytes differently.
    const auto sortedBytes = [](const auto& media) {
        QList<QByteArray> bytes = media.values();
        std::sort(bytes.begin(), bytes.end());
        return bytes;
    };
    EXPECT_EQ(sortedBytes(twice.media), sortedBytes(once.media)) << "the same logo bytes, under new names";
    // Only the logo values (fresh media names) differ; ids, labels and order stay.
    PaperSettings expected = once.settings;
    // Takes over the second run's values, so the comparison after the loop is left with ids,
    // labels, order and the other settings.
    for (qsizetype i = 0; i < expected.titlePage.customFields.size(); ++i)
        expected.titlePage.customFields[i].value = twice.settings.titlePage.customFields.at(i).value;
    EXPECT_EQ(twice.settings, expected);
    EXPECT_EQ(labels(twice.settings), (QStringList{u"Sponsor"_s, u"Logo"_s, u"Logo (dark)"_s}));
}

TEST(BrandApplicationTest, ABrandThatDoesNotReadLeavesNothingApplied)
{
    // A list is valid YAML but no set of sections, so the refusal comes from the definition and
    // applyBrand() passes its kind on.
    auto result = applyBrand(libraryBrandEntry, bundleOf("- not a brand\n"), PaperSettings{});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, BrandParseError::Kind::notAMapping);
    // A bundle without _brand.yml is refused the same way as one with an empty text, not with a
    // kind of its own.
    auto empty = applyBrand(libraryBrandEntry, BrandBundle{}, PaperSettings{});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind, BrandParseError::Kind::notAMapping);
}

} // namespace
} // namespace lumivarka
