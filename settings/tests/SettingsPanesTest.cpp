/*
 * Runs the settings panes inside the real settings window and checks what they leave in the
 * app-wide stores, on disk and on screen. Edits go from a pane's controls into the shared author
 * and brand libraries, and one test follows them on into a newly made paper. Because the stores
 * are shared by the whole process, the fixture closes the window and empties them around each
 * test; a test that changes other shared state has to put it back itself. Two tests look at layout
 * or at window activation, so they need a window that is really shown.
 */
#include "brands/BrandLibraryStore.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"
#include "formkit/PaperMotion.h"
#include "formkit/ToggleRow.h"
#include "inspector/InspectorSidebar.h"
#include "panels/AuthorCardView.h"
#include "people/AuthorLibraryStore.h"
#include "people/NewPaperFactory.h"
#include "platform/PreferencesStore.h"
#include "settings/AboutSettingsView.h"
#include "settings/BrandEditorView.h"
#include "settings/BrandPalette.h"
#include "settings/BrandsSettingsPage.h"
#include "settings/DefaultBrandRow.h"
#include "settings/SettingsEmptyRow.h"
#include "settings/SettingsWindow.h"
#include "settings/WritingSettingsView.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// The same colour gives the same bytes on each call, so tests can call this again to recognise a
// logo after it has passed through a library or a paper. Red marks the library logo and blue the
// brand's.
QByteArray pngBytes(const QColor& colour)
{
    QImage image(40, 12, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The app-wide stores over the test's standard preferences, emptied before
// and after each test.
class SettingsPanesTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // The window is closed before the stores are emptied, so no pane is left showing entries that
    // vanish. Closing deletes the window later, from the event loop, and the pointer turns null
    // once that has happened.
    void TearDown() override
    {
        if (QPointer<SettingsWindow> window = SettingsWindow::openWindow()) {
            window->close();
            EXPECT_TRUE(lumivarka::testing::spinUntil([&] { return window == nullptr; }));
        }
        reset();
    }
    static void reset()
    {
        AuthorLibraryStore::shared().setLibrary(AuthorLibrary{});
        // Writes the emptied library out now, so that a delayed save does not fall into the next
        // test.
        AuthorLibraryStore::shared().flushPendingSave();
        BrandLibraryStore& brands = BrandLibraryStore::shared();
        for (const BrandLibraryEntry& entry : brands.library().brands)
            EXPECT_TRUE(brands.remove(entry.id));
        brands.setLibrary(BrandLibrary{});
        // Removing the key, rather than storing true, brings back the default that the writing
        // test starts from, where length counts are on.
        PreferencesStore::standard().remove(QString::fromUtf16(InspectorSidebar::showsLengthCountsKey));
    }
    // Writes a brand whose primary colour refers to the palette by name: "teal" stands for
    // #0F8A8A, which is the accent a paper with this brand must get. The logo path in the file is
    // relative to the brand folder. Both files are closed on return, so an import sees their full
    // contents.
    QString writeBrand(const QByteArray& logo)
    {
        EXPECT_TRUE(QDir().mkpath(m_dir.filePath(u"brand/logos"_s)));
        QFile yaml(m_dir.filePath(u"brand/_brand.yml"_s));
        EXPECT_TRUE(yaml.open(QIODevice::WriteOnly));
        yaml.write("# Harbour house style\nmeta:\n  name: Harbour\ncolor:\n  palette:\n    teal: \"#0F8A8A\"\n"
                   "    sand: \"#E4C590\"\n  primary: teal\nlogo:\n  medium:\n    light: logos/mark.png\n");
        QFile image(m_dir.filePath(u"brand/logos/mark.png"_s));
        EXPECT_TRUE(image.open(QIODevice::WriteOnly));
        image.write(logo);
        return yaml.fileName();
    }
    // Counts only labels that would show if the given widget were shown. Labels in hidden parts
    // are left out, so a missing name really means that the user does not see it.
    static QStringList texts(QWidget* within)
    {
        QStringList found;
        for (QLabel* label : within->findChildren<QLabel*>()) {
            if (label->isVisibleTo(within))
                found.append(label->text());
        }
        return found;
    }

    QTemporaryDir m_dir;
};

// One long pass on purpose of order: the card, the logo and the brand are set one after another,
// and the paper made at the end must carry all three.
TEST_F(SettingsPanesTest, WritingPaneSetsWhatNewPapersStartWith)
{
    SettingsWindow* window = SettingsWindow::open();
    // A new window starts on the writing area, so its pane can be cast without choosing an area
    // first.
    auto* writing = qobject_cast<WritingSettingsView*>(window->pane());
    ASSERT_NE(writing, nullptr);
    EXPECT_EQ(writing->defaultBrandRow(), nullptr) << "no brands, no brand row";

    // Length counts: the preference every view reads.
    EXPECT_TRUE(writing->lengthCountsRow()->isOn());
    writing->lengthCountsRow()->toggle()->click();
    EXPECT_EQ(PreferencesStore::standard().boolValue(u"lumivarka.showsLengthCounts"_s), false);

    // Reduce motion: the choice every animating view follows.
    const bool reducedBefore = MotionPreference::shared().chosenReduceMotion();
    EXPECT_EQ(writing->reduceMotionRow()->isOn(), reducedBefore);
    writing->reduceMotionRow()->toggle()->click();
    EXPECT_EQ(MotionPreference::shared().chosenReduceMotion(), !reducedBefore);
    // Only tells something when motion was not reduced before: the click has then turned the
    // choice on, and the resulting motion must follow. If it was reduced before, the click turned
    // it off and the right-hand side makes the check pass, since motion may still be reduced for
    // another reason.
    EXPECT_TRUE(MotionPreference::shared().motion().reduceMotion || reducedBefore);
    // This preference is shared and the fixture's reset does not touch it, so the earlier choice
    // is put back here.
    MotionPreference::shared().setReduceMotion(reducedBefore);

    // Me, typed in the card.
    auto* add = writing->findChild<QPushButton*>(u"addYourself"_s);
    ASSERT_NE(add, nullptr);
    add->click();
    ASSERT_NE(writing->openCardView(), nullptr);
    QLineEdit* name = writing->openCardView()->nameField();
    QTest::keyClicks(name, u"Ada Lovelace"_s);
    // The name is in the library while the card is still open, so typing alone is enough to store
    // it. Return, further down, only closes the card.
    EXPECT_EQ(AuthorLibraryStore::shared().library().me()->name, u"Ada Lovelace"_s);
    EXPECT_EQ(writing->openCardView()->nameField(), name) << "typing keeps the card";
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(writing->openCardView(), nullptr);
    EXPECT_TRUE(texts(writing).contains(u"Ada Lovelace"_s));

    // The logo: a failed pick keeps the one there, a good one replaces it.
    writing->applyLogoPick(PickedLogo{pngBytes(Qt::red), u"png"_s});
    // applyLogoPick takes either a picked image or a message saying why there is none. The message
    // is shown, while the red logo and its remove button stay.
    writing->applyLogoPick(u"notes.txt isn't an image Lumivarka can draw."_s);
    EXPECT_EQ(writing->logoError()->text(), u"notes.txt isn't an image Lumivarka can draw."_s);
    EXPECT_TRUE(writing->removeLogoButton()->isVisibleTo(writing));
    EXPECT_EQ(AuthorLibraryStore::shared().library().logo->data, pngBytes(Qt::red));

    // The default brand, once there is one.
    const QString brandFile = writeBrand(pngBytes(Qt::blue));
    // The import works on a copy of the library and copies the brand under the store's root. The
    // rest of the app sees the brand only after setLibrary, which also makes the brand row appear
    // in the pane that is already open.
    BrandLibrary brands = BrandLibraryStore::shared().library();
    ASSERT_TRUE(brands.importBrand(brandFile, BrandLibraryStore::shared().root()));
    BrandLibraryStore::shared().setLibrary(brands);
    auto* row = qobject_cast<DefaultBrandRow*>(writing->defaultBrandRow());
    ASSERT_NE(row, nullptr);
    // The third action is the imported brand, as the brand id of the new paper confirms below; two
    // other entries come before it.
    row->menu()->actions().at(2)->trigger();

    AuthorLibraryStore::shared().flushPendingSave();
    const std::unique_ptr<PaperDocument> paper = newPaperFactory();
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->settings().titlePage.authors, u"Ada Lovelace"_s);
    ASSERT_TRUE(paper->settings().brand);
    EXPECT_EQ(paper->settings().brand->id, BrandLibraryStore::shared().library().brands[0].id);
    // The paper holds the resolved colour value, not the palette name "teal" that the brand file
    // gives as its primary colour.
    EXPECT_EQ(paper->settings().customAccentHex, u"#0F8A8A"_s);
    // Searches by content, because the test does not know under which key the paper files the
    // image.
    EXPECT_TRUE(paper->media().values().contains(pngBytes(Qt::red))) << "the library logo on the title page";
    bool brandLogo = false;
    for (const QByteArray& bytes : paper->brandFiles())
        brandLogo = brandLogo || bytes == pngBytes(Qt::blue);
    EXPECT_TRUE(brandLogo) << "the brand's logo travels with the paper";
}

