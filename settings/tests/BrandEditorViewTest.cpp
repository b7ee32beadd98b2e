/*
 * Drives the brand editor, alone or inside its page, against a real store in a test folder and
 * compares the result with the brand file on disk. Edits go into the session's draft first and
 * reach the file after a pause, or at once when the editor is left or closed. The tests therefore
 * look at three places: the widgets, the draft and the file. They also cover a draft that can't be
 * saved, logo files, export, deletion and a brand whose file is missing.
 */
#include "settings/BrandEditorView.h"

#include "settings/BrandDesigns.h"
#include "settings/BrandHero.h"
#include "settings/BrandLogos.h"
#include "settings/BrandPalette.h"
#include "settings/BrandTypography.h"
#include "settings/BrandsSettingsPage.h"
#include "settings/SettingsPane.h"
#include "settings/tests/BrandsTestFixture.h"
#include "testing/Waiting.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

class BrandEditorViewTest : public testing::BrandsTestFixture {
protected:
    // Parses the file afresh, so the result doesn't depend on what an open editor holds in memory.
    // It is empty when the file doesn't parse as a brand.
    std::optional<BrandDraft> draftOnDisk(const QUuid& id)
    {
        const auto draft = BrandDraft::fromYaml(QString::fromUtf8(readFile(brandFile(id))));
        return draft ? std::optional(*draft) : std::nullopt;
    }
    // Swatch ids differ between reads of the same file, so an id must be looked up by name in the
    // very draft the editor loaded. A name that isn't there gives a null id.
    static QUuid swatchNamed(const BrandDraft& draft, const QString& name)
    {
        for (const BrandDraft::Swatch& swatch : draft.palette) {
            if (swatch.name == name)
                return swatch.id;
        }
        return {};
    }
};

// Makes one colour edit and one font edit, closes the page's editor, then checks that the file
// holds both edits and still has its own comments.
TEST_F(BrandEditorViewTest, RoundTripsAColourAndAFontKeepingTheFileComments)
{
    const BrandLibraryEntry lab = importLab();
    const QByteArray before = readFile(brandFile(lab.id));
    BrandsSettingsPage page(store());
    page.open(lab.id);
    BrandEditorView* editor = page.editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->session().draft());
    EXPECT_EQ(editor->hero()->nameField()->text(), u"Harbour Lab"_s);

    // A copy, not a reference: it must keep the state from before the edits, because the expected
    // result is built from it further down.
    const BrandDraft loaded = *editor->session().draft();
    editor->colours()->select(swatchNamed(loaded, u"sand"_s));
    // The colour comes with the id of the swatch it is meant for. The bytes 0x12, 0x34 and 0x56
    // show up as #123456.
    editor->colours()->applyPanelColor(QColor(0x12, 0x34, 0x56), swatchNamed(loaded, u"sand"_s));
    EXPECT_EQ(editor->colours()->hexLabel()->text(), u"#123456"_s);
    editor->typography()->setHeadingFamily(u"DejaVu Sans"_s);
    EXPECT_EQ(editor->typography()->headingMenu()->text(), u"DejaVu Sans"_s);
    EXPECT_TRUE(editor->isSavePending());
    EXPECT_EQ(readFile(brandFile(lab.id)), before) << "nothing is written before the pause";

    // Closing doesn't wait for the pause: the pending edits are written before the editor goes, so
    // the file can be read straight away.
    EXPECT_TRUE(page.closeEditor());
    EXPECT_EQ(page.editor(), nullptr);
    const QString after = QString::fromUtf8(readFile(brandFile(lab.id)));
    EXPECT_TRUE(after.contains(u"# The lab's house style; keep this note when the app edits the file."_s))
        << after.toStdString();
    EXPECT_TRUE(after.contains(u"name: Harbour Lab   # as the list shows it"_s)) << after.toStdString();

    const std::optional<BrandDraft> reread = draftOnDisk(lab.id);
    ASSERT_TRUE(reread);
    // Starts from the loaded draft and changes just the two edited values, so a field that the
    // save altered by accident shows up as a difference.
    BrandDraft expected = loaded;
    expected.headingFamily = u"DejaVu Sans"_s;
    for (BrandDraft::Swatch& swatch : expected.palette) {
        if (swatch.name == u"sand")
            swatch.hex = u"#123456"_s;
    }
    // Swatch ids are made afresh on every read; everything else must match.
    ASSERT_EQ(reread->palette.size(), expected.palette.size());
    // The size assertion above ends the test on a mismatch, which keeps the index within both
    // palettes.
    for (qsizetype i = 0; i < expected.palette.size(); ++i) {
        EXPECT_EQ(reread->palette[i].name, expected.palette[i].name);
        EXPECT_EQ(reread->palette[i].hex, expected.palette[i].hex);
    }
    EXPECT_EQ(reread->primarySwatch()->name, u"ocean"_s);
    EXPECT_EQ(reread->headingFamily, expected.headingFamily);
    EXPECT_EQ(reread->bodyFamily, expected.bodyFamily);
    EXPECT_EQ(reread->logo, expected.logo);
    EXPECT_EQ(reread->name, expected.name);
    // The library entry must follow the file: a save that changes the content also changes the
    // digest stored for the brand.
    EXPECT_NE(store().library().entry(lab.id)->digest, lab.digest);
    EXPECT_TRUE(QFileInfo::exists(BrandLibrary::brandFolder(store().root(), lab.id) + u"/logos/mark.png"_s));
}

