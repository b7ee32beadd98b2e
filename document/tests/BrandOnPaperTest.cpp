/*
 * Applies and removes brands on a paper and compares its look, brand files, media and undo stack
 * with what is expected. A BrandLook is taken from the settings, altered and given to the paper,
 * which changes itself through an undo command and announces the new settings to its editors. The
 * remaining tests cover how logo fields in the title page are replaced or removed, and how the
 * files of the current brand are picked by digest.
 */
#include "document/PaperContent.h"

#include <gtest/gtest.h>

#include <QUndoStack>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

MetadataField field(const QString& label, const QString& value)
{
    MetadataField result;
    result.label = label;
    result.value = value;
    return result;
}

DocumentBrand brand(const QString& digest)
{
    return DocumentBrand{.id = QUuid::createUuid(), .name = u"House Style"_s, .digest = digest};
}

// The settings a brand would give: another accent, typeface, designs, logo and the brand.
BrandLook brandedLook(const PaperSettings& from, const QString& digest)
{
    // Starting from the given settings keeps whatever part of the look is not set below as it was,
    // so a comparison shows only the brand's changes.
    BrandLook look = BrandLook::fromSettings(from);
    look.accent = DesignAccent::teal;
    look.customAccentHex = u"#112233"_s;
    look.typeface = EditorTypeface::serif;
    look.logo = field(u"Logo"_s, u"media/brand-logo.png"_s);
    look.logoDark = std::nullopt;
    look.pdfStyle = PDFStyle::journal;
    look.htmlTheme = HTMLExportTheme::feature;
    look.scheme = DesignScheme::dark;
    look.brand = brand(digest);
    return look;
}

// The looks a paper announces to its editors.
struct RenderLookRecorder {
    explicit RenderLookRecorder(PaperContent& paper)
    {
        // The context object is the recorder's own member, so the connection ends with the
        // recorder and the lambda cannot run on a destroyed one.
        QObject::connect(&paper, &PaperContent::lookApplied, &context,
            [this](const PaperSettings& settings) { looks.append(settings); });
    }
    QObject context;
    QList<PaperSettings> looks;
};

} // namespace

TEST(BrandLookTest, LogoFieldsAreWrittenByKind)
{
    TitlePage page;
    page.customFields = {field(u"Logo"_s, u"first"_s), field(u"Subtitle"_s, u"sub"_s), field(u"Logo"_s, u"second"_s)};
    const MetadataField replacement = field(u"Logo"_s, u"new"_s);

    TitlePage replaced = page;
    // Two fields are labelled "Logo": the first takes the new value in its place, and the second
    // stays.
    setCustomField(replaced, replacement, MetadataKind::logo);
    EXPECT_EQ(replaced.customFields, (QList<MetadataField>{replacement, page.customFields[1], page.customFields[2]}));

    TitlePage removed = page;
    // Without a replacement, both logo fields go and only the subtitle is left.
    setCustomField(removed, std::nullopt, MetadataKind::logo);
    EXPECT_EQ(removed.customFields, QList<MetadataField>{page.customFields[1]});

    TitlePage appended = page;
    const MetadataField dark = field(u"Dark logo"_s, u"dark"_s);
    // If this label were not of the dark kind, the append below would test something else, so the
    // test stops here.
    ASSERT_EQ(metadataKindFromLabel(dark.label), MetadataKind::logoDark);
    setCustomField(appended, dark, MetadataKind::logoDark);
    EXPECT_EQ(appended.customFields.last(), dark);
    EXPECT_EQ(appended.customFields.size(), 4);

    PaperSettings settings;
    settings.titlePage = page;
    const BrandLook look = BrandLook::fromSettings(settings);
    // Of several logo fields the first is the one a look carries.
    EXPECT_EQ(look.logo, page.customFields[0]);
    EXPECT_EQ(look.logoDark, std::nullopt);
}

TEST(BrandOnPaperTest, ApplyingABrandWritesTheLookFilesAndNewMedia)
{
    PaperSettings settings;
    settings.titlePage.customFields = {field(u"Logo"_s, u"old one"_s), field(u"Logo"_s, u"old two"_s)};
    // The paper already has an image named like one the brand brings, and files of an earlier
    // brand.
    PaperContent paper(u"text"_s, settings, {{u"brand-logo.png"_s, "mine"}}, {}, {{u"old~_brand.yml"_s, "old"}});
    RenderLookRecorder recorder(paper);
    QUndoStack undo;

    const BrandLook look = brandedLook(settings, u"0123456789ab"_s);
    const FileMap brandFiles{{u"0123456789ab~_brand.yml"_s, "color: {}"}};
    paper.applyBrandLook(look, brandFiles, {{u"brand-logo.png"_s, "theirs"}, {u"brand-logo-dark.png"_s, "dark"}}, &undo,
        u"Apply Brand"_s);

    EXPECT_EQ(BrandLook::fromSettings(paper.settings()), look);
    EXPECT_EQ(
        paper.settings().titlePage.customFields, (QList<MetadataField>{*look.logo, settings.titlePage.customFields[1]}))
        << "the first logo is replaced, the second kept";
    // Brand files are exchanged as a whole: the earlier brand's entry is gone.
    EXPECT_EQ(paper.brandFiles(), brandFiles);
    // Under a name already taken the paper's own bytes win, so "mine" stays; only the dark logo is
    // added.
    EXPECT_EQ(paper.media(), (FileMap{{u"brand-logo.png"_s, "mine"}, {u"brand-logo-dark.png"_s, "dark"}}));
    ASSERT_EQ(recorder.looks.size(), 1);
    // The announced settings keep the paper's id and equal what the paper now holds.
    EXPECT_EQ(recorder.looks[0].id, settings.id);
    EXPECT_EQ(recorder.looks[0], paper.settings());
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), u"Apply Brand"_s);

    // Once more: announced and stacked again, but the settings note no change.
    int notes = 0;
    QObject::connect(&paper, &PaperContent::settingsChanged, [&] { ++notes; });
    paper.applyBrandLook(look, brandFiles, {}, &undo, u"Apply Brand"_s);
    // The settings are equal to those already there, so settingsChanged stays silent, while the
    // editors are told and the stack grows from 1 to 2.
    EXPECT_EQ(notes, 0);
    EXPECT_EQ(recorder.looks.size(), 2);
    EXPECT_EQ(undo.count(), 2);
}