// The library keeps me and the co-authors in one list, told apart only by meID. The heading's
// count and the rows must therefore leave that one entry out.
TEST_F(SettingsPanesTest, PeoplePaneListsCoAuthorsButNotMe)
{
    AuthorLibrary library;
    AuthorEntry me;
    me.id = QUuid::createUuid();
    me.name = u"Ada"_s;
    library.people = {me};
    library.meID = me.id;
    AuthorLibraryStore::shared().setLibrary(library);

    SettingsWindow* window = SettingsWindow::open();
    window->showArea(SettingsArea::people);
    auto* people = qobject_cast<WritingSettingsView*>(window->pane());
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(people->header()->text(), u"Co-authors"_s);
    // Ada is the only person and she is me, so the group holds a single placeholder row instead of
    // being empty.
    ASSERT_EQ(people->group()->rows().size(), 1);
    EXPECT_NE(qobject_cast<SettingsEmptyRow*>(people->group()->rows()[0]), nullptr);

    people->addCoAuthor();
    EXPECT_EQ(people->header()->text(), u"Co-authors \u00B7 1"_s);
    ASSERT_NE(people->openCardView(), nullptr);
    QTest::keyClicks(people->openCardView()->nameField(), u"Grace"_s);
    // Closing the card turns the new person back into an ordinary row, whose name is then found
    // among the labels. The library now holds two people while the heading counts one.
    people->closeCard();
    EXPECT_EQ(AuthorLibraryStore::shared().library().people.size(), 2);
    EXPECT_EQ(AuthorLibraryStore::shared().library().people[1].name, u"Grace"_s);
    EXPECT_FALSE(texts(people).contains(u"Ada"_s));
    EXPECT_TRUE(texts(people).contains(u"Grace"_s));

    people->removePerson(AuthorLibraryStore::shared().library().people[1].id);
    EXPECT_EQ(people->header()->text(), u"Co-authors"_s);
}