// Leaves the editor open and lets the pause run out, so here the timed save does the writing, not
// a close. Two edits from different parts of the editor must both be in the file afterwards.
TEST_F(BrandEditorViewTest, SavesOnceAfterThePause)
{
    const BrandLibraryEntry lab = importLab();
    BrandEditorView editor(store(), lab);
    editor.designs()->pdfMenu()->menu()->actions().at(3)->trigger(); // Journal
    editor.hero()->nameField()->setText(u"Harbour Lab II"_s);
    // QLineEdit emits textEdited for typing but not for setText(), so the test sends it by hand to
    // stand in for the user.
    Q_EMIT editor.hero()->nameField()->textEdited(u"Harbour Lab II"_s);
    ASSERT_TRUE(testing::spinUntil([&] { return !editor.isSavePending(); }));
    EXPECT_EQ(store().library().entry(lab.id)->name, u"Harbour Lab II"_s);
    const std::optional<BrandDraft> reread = draftOnDisk(lab.id);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->pdfStyle, PDFStyle::journal);
    EXPECT_EQ(reread->name, u"Harbour Lab II"_s);
    EXPECT_FALSE(editor.session().hasUnsavedChanges());
}

// Two swatches whose trimmed names are equal block the save. The editor must then refuse to close,
// show the reason and leave the file untouched until the name is changed.
TEST_F(BrandEditorViewTest, AnUnsavableDraftKeepsTheEditorOpenAndSaysWhy)
{
    const BrandLibraryEntry lab = importLab();
    const QByteArray before = readFile(brandFile(lab.id));
    BrandsSettingsPage page(store());
    page.open(lab.id);
    BrandEditorView* editor = page.editor();
    ASSERT_NE(editor, nullptr);
    const BrandDraft loaded = *editor->session().draft();
    editor->colours()->select(swatchNamed(loaded, u"sand"_s));
    // "ocean " trims to the other swatch's name.
    editor->colours()->nameField()->setText(u"ocean \t"_s);
    Q_EMIT editor->colours()->nameField()->textEdited(u"ocean \t"_s);

    // The back button's signal and leave() are both tried, as either could otherwise drop the
    // edits. Comparing pointers shows that the same editor stayed, not a new one.
    Q_EMIT editor->pane()->backRequested();
    EXPECT_EQ(page.editor(), editor) << "the editor stays with the edits";
    EXPECT_FALSE(page.leave());
    // The page is never shown here, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the label would show along with its editor.
    EXPECT_TRUE(editor->problemLabel()->isVisibleTo(editor));
    EXPECT_EQ(editor->problemLabel()->text(), u"Each colour needs a name of its own."_s);
    // The draft keeps the text exactly as typed, trailing space and tab included; trimming matters
    // just for the comparison of names.
    EXPECT_EQ(editor->session().draft()->palette[1].name, u"ocean \t"_s);
    EXPECT_EQ(readFile(brandFile(lab.id)), before);

    // Names that differ in case are two names.
    editor->colours()->nameField()->setText(u"Ocean"_s);
    Q_EMIT editor->colours()->nameField()->textEdited(u"Ocean"_s);
    EXPECT_TRUE(page.closeEditor());
    EXPECT_EQ(page.editor(), nullptr);
    EXPECT_EQ(draftOnDisk(lab.id)->palette[1].name, u"Ocean"_s);
}