TEST(BrandOnPaperTest, UndoPutsTheLookBackAndRedoAppliesItAgain)
{
    PaperSettings settings;
    settings.accent = DesignAccent::plum;
    settings.titlePage.customFields = {field(u"Logo"_s, u"before"_s)};
    const FileMap oldFiles{{u"aaaaaaaaaaaa~_brand.yml"_s, "old"}};
    PaperContent paper(u"text"_s, settings, {}, {}, oldFiles);
    QUndoStack undo;
    RenderLookRecorder recorder(paper);

    const BrandLook before = BrandLook::fromSettings(settings);
    // The look changes the accent from plum to teal and the logo from "before" to the brand's, so
    // undo has several fields to put back.
    const BrandLook look = brandedLook(settings, u"bbbbbbbbbbbb"_s);
    const FileMap newFiles{{u"bbbbbbbbbbbb~_brand.yml"_s, "new"}};
    paper.applyBrandLook(look, newFiles, {{u"logo.png"_s, "png"}}, &undo, u"Apply Brand"_s);

    undo.undo();
    EXPECT_EQ(BrandLook::fromSettings(paper.settings()), before);
    // The custom fields are compared directly too, since a look carries only the logos among them.
    EXPECT_EQ(paper.settings().titlePage.customFields, settings.titlePage.customFields);
    EXPECT_EQ(paper.brandFiles(), oldFiles);
    EXPECT_EQ(paper.media(), (FileMap{{u"logo.png"_s, "png"}})) << "media the brand added stay";

    undo.redo();
    EXPECT_EQ(BrandLook::fromSettings(paper.settings()), look);
    // Redo brings back the files together with the look, so the digest in the settings and the
    // files' prefix match again.
    EXPECT_EQ(paper.brandFiles(), newFiles);
    EXPECT_EQ(recorder.looks.size(), 3) << "apply, undo and redo each redraw the editors";
}

TEST(BrandOnPaperTest, RemovingTheBrandKeepsTheRestOfTheLook)
{
    QUndoStack undo;

    PaperContent unbranded(u"text"_s, PaperSettings(), {}, {}, {});
    RenderLookRecorder recorder(unbranded);
    // Without a brand there is nothing to remove: no command is stacked and no look announced.
    unbranded.removeBrand(&undo);
    EXPECT_EQ(undo.count(), 0);
    EXPECT_TRUE(recorder.looks.isEmpty());

    PaperSettings settings;
    const BrandLook look = brandedLook(settings, u"0123456789ab"_s);
    // The look is written straight into the settings, so the stack is still empty when the removal
    // is pushed.
    look.applyTo(settings);
    PaperContent paper(u"text"_s, settings, {}, {}, {{u"0123456789ab~_brand.yml"_s, "x"}});
    paper.removeBrand(&undo);
    BrandLook expected = look;
    // Only the brand itself and its files go; accent, typeface, designs and logo stay as the brand
    // left them.
    expected.brand = std::nullopt;
    EXPECT_EQ(BrandLook::fromSettings(paper.settings()), expected);
    EXPECT_TRUE(paper.brandFiles().isEmpty());
    EXPECT_EQ(undo.undoText(), u"Remove Brand"_s);
    undo.undo();
    // Undo restores the same brand, id and digest included, not just some brand.
    EXPECT_EQ(paper.settings().brand, look.brand);
}

TEST(BrandOnPaperTest, TheCurrentBrandFilesFollowTheSettings)
{
    PaperSettings settings;
    // Stored names are the digest, "~" and the path, with a slash in the path written as %2F.
    // Files of two brands lie side by side here.
    PaperContent paper(u"text"_s, settings, {}, {},
        {{u"0123456789ab~_brand.yml"_s, "name: x"}, {u"0123456789ab~fonts%2FA.ttf"_s, "font"},
            {u"ffffffffffff~_brand.yml"_s, "other"}});
    EXPECT_EQ(paper.currentBrandFiles(), std::nullopt) << "no brand in the settings";

    settings.brand = brand(u"0123456789ab"_s);
    paper.setSettings(settings);
    const auto bundle = paper.currentBrandFiles();
    ASSERT_TRUE(bundle.has_value());
    // The prefix is removed and %2F decoded, so "0123456789ab~fonts%2FA.ttf" becomes
    // "fonts/A.ttf"; the file under ffffffffffff is left out.
    EXPECT_EQ(bundle->files, (QMap<QString, QByteArray>{{u"_brand.yml"_s, "name: x"}, {u"fonts/A.ttf"_s, "font"}}));

    settings.brand = brand(u"999999999999"_s);
    paper.setSettings(settings);
    // A digest without files gives no bundle at all, not an empty one and not another brand's
    // files.
    EXPECT_EQ(paper.currentBrandFiles(), std::nullopt) << "none of that brand's files";
}
