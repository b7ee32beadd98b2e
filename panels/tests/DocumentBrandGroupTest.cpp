/*
 * Drives the brand menu and the update button of a group that sits between one paper, a brand
 * library store and an undo stack. Brands are written as small YAML files in a temporary folder,
 * imported into the store, and then picked by triggering menu items rather than by opening a menu
 * on screen. The results are read back from the paper's settings and brand files, the undo stack
 * and the button's label. A brand has to be in the store before it can be chosen, and the paper
 * follows a brand without changing when the library's copy does.
 */
#include "panels/DocumentBrandGroup.h"

#include "brands/BrandFolder.h"
#include "brands/BrandLibrary.h"
#include "brands/BrandLibraryStore.h"
#include "document/PaperContent.h"
#include "platform/PreferencesStore.h"
#include "testing/MenuTesting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::menuItem;
using lumivarka::testing::menuTitles;

namespace {

class DocumentBrandGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Built in order of need: the brand store is given the preferences, and the group is given
        // raw pointers to the paper, the store and the undo stack.
        defaults = std::make_unique<PreferencesStore>(dir.filePath(u"prefs.ini"_s));
        store = std::make_unique<BrandLibraryStore>(*defaults, dir.filePath(u"brands"_s));
        PaperSettings settings;
        // A colour none of the imported brands uses, so a test can tell the paper's own accent
        // from an applied one and see it return on undo.
        settings.customAccentHex = u"#111111"_s;
        paper = std::make_unique<PaperContent>(QString(), settings, FileMap(), FileMap(), FileMap());
        group = std::make_unique<DocumentBrandGroup>(paper.get(), store.get(), &undo);
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }

    // Imports a brand file with that accent colour as `name`.
    BrandLibraryEntry importBrand(const QString& name, const QByteArray& accent)
    {
        const QString source = dir.filePath(name + u".yml"_s);
        // The colour is quoted because in YAML an unquoted # after a space starts a comment, which
        // would leave the key without a value.
        write(source, "color:\n  primary: \"" + accent + "\"\n");
        // The import works on a local library, and the store learns of the new brand only through
        // setLibrary below.
        BrandLibrary library = store->library();
        auto entry = library.importBrand(source, store->root());
        EXPECT_TRUE(entry.has_value());
        // The name is set twice, on the entry handed back and on the library's record, which is
        // taken to be the last one because the import has just added it.
        entry->name = name;
        library.brands.last().name = name;
        store->setLibrary(library);
        return *entry;
    }

    // Cuts the two spaces and the arrow from the button's text, so tests compare only the brand's
    // name.
    QString menuLabel() const { return group->brandMenuButton()->text().remove(u"  ▾"_s); }

    // Emits aboutToShow by hand, since nothing pops the menu up here; the titles are then those a
    // user would see at this moment.
    QStringList menuNow()
    {
        Q_EMIT group->brandMenu()->aboutToShow();
        return menuTitles(*group->brandMenu());
    }

    // Refreshes the menu before looking the item up, so a brand imported or renamed just before is
    // found under its current title. A missing item ends only this helper, not the calling test.
    void choose(const QString& title)
    {
        Q_EMIT group->brandMenu()->aboutToShow();
        QAction* item = menuItem(*group->brandMenu(), title);
        ASSERT_NE(item, nullptr) << title.toStdString();
        item->trigger();
    }

    // Members are destroyed in reverse order, so the group goes first, while the paper, store and
    // undo stack it points to still exist, and the folder goes last.
    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> defaults;
    std::unique_ptr<BrandLibraryStore> store;
    std::unique_ptr<PaperContent> paper;
    QUndoStack undo;
    std::unique_ptr<DocumentBrandGroup> group;
};

TEST_F(DocumentBrandGroupTest, APaperWithoutABrandAndAnEmptyLibraryOffersNoneAndTheSettings)
{
    EXPECT_EQ(menuLabel(), u"None"_s);
    EXPECT_EQ(menuNow(), QStringList({u"None"_s, u"-"_s, u"Manage Brands…"_s}));
    EXPECT_TRUE(menuItem(*group->brandMenu(), u"None"_s)->isChecked());
    EXPECT_FALSE(menuItem(*group->brandMenu(), u"Manage Brands…"_s)->isEnabled()) << "nobody opens the settings";
    EXPECT_TRUE(group->updateButton()->isHidden());

    int opened = 0;
    // The settings item was disabled while nothing was connected to this signal. choose() emits
    // aboutToShow again after the connection, and the item then works.
    QObject::connect(group.get(), &DocumentBrandGroup::manageBrandsRequested, [&] { ++opened; });
    choose(u"Manage Brands…"_s);
    EXPECT_EQ(opened, 1);

    choose(u"None"_s);
    EXPECT_EQ(undo.count(), 0) << "no brand to remove";
}