TEST_F(SettingsPanesTest, AboutShowsTheVersionAndThePrivacyNote)
{
    struct Case {
        AppBundleInfo info;
        QString version;
        bool note;
    };
    // The cases fix how the text is built: 0.9 with build 42 gives "Version 0.9 (42) · Alpha", 1.0
    // loses the Alpha mark and the note, and a missing build number drops the brackets as well.
    const QList<Case> cases{
        {{u"0.9"_s, u"42"_s, u"\u00A9 2026"_s}, u"Version 0.9 (42) \u00B7 Alpha"_s, true},
        {{u"1.0"_s, u"7"_s, std::nullopt}, u"Version 1.0 (7)"_s, false},
        {{u"0.1.0"_s, std::nullopt, std::nullopt}, u"Version 0.1.0 \u00B7 Alpha"_s, true},
    };
    for (const Case& test : cases) {
        AboutSettingsView about(test.info);
        EXPECT_EQ(about.versionLabel()->text(), test.version);
        EXPECT_EQ(about.statusNoteLabel()->isVisibleTo(&about), test.note) << test.version.toStdString();
    }

    SettingsWindow* window = SettingsWindow::open();
    window->showArea(SettingsArea::about);
    auto* about = qobject_cast<AboutSettingsView*>(window->pane());
    ASSERT_NE(about, nullptr);
    about->privacyRow()->click();
    EXPECT_TRUE(about->showsPrivacy());
    // A window that is not active may not get keyboard input as a user's would, so the Escape key
    // is sent only once activation is confirmed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(about->showsPrivacy()) << "Escape goes back, the window stays";
    EXPECT_EQ(SettingsWindow::openWindow(), window);
}