// Follows a logo from pick to save, then exports and deletes the brand. The steps build on each
// other: the export needs the saved file, and the deletion runs with a fresh unsaved edit.
TEST_F(BrandEditorViewTest, LogosReplaceTheirFileAndDeleteLeavesNothing)
{
    const BrandLibraryEntry lab = importLab();
    const QString folder = BrandLibrary::brandFolder(store().root(), lab.id);
    BrandsSettingsPage page(store());
    page.open(lab.id);
    BrandEditorView* editor = page.editor();
    ASSERT_NE(editor, nullptr);
    // A pick is either a message saying why there is no image or the image's bytes with their
    // extension. The message goes to the problem label as it is.
    editor->logos()->applyPick(BrandLogos::Slot::light, u"x.png isn't an image Lumivarka can draw."_s);
    EXPECT_EQ(editor->problemLabel()->text(), u"x.png isn't an image Lumivarka can draw."_s);

    const QByteArray png = readFile(path(u"lab/logos/mark.png"));
    editor->logos()->applyPick(BrandLogos::Slot::dark, PickedLogo{png, u"png"_s});
    // Copied out now because the second pick gives the draft another dark logo name, and the first
    // one is needed to check that its file goes.
    const QString replaced = *editor->session().draft()->darkLogo;
    editor->logos()->applyPick(BrandLogos::Slot::dark, PickedLogo{png, u"PNG"_s});
    const std::optional<QString> dark = editor->session().draft()->darkLogo;
    ASSERT_TRUE(dark);
    // The stored name is eight hex digits plus the extension in the case it was given, here .PNG.
    EXPECT_TRUE(QRegularExpression(u"^logos/[0-9a-f]{8}\\.PNG$"_s).match(*dark).hasMatch()) << dark->toStdString();
    // A pick that works also clears the message left by the failed one.
    EXPECT_FALSE(editor->problemLabel()->isVisibleTo(editor));
    EXPECT_TRUE(editor->session().bundle()->files.contains(replaced)) << "both picks stay until the save";
    EXPECT_TRUE(editor->leave());
    EXPECT_FALSE(QFileInfo::exists(folder + u'/' + replaced)) << "a file the brand no longer names goes";
    EXPECT_TRUE(QFileInfo::exists(folder + u'/' + *dark));

    // The export holds the brand as saved.
    const QString exported = path(u"export/Harbour"_s);
    ASSERT_TRUE(QDir().mkpath(exported));
    EXPECT_TRUE(editor->exportTo(exported));
    EXPECT_EQ(readFile(exported + u"/_brand.yml"_s), readFile(brandFile(lab.id)));

    // Gives the editor something unsaved, so that a late save after the deletion would bring the
    // folder back and fail the last check.
    editor->colours()->addSwatch();
    // The page lets go of the editor at once, but the widget may live on until the event loop
    // runs. The QPointer turns null when it is really gone, so the folder is checked again after
    // its destructor.
    const QPointer<BrandEditorView> watched(editor);
    EXPECT_TRUE(editor->deleteBrand());
    EXPECT_EQ(page.editor(), nullptr);
    EXPECT_FALSE(store().library().entry(lab.id));
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_TRUE(testing::spinUntil([&] { return watched.isNull(); }));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "a deleted brand is not written again";
}

// The brand is still in the library but its file is gone, so there is no draft. Leaving must not
// be blocked by that, and deletion must work without a readable file.
TEST_F(BrandEditorViewTest, AnUnreadableFolderShowsWhyAndOffersOnlyExportAndDelete)
{
    const BrandLibraryEntry lab = importLab();
    ASSERT_TRUE(QFile::remove(brandFile(lab.id)));
    BrandEditorView editor(store(), lab);
    EXPECT_FALSE(editor.session().draft());
    EXPECT_TRUE(editor.problemLabel()->text().startsWith(u"The brand file couldn't be read: "_s))
        << editor.problemLabel()->text().toStdString();
    EXPECT_FALSE(editor.hero()->isVisibleTo(&editor));
    EXPECT_TRUE(editor.leave()) << "nothing to save";
    EXPECT_TRUE(editor.deleteBrand());
    EXPECT_FALSE(store().library().entry(lab.id));
}

} // namespace
} // namespace lumivarka