// Follows one brand through applying, picking it again, removing it and undoing both steps. The
// menu keeps the import order: Harbour stands before Dune, although it would sort after it.
TEST_F(DocumentBrandGroupTest, ABrandIsAppliedAndRemovedOneUndoableStepEach)
{
    importBrand(u"Harbour"_s, "#2F6FDE");
    importBrand(u"Dune"_s, "#E4C590");
    EXPECT_EQ(menuNow(), QStringList({u"None"_s, u"-"_s, u"Harbour"_s, u"Dune"_s, u"-"_s, u"Manage Brands…"_s}));

    choose(u"Harbour"_s);
    ASSERT_TRUE(paper->settings().brand.has_value()) << group->failureText().toStdString();
    EXPECT_EQ(paper->settings().brand->name, u"Harbour"_s);
    EXPECT_EQ(paper->settings().customAccentHex, u"#2F6FDE"_s);
    EXPECT_FALSE(paper->brandFiles().isEmpty());
    EXPECT_EQ(menuLabel(), u"Harbour"_s);
    ASSERT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), u"Apply Brand"_s);

    choose(u"Harbour"_s);
    EXPECT_EQ(undo.count(), 1) << "the brand followed is not applied again";

    // Removing a brand drops the link and its files but keeps the accent it brought, so the paper
    // does not fall back to #111111.
    choose(u"None"_s);
    EXPECT_FALSE(paper->settings().brand.has_value());
    EXPECT_EQ(paper->settings().customAccentHex, u"#2F6FDE"_s) << "the look stays";
    EXPECT_TRUE(paper->brandFiles().isEmpty());
    EXPECT_EQ(undo.undoText(), u"Remove Brand"_s);
    EXPECT_EQ(menuLabel(), u"None"_s);

    // The first undo takes back the removal, the second the applying, and only then does the
    // accent from before the brand return.
    undo.undo();
    EXPECT_EQ(menuLabel(), u"Harbour"_s);
    undo.undo();
    EXPECT_FALSE(paper->settings().brand.has_value());
    EXPECT_EQ(paper->settings().customAccentHex, u"#111111"_s);
}

TEST_F(DocumentBrandGroupTest, UpdateAppearsWhileTheLibraryHoldsAChangedCopy)
{
    const BrandLibraryEntry harbour = importBrand(u"Harbour"_s, "#2F6FDE");
    choose(u"Harbour"_s);
    EXPECT_TRUE(group->updateButton()->isHidden());

    // The library's copy changes, and is renamed.
    const QString folder = BrandLibrary::brandFolder(store->root(), harbour.id);
    write(folder + u"/_brand.yml"_s, "color:\n  primary: \"#0A7F5A\"\n");
    BrandLibrary library = store->library();
    // Rewriting the file is not enough: the library's record carries a digest, which is read again
    // from the folder so that it differs from what the paper took over.
    library.brands.first().digest = readBrandFolder(folder)->digest();
    library.brands.first().name = u"Harbour 2"_s;
    store->setLibrary(library);
    // Storing the library is enough to bring the button up; no menu is opened in between.
    ASSERT_FALSE(group->updateButton()->isHidden());
    EXPECT_EQ(group->updateButton()->toolTip(), u"The library has a newer Harbour 2. Apply it to this paper."_s);

    // The item has a new title but still counts as the brand followed, so the match does not rest
    // on the name.
    choose(u"Harbour 2"_s);
    EXPECT_EQ(paper->settings().customAccentHex, u"#2F6FDE"_s) << "picking the brand followed is not an update";

    QTest::mouseClick(group->updateButton(), Qt::LeftButton);
    EXPECT_EQ(paper->settings().customAccentHex, u"#0A7F5A"_s);
    EXPECT_EQ(menuLabel(), u"Harbour 2"_s);
    EXPECT_TRUE(group->updateButton()->isHidden());
}

// Breaks the same library entry in two ways, first with its file gone and then with YAML that
// cannot be parsed, and finally mends it to see the message go away.
TEST_F(DocumentBrandGroupTest, ABrandThatCannotBeReadLeavesThePaperAndSaysWhy)
{
    const BrandLibraryEntry broken = importBrand(u"Broken"_s, "#2F6FDE");
    const QString folder = BrandLibrary::brandFolder(store->root(), broken.id);
    ASSERT_TRUE(QFile::remove(folder + u"/_brand.yml"_s));
    choose(u"Broken"_s);
    EXPECT_FALSE(paper->settings().brand.has_value());
    EXPECT_EQ(undo.count(), 0);
    EXPECT_TRUE(group->failureText().startsWith(u"Couldn't apply Broken: "_s)) << group->failureText().toStdString();

    write(folder + u"/_brand.yml"_s, "color: [unclosed\n");
    choose(u"Broken"_s);
    EXPECT_TRUE(group->failureText().startsWith(u"Couldn't apply Broken: "_s));
    EXPECT_FALSE(paper->settings().brand.has_value());

    // The entry itself was never touched, so a readable file is all it takes for the next pick to
    // succeed and clear the failure.
    write(folder + u"/_brand.yml"_s, "color:\n  primary: \"#2F6FDE\"\n");
    choose(u"Broken"_s);
    EXPECT_TRUE(group->failureText().isEmpty());
    EXPECT_TRUE(paper->settings().brand.has_value());
}

} // namespace