// What a new user sees of each pane: whole titles, the program's icon and
// version, paragraphs that neither overlap nor lose lines, and licences that
// exist to be opened.
TEST_F(SettingsPanesTest, TitlesAreWholeAndAboutShowsItsIconVersionLicencesAndPrivacy)
{
    SettingsWindow* window = SettingsWindow::open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Several panes or pages can hold a title with this object name at once, so the first one
    // visible on screen is taken. It gives null while none is visible yet.
    const auto shownTitle = [&]() -> QLabel* {
        for (QLabel* label : window->findChildren<QLabel*>(u"settingsPaneTitle"_s))
            if (label->isVisible())
                return label;
        return nullptr;
    };
    for (const SettingsArea area : allCases<SettingsArea>()) {
        window->showArea(area);
        QLabel* title = nullptr;
        // The assignment inside the condition keeps the label that was found, and the width test
        // waits until the layout has given it some room. The short wait afterwards lets later
        // layout passes settle before the text is judged.
        ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return (title = shownTitle()) && title->width() > 0; }));
        QTest::qWait(20);
        // A title cut to fit would end in an ellipsis character, and a tooltip would hint at text
        // that does not fit, so both are ruled out.
        EXPECT_FALSE(title->text().endsWith(u"\u2026"_s)) << title->text().toStdString();
        EXPECT_TRUE(title->toolTip().isEmpty()) << title->toolTip().toStdString();
    }

    window->showArea(SettingsArea::about);
    auto* about = qobject_cast<AboutSettingsView*>(window->pane());
    ASSERT_NE(about, nullptr);
    bool icon = false;
    for (const QLabel* label : about->findChildren<QLabel*>())
        icon = icon || !label->pixmap().isNull();
    EXPECT_TRUE(icon) << "the About pane shows the program's icon";
    EXPECT_FALSE(about->versionLabel()->text().contains(u"\u2013"_s)) << about->versionLabel()->text().toStdString();

    QFile licences(AboutSettingsView::acknowledgementsPath());
    ASSERT_TRUE(licences.open(QIODevice::ReadOnly)) << licences.fileName().toStdString();
    const QByteArray text = licences.readAll();
    // The file is compared as raw bytes, so the dash in the heading is spelled as its three UTF-8
    // bytes.
    EXPECT_TRUE(text.startsWith("Lumivarka \xE2\x80\x94 Open-Source Licences"));
    EXPECT_TRUE(text.contains("Pyodide"));

    about->privacyRow()->click();
    ASSERT_TRUE(about->showsPrivacy());
    QTest::qWait(50);
    QList<QLabel*> paragraphs;
    // Picks running text only: visible, wrapping and longer than 40 characters, which leaves
    // headings and short labels out.
    for (QLabel* label : about->findChildren<QLabel*>())
        if (label->isVisible() && label->wordWrap() && label->text().size() > 40)
            paragraphs.append(label);
    ASSERT_GE(paragraphs.size(), 2);
    // findChildren follows the object tree, not the screen, so the labels are sorted by their top
    // edge in window coordinates. The overlap check below compares neighbours and relies on this
    // order.
    std::ranges::sort(paragraphs, {}, [](const QLabel* label) { return label->mapTo(label->window(), QPoint()).y(); });
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const QLabel* label = paragraphs[i];
        // heightForWidth gives the height the text needs once wrapped at the label's present
        // width. A smaller label would lose its last lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "clipped: " << label->text().toStdString();
        if (i > 0) {
            const QLabel* above = paragraphs[i - 1];
            // Compares the bottom of one paragraph with the top of the next in the same window
            // coordinates. A paragraph at 100 with a height of 60 ends at 160, so the next may
            // start at 160 but not at 159.
            EXPECT_LE(above->mapTo(window, QPoint(0, above->height())).y(), label->mapTo(window, QPoint()).y())
                << "overlaps the paragraph above: " << label->text().toStdString();
        }
    }
}

