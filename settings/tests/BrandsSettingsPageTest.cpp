/*
 * Tests the list of brands and the default brand menu over a real store. Some changes are made
 * through the page and others straight in the store, and in both cases the widgets must follow the
 * library. Row summaries arrive some time after the row itself, so those checks run the event loop
 * until the text is there.
 */
#include "settings/BrandsSettingsPage.h"

#include "formkit/InsetGroup.h"
#include "settings/BrandEditorView.h"
#include "settings/BrandRow.h"
#include "settings/DefaultBrandRow.h"
#include "settings/SettingsEmptyRow.h"
#include "settings/tests/BrandsTestFixture.h"
#include "testing/Waiting.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

class BrandsSettingsPageTest : public testing::BrandsTestFixture {
protected:
    // Skips rows of other kinds, such as the placeholder of an empty library, so an empty result
    // means no brands rather than no rows.
    static QList<BrandRow*> rows(const BrandsSettingsPage& page)
    {
        QList<BrandRow*> found;
        for (QWidget* row : static_cast<InsetGroup*>(page.brandList())->rows()) {
            if (auto* brand = qobject_cast<BrandRow*>(row))
                found.append(brand);
        }
        return found;
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // can't be used in a function that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
};

TEST_F(BrandsSettingsPageTest, EmptyLibraryShowsOnlyThePlaceholder)
{
    BrandsSettingsPage page(store());
    const QList<QWidget*> shown = static_cast<InsetGroup*>(page.brandList())->rows();
    ASSERT_EQ(shown.size(), 1);
    auto* empty = qobject_cast<SettingsEmptyRow*>(shown[0]);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), u"No brands yet. Create one, or import a brand.yml."_s);
}

// One batch mixes a good file with a bad one: the good one must still be imported, and the error
// names just the other.
TEST_F(BrandsSettingsPageTest, ImportsEachFileAndNamesTheOnesThatFail)
{
    BrandsSettingsPage page(store());
    // The anchor and alias make this a file the import turns down.
    const QString broken = writeFile(u"broken.yml"_s, "a: &x 1\nb: *x\n");
    page.importBrandFiles({labBrandFile(), broken});
    ASSERT_EQ(store().library().brands.size(), 1);
    EXPECT_EQ(store().library().brands[0].name, u"Harbour Lab"_s);
    ASSERT_TRUE(page.error());
    EXPECT_TRUE(page.error()->startsWith(u"Couldn't import broken.yml: "_s)) << page.error()->toStdString();
    EXPECT_FALSE(page.error()->contains(u"; "_s));
    EXPECT_TRUE(page.errorLabel()->isVisibleTo(&page));

    // The same file again updates its brand, in its place, and a clean batch
    // clears the error.
    const QUuid id = store().library().brands[0].id;
    const QString other = writeFile(u"other.yml"_s, "meta:\n  name: Other\n");
    // The known brand comes second in the batch yet keeps its id and first place; the new one is
    // added after it.
    page.importBrandFiles({other, labBrandFile()});
    ASSERT_EQ(store().library().brands.size(), 2);
    EXPECT_EQ(store().library().brands[0].id, id);
    EXPECT_EQ(page.error(), std::nullopt);
    EXPECT_FALSE(page.errorLabel()->isVisibleTo(&page));
    ASSERT_EQ(rows(page).size(), 2);
    EXPECT_EQ(rows(page)[0]->entry().name, u"Harbour Lab"_s);
    EXPECT_EQ(rows(page)[1]->entry().name, u"Other"_s);
}

TEST_F(BrandsSettingsPageTest, CreateOpensTheEditorAndRemovingTheBrandShowsTheList)
{
    BrandsSettingsPage page(store());
    page.createNewBrand();
    ASSERT_EQ(store().library().brands.size(), 1);
    ASSERT_NE(page.editor(), nullptr);
    EXPECT_EQ(page.editingID(), store().library().brands[0].id);

    // The change is made on a copy and set on the store, bypassing the page, so the editor can
    // close only by reacting to the store.
    BrandLibrary copy = store().library();
    ASSERT_TRUE(copy.removeBrand(copy.brands[0].id, store().root()));
    store().setLibrary(copy);
    EXPECT_EQ(page.editor(), nullptr);
    EXPECT_EQ(page.editingID(), std::nullopt);
    EXPECT_EQ(rows(page).size(), 0);
}

TEST_F(BrandsSettingsPageTest, TheDefaultRowPicksAndFollowsTheLibrary)
{
    const BrandLibraryEntry lab = importLab();
    DefaultBrandRow row(store());
    EXPECT_EQ(row.button()->text(), u"None"_s);
    const QList<QAction*> items = row.menu()->actions();
    ASSERT_EQ(items.size(), 3); // None, divider, the brand
    EXPECT_EQ(items[2]->text(), u"Harbour Lab"_s);

    // Triggering the menu item writes the choice to the store, and the button's text then follows
    // from there.
    items[2]->trigger();
    EXPECT_EQ(store().library().defaultBrandID, lab.id);
    EXPECT_EQ(row.button()->text(), u"Harbour Lab"_s);
    EXPECT_EQ(row.button()->toolTip(), DefaultBrandRow::help);

    // Removing the default brand shows None again.
    BrandLibrary copy = store().library();
    ASSERT_TRUE(copy.removeBrand(lab.id, store().root()));
    store().setLibrary(copy);
    EXPECT_EQ(row.button()->text(), u"None"_s);
    // What is left is None and the divider.
    EXPECT_EQ(row.menu()->actions().size(), 2);
}

// Importing the same file with new content must refresh the summary of the existing row, not add a
// second one.
TEST_F(BrandsSettingsPageTest, RowsReadTheirSummaryAndFollowANewDigest)
{
    importLab();
    BrandsSettingsPage page(store());
    page.show();
    ASSERT_EQ(rows(page).size(), 1);
    ASSERT_TRUE(testing::spinUntil([&] { return rows(page)[0]->summary().has_value(); }));
    EXPECT_EQ(rows(page)[0]->summary()->summary, u"2 colours \u00B7 DejaVu Serif \u00B7 logo"_s);

    QFile file(labBrandFile());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("defaults:\n  varkel:\n    pdf: journal\n");
    // Closing flushes the appended lines, so the import below reads the whole file.
    file.close();
    page.importBrandFiles({labBrandFile()});
    // The rows are fetched anew on each pass, since the import may replace the widgets. The size
    // is tested first, so the index is valid, and then that a summary has arrived.
    ASSERT_TRUE(testing::spinUntil([&] {
        return rows(page).size() == 1 && rows(page)[0]->summary()
            && rows(page)[0]->summary()->summary.endsWith(u"designs"_s);
    }));
}

} // namespace
} // namespace lumivarka