// Leaving the area and closing the window both have to ask the editor first. While two colours
// share a name the answer is no, and the editor with its edits must survive both attempts.
TEST_F(SettingsPanesTest, TheWindowKeepsABrandEditorWhoseEditsCannotBeSaved)
{
    SettingsWindow* window = SettingsWindow::open();
    window->showArea(SettingsArea::brands);
    auto* page = qobject_cast<BrandsSettingsPage*>(window->pane());
    ASSERT_NE(page, nullptr);
    page->createNewBrand();
    BrandEditorView* editor = page->editor();
    ASSERT_NE(editor, nullptr);
    // The template's one colour, and a second one renamed to the same name.
    editor->colours()->addSwatch();
    editor->colours()->nameField()->setText(u"blue"_s);
    // QLineEdit sends textEdited only for typing, not for setText, so the test emits it by hand to
    // make the editor take the new name.
    Q_EMIT editor->colours()->nameField()->textEdited(u"blue"_s);

    EXPECT_FALSE(window->showArea(SettingsArea::people));
    EXPECT_EQ(window->area(), SettingsArea::brands);
    EXPECT_EQ(page->editor(), editor);
    EXPECT_EQ(editor->problemLabel()->text(), u"Each colour needs a name of its own."_s);
    // close returns false when the window turns the request down, and the window must then still
    // be the open one.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(SettingsWindow::openWindow(), window);

    // A name of its own ends the conflict, so the same move to another area now succeeds and the
    // brand is saved on the way out.
    editor->colours()->nameField()->setText(u"teal"_s);
    Q_EMIT editor->colours()->nameField()->textEdited(u"teal"_s);
    EXPECT_TRUE(window->showArea(SettingsArea::people));
    ASSERT_TRUE(window->showArea(SettingsArea::brands));
    // The pane is fetched again because the earlier page belonged to the area that was left; the
    // old page and editor pointers must not be used from here on.
    page = qobject_cast<BrandsSettingsPage*>(window->pane());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->editor(), nullptr) << "coming back shows the list";
    // Reads the file in the library's folder rather than the store's memory, which shows that the
    // edits reached the disk. Entry 0 is the template's colour and entry 1 the added one.
    QFile file(BrandLibrary::brandFolder(
                   BrandLibraryStore::shared().root(), BrandLibraryStore::shared().library().brands[0].id)
        + u"/_brand.yml"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto saved = BrandDraft::fromYaml(QString::fromUtf8(file.readAll()));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->palette.size(), 2);
    EXPECT_EQ(saved->palette[1].name, u"teal"_s);
}

} // namespace
} // namespace lumivarka
