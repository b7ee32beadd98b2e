/*
 * Drives the library drawer through its widgets over a paper held in memory, and checks both what
 * is shown and what the paper then holds. The fixture stacks a PaperDocument, a PaperLibrary and
 * the drawer; a test opens the drawer, clicks and types, and reads the outcome from the widgets,
 * the settings and the manuscript. Lookups go to a local HTTP server. They finish asynchronously,
 * as imports and file loads do, so the tests run the event loop until a visible state changes
 * before they check anything. One test uses a lookup row alone, without a drawer.
 */
#include "bibliography/library/BibTeXImportSheet.h"
#include "bibliography/library/BibliographyLibraryDrawer.h"
#include "bibliography/library/LibraryErrorBanner.h"
#include "bibliography/library/LibraryListModel.h"
#include "bibliography/library/PaperLibrary.h"
#include "bibliography/library/ReferenceFormView.h"
#include "bibliography/library/ReferenceLookupRow.h"
#include "document/PaperDocument.h"
#include "formkit/LabeledFieldRow.h"
#include "formkit/SearchField.h"

#include "FakeLibrary.h"
#include "FixtureHttpServer.h"
#include "testing/Waiting.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using librarytest::work;

// Gives each test a fresh paper with three references and the library over it. The drawer is not
// built in SetUp, so a test can still change the paper before it calls open().
class LibraryDrawerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PaperSettings settings;
        // The manuscript below cites alpha twice, beta once and gamma not at all, so each citation
        // scope has something to show. The braces mark Beta Group as one whole name, and year 0 is
        // an undated work.
        settings.references = {work(u"alpha"_s, u"Alpha, Ann"_s, 2020, u"On Beginnings"_s),
            work(u"beta"_s, u"{Beta Group}"_s, 2019, u"Second Thoughts"_s),
            work(u"gamma"_s, u"Gamma, Gil"_s, 0, u"Third Ways"_s)};
        paper = std::make_unique<PaperDocument>(
            u"See [@alpha], [@alpha] and [@beta].\n"_s, settings, FileMap{}, FileMap{});
        library = std::make_unique<PaperLibrary>(*paper, nullptr);
    }

    // Each call builds a new drawer and then destroys the previous one, so widgets taken from an
    // earlier drawer must not be used afterwards. The default endpoints are the public services; a
    // test that starts a lookup passes its own.
    BibliographyLibraryDrawer& open(std::optional<BibliographyLibraryFocus> focus = std::nullopt,
        const QString& search = {}, const LookupEndpoints& endpoints = LookupEndpoints::publicServices())
    {
        drawer = std::make_unique<BibliographyLibraryDrawer>(*library, focus, search, endpoints);
        // The fixed size and show() give the list real row rectangles, which click() needs.
        drawer->resize(560, 560);
        drawer->show();
        return *drawer;
    }

    // The keys in display order, as search and scope have left them in the model.
    QStringList shownKeys() const
    {
        QStringList keys;
        for (int row = 0; row < drawer->listModel()->rowCount(); ++row)
            keys.append(drawer->listModel()->referenceAt(row).key);
        return keys;
    }

    // Without an offset the click lands in the middle of the row. Otherwise the offset is
    // subtracted from the right edge at mid-height, so {34, 0} means 34 pixels to the left of that
    // edge. An offset of {0, 0} is the null point and therefore also means the middle.
    void click(int row, QPoint offsetFromRight = {})
    {
        const QRect rect = drawer->listView()->visualRect(drawer->listModel()->index(row));
        const QPoint at
            = offsetFromRight.isNull() ? rect.center() : QPoint(rect.right(), rect.center().y()) - offsetFromRight;
        // Sent to the viewport, because visualRect() answers in the viewport's coordinates.
        QTest::mouseClick(drawer->listView()->viewport(), Qt::LeftButton, {}, at);
    }

    // Finds an entry by its exact key, case included, or gives null. Call it again after each
    // change to the paper instead of keeping the pointer, which leads into a list.
    const Reference* stored(const QString& key) const
    {
        for (const Reference& reference : paper->settings().references)
            if (reference.key == key)
                return &reference;
        return nullptr;
    }

    // The order matters: members are destroyed from last to first, so the drawer goes before the
    // library it was built on, and the library before the paper.
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<PaperLibrary> library;
    std::unique_ptr<BibliographyLibraryDrawer> drawer;
};

TEST_F(LibraryDrawerTest, ListsCountsAndSearches)
{
    open();
    EXPECT_EQ(drawer->countLabel()->text(), u"3"_s);
    EXPECT_EQ(shownKeys(), (QStringList{u"alpha"_s, u"beta"_s, u"gamma"_s}));
    // Checked with ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(drawer->counts().has_value());
    // An uncited key is absent from the counts rather than present with 0, so gamma does not
    // appear.
    EXPECT_EQ(*drawer->counts(), (CitationCounts{{u"alpha"_s, 2}, {u"beta"_s, 1}}));
    EXPECT_EQ(drawer->listModel()->index(0).data(LibraryListModel::countRole), 2);
    EXPECT_EQ(drawer->listModel()->index(1).data(LibraryListModel::authorYearRole), u"Beta Group (2019)"_s);
    EXPECT_TRUE(drawer->scopeButton()->isVisibleTo(drawer.get()));

    // Capitals find Second Thoughts, so the search ignores case and matches part of a word.
    QTest::keyClicks(drawer->searchField()->lineEdit(), u"THOUGHT"_s);
    EXPECT_EQ(shownKeys(), QStringList{u"beta"_s});
    // Typing adds to what the field holds, so the search is now for THOUGHTzz.
    QTest::keyClicks(drawer->searchField()->lineEdit(), u"zz"_s);
    EXPECT_EQ(drawer->emptyTitle(), u"No matches"_s);
    EXPECT_EQ(drawer->countLabel()->text(), u"3"_s) << "the header counts the whole library";
    // Cleared so that the scope alone decides what the next two lists hold.
    drawer->searchField()->setText({});
    drawer->setScope(CitationScope::unused);
    EXPECT_EQ(shownKeys(), QStringList{u"gamma"_s});
    drawer->setScope(CitationScope::cited);
    EXPECT_EQ(shownKeys(), (QStringList{u"alpha"_s, u"beta"_s}));
}

TEST_F(LibraryDrawerTest, EmptyLibraryShowsNoCount)
{
    // The paper is emptied before the drawer exists, so the drawer meets an empty library from the
    // start. The header then shows no text at all rather than a 0.
    PaperSettings settings = paper->settings();
    settings.references.clear();
    paper->setSettings(settings);
    open();
    EXPECT_TRUE(drawer->countLabel()->text().isEmpty());
    EXPECT_EQ(drawer->emptyTitle(), u"No references"_s);
    EXPECT_EQ(drawer->emptyDetail(), u"Add a reference or import a BibTeX file."_s);
}

TEST_F(LibraryDrawerTest, ARowOpensTheFormAndSaveWritesThePaper)
{
    open();
    // Row 2 is gamma, the undated work, so this save also covers year 0.
    click(2);
    ASSERT_TRUE(drawer->isFormPresented());
    ReferenceFormView* form = drawer->form();
    EXPECT_EQ(form->titleLabel()->text(), u"Edit Reference"_s);
    EXPECT_EQ(form->saveButton()->text(), u"Save"_s);
    EXPECT_EQ(form->yearRow()->value(), u"0"_s);
    // The title is edited in a multi-line field, unlike the key or the year, hence this cast.
    // Typing over the selection replaces the old title.
    auto* title = qobject_cast<QPlainTextEdit*>(form->titleRow()->field());
    ASSERT_NE(title, nullptr);
    title->selectAll();
    QTest::keyClicks(title, u"Fourth Ways"_s);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(drawer->isFormPresented());
    ASSERT_NE(stored(u"gamma"_s), nullptr);
    EXPECT_EQ(stored(u"gamma"_s)->title, u"Fourth Ways"_s);
    EXPECT_EQ(stored(u"gamma"_s)->year, 0) << "an undated work saves after an edit";
    // The entry is still at index 2, so an edit does not move it in the list.
    EXPECT_EQ(drawer->listModel()->index(2).data(LibraryListModel::titleRole), u"Fourth Ways"_s);

    // Back leaves the library as it was.
    const QList<Reference> before = paper->settings().references;
    click(0);
    // The form pointer taken at the first opening is used again here: the drawer has to keep one
    // form and refill it, not build a new one for each reference.
    form->authorFields().first()->setText(u"Changed, C"_s);
    QTest::mouseClick(form->backButton(), Qt::LeftButton);
    EXPECT_FALSE(drawer->isFormPresented());
    EXPECT_EQ(paper->settings().references, before);
}

TEST_F(LibraryDrawerTest, AddingThroughTheFormWithAnError)
{
    open();
    QTest::mouseClick(drawer->addButton(), Qt::LeftButton);
    ReferenceFormView* form = drawer->form();
    EXPECT_EQ(form->titleLabel()->text(), u"Add Reference"_s);
    // With no author and no year yet, the form already proposes a key, the bare word ref.
    EXPECT_EQ(form->keyField()->text(), u"ref"_s);
    // The part before the comma is taken as the family name and loses its accent in the key, so
    // Émile and 1885 together propose Emile1885.
    QTest::keyClicks(form->authorFields().first(), u"Émile, Zola"_s);
    QTest::keyClicks(qobject_cast<QLineEdit*>(form->yearRow()->field()), u"1885"_s);
    EXPECT_EQ(form->keyField()->text(), u"Emile1885"_s);
    // The title is still missing, so this save must leave the form open and explain itself in the
    // banner.
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(drawer->isFormPresented());
    EXPECT_EQ(form->errorBanner()->text(), u"Title cannot be empty."_s);
    EXPECT_TRUE(form->errorBanner()->isVisibleTo(form));
    QTest::keyClicks(form->titleRow()->field(), u"Germinal"_s);
    // The same form saves once the title is there, so a refused save must not block the next one
    // or lose what was typed.
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(drawer->isFormPresented());
    ASSERT_NE(stored(u"Emile1885"_s), nullptr);
    EXPECT_EQ(stored(u"Emile1885"_s)->title, u"Germinal"_s);
}

TEST_F(LibraryDrawerTest, KeyRenameRewritesTheManuscriptsCitations)
{
    // The key alphabet begins with alpha, and Alpha differs from it by case only. A rename that
    // matched prefixes or ignored case would change them and show in the text below.
    paper->setManuscript(u"See [@alpha], [@alpha] and [@alphabet] and [@Alpha].\n"_s);
    open(BibliographyLibraryFocus::entry(u"alpha"_s));
    ASSERT_TRUE(drawer->isFormPresented());
    QLineEdit* key = drawer->form()->keyField();
    key->setFocus();
    key->selectAll();
    QTest::keyClicks(key, u"ann2020"_s);
    // Return commits the new key by itself; Save is not pressed in this test.
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(paper->manuscript(), u"See [@ann2020], [@ann2020] and [@alphabet] and [@Alpha].\n"_s);
    EXPECT_NE(stored(u"ann2020"_s), nullptr);
    EXPECT_EQ(stored(u"alpha"_s), nullptr);
    // Besides rewriting the text, the paper keeps a record that leads from the old key to the new
    // one.
    EXPECT_EQ(paper->settings().citationKeyRenames.value(u"alpha"_s).newKey, u"ann2020"_s);
    // Both citations now count under the new key, so the drawer has to renew its counts after a
    // rename.
    EXPECT_EQ(drawer->counts()->value(u"ann2020"_s), 2);

    // A key another entry has is refused under the field and changes nothing.
    key->selectAll();
    QTest::keyClicks(key, u"beta"_s);
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(drawer->form()->keyErrorBanner()->text(), u"Another reference already uses \u201Cbeta\u201D."_s);
    EXPECT_EQ(paper->manuscript(), u"See [@ann2020], [@ann2020] and [@alphabet] and [@Alpha].\n"_s);
    EXPECT_NE(stored(u"ann2020"_s), nullptr);
}

TEST_F(LibraryDrawerTest, FocusOpensTheFormOnlyForAnExactKey)
{
    // Differs from the stored key alpha only by its capital, which is enough for no form to open.
    open(BibliographyLibraryFocus::entry(u"Alpha"_s));
    EXPECT_FALSE(drawer->isFormPresented());
    open(BibliographyLibraryFocus::newEntry(u"prefilled"_s));
    ASSERT_TRUE(drawer->isFormPresented());
    EXPECT_EQ(drawer->form()->keyField()->text(), u"prefilled"_s);
    // A key handed in by the caller stays as it is when an author is typed, whereas a proposed key
    // follows the author and year.
    QTest::keyClicks(drawer->form()->authorFields().first(), u"Smith"_s);
    EXPECT_EQ(drawer->form()->keyField()->text(), u"prefilled"_s);
}

TEST_F(LibraryDrawerTest, DeletingACitedEntryAsksFirstAnUncitedOneGoesAtOnce)
{
    open();
    // Taken before the deletion, because afterwards the entry can no longer be found by its key.
    const QUuid gammaId = stored(u"gamma"_s)->id;
    // This offset hits the row's delete control. A click in the middle would open the form
    // instead.
    click(2, {20 + 14, 0});
    EXPECT_EQ(stored(u"gamma"_s), nullptr);
    // The record of a deletion is filed under the id in capitals and without braces, so the lookup
    // has to spell it the same way.
    EXPECT_TRUE(paper->settings().deletedReferences.contains(gammaId.toString(QUuid::WithoutBraces).toUpper()));
    EXPECT_EQ(drawer->deleteConfirmation(), nullptr);

    // Row 1 is beta, which the text cites once, so this time the drawer has to ask.
    click(1, {20 + 14, 0});
    QMessageBox* confirmation = drawer->deleteConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->text(), u"Delete \u201C@beta\u201D?"_s);
    EXPECT_EQ(
        confirmation->informativeText(), u"The text cites it once \u2014 that citation will become unresolved."_s);
    // While the question is open, nothing has been deleted yet.
    EXPECT_NE(stored(u"beta"_s), nullptr);
    confirmation->button(QMessageBox::Cancel)->click();
    EXPECT_NE(stored(u"beta"_s), nullptr);

    // Cancel must leave the drawer able to ask again, so the same click is repeated and the
    // confirmation is fetched anew.
    click(1, {20 + 14, 0});
    ASSERT_NE(drawer->deleteConfirmation(), nullptr);
    // The button is found by its label, so a change of wording there has to be made here as well.
    for (QAbstractButton* button : drawer->deleteConfirmation()->buttons())
        if (button->text() == u"Delete Reference"_s)
            button->click();
    EXPECT_EQ(stored(u"beta"_s), nullptr);
    EXPECT_EQ(paper->manuscript(), u"See [@alpha], [@alpha] and [@beta].\n"_s) << "citations stay in the text";
}

TEST_F(LibraryDrawerTest, ImportShowsAddedUpdatedAndRenamed)
{
    open();
    drawer->openImportSheet();
    BibTeXImportSheet* sheet = drawer->importSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->focusWidget(), sheet->editor()) << "pasted BibTeX goes into the text box";
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    // White space alone counts as no text, so the button stays disabled.
    sheet->editor()->setPlainText(u"  \n "_s);
    EXPECT_FALSE(sheet->importButton()->isEnabled());

    // A comment is text, so the button can be pressed, but it is no entry. The sheet then stays
    // open with a message.
    sheet->editor()->setPlainText(u"@comment{nothing here}"_s);
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::spinUntil([&] { return !sheet->message().isEmpty(); }));
    EXPECT_EQ(sheet->message(), u"No BibTeX entries found."_s);

    // Three entries with three outcomes: delta is new, beta is a known work that gains a journal,
    // and alpha carries the key of a different work. The renamed book also counts as added, which
    // makes 2 added, 1 renamed and 1 updated.
    sheet->editor()->setPlainText(u"@article{delta, author={Delta, Dan}, title={Fresh}, year={2022}}\n"
                                  u"@article{beta, author={{Beta Group}}, title={Second Thoughts}, year={2019}, "
                                  u"journal={Annals}}\n"
                                  u"@book{alpha, author={Other, Olga}, title={Unrelated Book}, year={1950}}\n"_s);
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    // The sheet goes away by itself after an import that changed something, so its absence marks
    // the end.
    ASSERT_TRUE(testing::spinUntil([&] { return drawer->importSheet() == nullptr; }));
    EXPECT_EQ(
        drawer->importSummaryLabel()->text(), u"Imported: 2 added, 1 renamed (alpha \u2192 alphaa), 1 updated."_s);
    // Known entries keep their places, and new ones follow at the end in the order of the imported
    // text.
    EXPECT_EQ(shownKeys(), (QStringList{u"alpha"_s, u"beta"_s, u"gamma"_s, u"delta"_s, u"alphaa"_s}));
    EXPECT_EQ(stored(u"beta"_s)->fields.value(u"journal"_s), u"Annals"_s);
    EXPECT_EQ(stored(u"alpha"_s)->title, u"On Beginnings"_s) << "a colliding key is renamed, not merged";

    // The same text again changes nothing: the sheet stays and says so.
    drawer->openImportSheet();
    // Opening the sheet hides the summary of the previous import, so it cannot be taken for the
    // result of the next.
    EXPECT_TRUE(drawer->importSummaryLabel()->isHidden());
    // Fetched again, because the first sheet is gone and the old pointer with it.
    sheet = drawer->importSheet();
    sheet->editor()->setPlainText(u"@article{delta, author={Delta, Dan}, title={Fresh}, year={2022}}"_s);
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::spinUntil([&] { return !sheet->message().isEmpty(); }));
    EXPECT_EQ(sheet->message(), u"All 1 entry already in the library."_s);
    EXPECT_EQ(drawer->importSheet(), sheet);
}

TEST_F(LibraryDrawerTest, ImportSheetLoadsAFileOrSaysWhyNot)
{
    QTemporaryDir folder;
    QFile notes(folder.filePath(u"notes.md"_s));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("# Notes\nNothing to import.\n");
    // Closed before the sheet reads it, so the whole content is in the file by then.
    notes.close();
    QFile bib(folder.filePath(u"refs.bib"_s));
    ASSERT_TRUE(bib.open(QIODevice::WriteOnly));
    bib.write("@misc{m, title={Loaded}}");
    bib.close();

    open();
    drawer->openImportSheet();
    BibTeXImportSheet* sheet = drawer->importSheet();
    // A marker text: it shows below that a refused file leaves the editor as it was.
    sheet->editor()->setPlainText(u"kept"_s);
    sheet->loadFile(notes.fileName());
    ASSERT_TRUE(testing::spinUntil([&] { return !sheet->isBusy(); }));
    EXPECT_TRUE(sheet->fileErrorBanner()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->fileErrorBanner()->text().contains(u"doesn\u2019t look like a BibTeX file"_s));
    EXPECT_EQ(sheet->editor()->toPlainText(), u"kept"_s);
    // A file that loads replaces the editor's text and also takes down the error of the one
    // before.
    sheet->loadFile(bib.fileName());
    ASSERT_TRUE(testing::spinUntil([&] { return !sheet->isBusy(); }));
    EXPECT_FALSE(sheet->fileErrorBanner()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->editor()->toPlainText(), u"@misc{m, title={Loaded}}"_s);
    EXPECT_EQ(paper->settings().references.size(), 3) << "loading a file imports nothing yet";
    EXPECT_FALSE(sheet->holdsLargeFile());
}

TEST_F(LibraryDrawerTest, ALargeFileIsImportedWholeWithoutFillingTheEditor)
{
    QTemporaryDir folder;
    QFile bib(folder.filePath(u"large.bib"_s));
    ASSERT_TRUE(bib.open(QIODevice::WriteOnly));
    // Enough to pass the editor's limit: an entry takes about 170 bytes, so the file comes to
    // roughly 550,000.
    constexpr int entries = 3200;
    // The first arg() fills each %1, so every entry has its own key, author and title and none is
    // merged as a duplicate. The years run from 1900 to 2019 and then start over.
    for (int i = 0; i < entries; ++i)
        bib.write(QStringLiteral("@article{large%1,\n  author = {Writer, Number %1},\n  title = {A long enough title "
                                 "for entry number %1 of the library},\n  journal = {Journal of Size},\n  year = "
                                 "{%2}\n}\n\n")
                      .arg(i)
                      .arg(1900 + i % 120)
                      .toUtf8());
    bib.close();
    // If the limit were raised above this size, the file would no longer count as large. The test
    // then stops here instead of failing further down for an unclear reason.
    ASSERT_GT(bib.size(), BibTeXImportSheet::editorTextLimit);

    open();
    drawer->openImportSheet();
    BibTeXImportSheet* sheet = drawer->importSheet();
    sheet->loadFile(bib.fileName());
    ASSERT_TRUE(testing::spinUntil([&] { return !sheet->isBusy(); }));
    EXPECT_TRUE(sheet->holdsLargeFile());
    EXPECT_TRUE(sheet->editor()->isReadOnly());
    // The editor shows only the beginning of the file, yet the import must take all of it, as the
    // count of 3200 below proves.
    EXPECT_LT(sheet->editor()->toPlainText().size(), 20 * 1024);
    EXPECT_TRUE(sheet->editor()->toPlainText().startsWith(u"@article{large0,"_s));
    EXPECT_TRUE(sheet->message().startsWith(u"\u201Clarge.bib\u201D is "_s)) << sheet->message().toStdString();
    ASSERT_TRUE(sheet->importButton()->isEnabled());
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::spinUntil([&] { return drawer->importSheet() == nullptr; }));
    EXPECT_EQ(paper->settings().references.size(), 3 + entries);
    EXPECT_EQ(drawer->listModel()->rowCount(), 3 + entries);
    EXPECT_EQ(drawer->importSummaryLabel()->text(), u"Imported: 3200 added."_s);
}

TEST_F(LibraryDrawerTest, ADoiTypedIntoTheFormIsLookedUpAndAdded)
{
    testing::FixtureHttpServer server;
    // The record is citation JSON as DOI resolvers return it. The form has to turn family into the
    // author, date-parts into the year and container-title into the journal.
    server.answer(
        "/doi/10.1000/xyz.42", {.body = R"({"type": "article-journal", "title": "Fetched Work", "DOI": "10.1000/xyz.42",
            "author": [{"family": "Doe", "given": "Jane"}, {"family": "Roe", "given": "Rick"}],
            "issued": {"date-parts": [[2021, 3]]}, "container-title": "Journal of Tests"})"});
    server.answer("/doi/10.1000/missing", {.status = 404, .body = "no"});
    // Each endpoint leads to the local server, so no request leaves the machine whichever service
    // the row asks. The timeout of a minute is far longer than a local answer takes and should not
    // come into play.
    const LookupEndpoints endpoints{.doiResolver = server.url(u"/doi/"_s),
        .crossRefWorks = server.url(u"/works"_s),
        .eUtilitiesSummary = server.url(u"/esummary.fcgi"_s),
        .openLibraryBooks = server.url(u"/books"_s),
        .timeout = std::chrono::milliseconds(60000)};
    open(std::nullopt, {}, endpoints);
    QTest::mouseClick(drawer->addButton(), Qt::LeftButton);
    ReferenceFormView* form = drawer->form();
    ReferenceLookupRow* lookup = form->lookupRow();

    const QString explanation
        = u"Paste a DOI, PubMed ID, arXiv ID, or ISBN — or any link containing one. The fields below fill in."_s;
    EXPECT_EQ(lookup->explanation(), explanation);
    QTest::keyClicks(lookup->field(), u"not an identifier"_s);
    EXPECT_FALSE(lookup->lookUpButton()->isEnabled());
    // Return on a text without an identifier starts nothing and is not treated as a failure, so
    // the usual explanation stays.
    QTest::keyClick(lookup->field(), Qt::Key_Return);
    EXPECT_FALSE(lookup->isLookingUp());
    EXPECT_TRUE(lookup->note().isEmpty());
    EXPECT_EQ(lookup->explanation(), explanation);

    lookup->field()->clear();
    // The identifier is cut out of the link: the request and the failure note name 10.1000/missing
    // only.
    QTest::keyClicks(lookup->field(), u"https://doi.org/10.1000/missing"_s);
    EXPECT_TRUE(lookup->lookUpButton()->isEnabled());
    QTest::keyClick(lookup->field(), Qt::Key_Return);
    EXPECT_FALSE(lookup->field()->isEnabled()) << "the field waits for the answer";
    // A second Return while the first lookup runs. The request count below shows that it had no
    // effect.
    QTest::keyClick(lookup->field(), Qt::Key_Return);
    ASSERT_TRUE(testing::spinUntil([&] { return !lookup->isLookingUp(); }));
    EXPECT_EQ(lookup->note(), u"No record found for 10.1000/missing."_s);
    EXPECT_TRUE(lookup->explanation().isEmpty()) << "the banner stands in its place";
    EXPECT_EQ(server.requestCount("/doi/10.1000/missing"), 1) << "Return during a lookup starts none";

    lookup->field()->clear();
    // This time with a doi: prefix and the button instead of Return, so both ways of starting a
    // lookup are covered.
    QTest::keyClicks(lookup->field(), u"doi:10.1000/xyz.42"_s);
    QTest::mouseClick(lookup->lookUpButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::spinUntil([&] { return !lookup->isLookingUp(); }));
    EXPECT_TRUE(lookup->note().isEmpty()) << lookup->note().toStdString();
    EXPECT_EQ(lookup->explanation(), u"Filled in from 10.1000/xyz.42. Check it over before saving."_s);
    EXPECT_EQ(lookup->field()->text(), u"doi:10.1000/xyz.42"_s) << "the pasted text stays";
    EXPECT_EQ(form->titleRow()->value(), u"Fetched Work"_s);
    // The proposed key is built from the fetched record, with the first author's family name and
    // the year.
    EXPECT_EQ(form->keyField()->text(), u"Doe2021"_s);
    ASSERT_EQ(form->authorFields().size(), 2);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // An ASSERT that prints the form's own error, since a refused save would leave nothing to
    // check below.
    ASSERT_FALSE(drawer->isFormPresented()) << form->errorBanner()->text().toStdString();
    const Reference* added = stored(u"Doe2021"_s);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->year, 2021);
    EXPECT_EQ(added->fields.value(u"doi"_s), u"10.1000/xyz.42"_s);
    EXPECT_EQ(added->fields.value(u"journal"_s), u"Journal of Tests"_s);
}

// What the lookup row held for one reference (its text, its failure) is not
// shown on the form of the next.
TEST_F(LibraryDrawerTest, TheFormStartsFreshForEveryReference)
{
    testing::FixtureHttpServer server;
    server.answer("/doi/10.1000/missing", {.status = 404, .body = "no"});
    const LookupEndpoints endpoints{.doiResolver = server.url(u"/doi/"_s),
        .crossRefWorks = server.url(u"/works"_s),
        .eUtilitiesSummary = server.url(u"/esummary.fcgi"_s),
        .openLibraryBooks = server.url(u"/books"_s),
        .timeout = std::chrono::milliseconds(60000)};
    open(std::nullopt, {}, endpoints);
    QTest::mouseClick(drawer->addButton(), Qt::LeftButton);
    ReferenceFormView* form = drawer->form();
    ReferenceLookupRow* lookup = form->lookupRow();
    // Taken from the untouched row, as the state it has to come back to.
    const QString explanation = lookup->explanation();
    QTest::keyClicks(lookup->field(), u"10.1000/missing"_s);
    QTest::keyClick(lookup->field(), Qt::Key_Return);
    ASSERT_TRUE(testing::spinUntil([&] { return !lookup->isLookingUp(); }));
    ASSERT_FALSE(lookup->note().isEmpty());
    // Left with the text and the failure still showing, so the next opening has something to
    // clear.
    QTest::mouseClick(form->backButton(), Qt::LeftButton);

    // Opens alpha for editing, while the failure came from adding, so the row must be reset across
    // both uses of the form.
    click(0);
    ASSERT_TRUE(drawer->isFormPresented());
    EXPECT_EQ(form->titleLabel()->text(), u"Edit Reference"_s);
    EXPECT_TRUE(lookup->field()->text().isEmpty()) << lookup->field()->text().toStdString();
    EXPECT_TRUE(lookup->note().isEmpty()) << lookup->note().toStdString();
    EXPECT_EQ(lookup->explanation(), explanation);

    // A lookup still running when the form goes back is dropped with it.
    QTest::keyClicks(lookup->field(), u"10.1000/missing"_s);
    QTest::keyClick(lookup->field(), Qt::Key_Return);
    // There is no wait after Return, so the form goes back while the lookup is under way.
    QTest::mouseClick(form->backButton(), Qt::LeftButton);
    QTest::mouseClick(drawer->addButton(), Qt::LeftButton);
    EXPECT_FALSE(lookup->isLookingUp());
    EXPECT_TRUE(lookup->field()->isEnabled());
    EXPECT_TRUE(lookup->field()->text().isEmpty());
    // Runs the events already queued, which gives a late answer the chance to show itself before
    // the note is checked.
    QTest::qWait(0);
    EXPECT_TRUE(lookup->note().isEmpty());
}

// BibTeX pasted into the lookup field is imported, as the import sheet would.
TEST_F(LibraryDrawerTest, BibTeXPastedIntoLookUpIsImported)
{
    open();
    QTest::mouseClick(drawer->addButton(), Qt::LeftButton);
    ReferenceLookupRow* lookup = drawer->form()->lookupRow();
    // Two entries with line breaks inside, which a single-line field does not keep, and a TeX
    // command in braces within a title.
    QGuiApplication::clipboard()->setText(u"@article{delta, author={Delta, Dan},\n  title={The {\\TeX}book},\n"
                                          u"  year={1984}}\n@misc{epsilon, title={Notes}, year={2001}}\n"_s);
    lookup->field()->setFocus();
    QTest::keyClick(lookup->field(), Qt::Key_V, Qt::ControlModifier);
    // The form gives way at once, but the entries arrive later. The test therefore waits for
    // epsilon, the last entry in the text.
    EXPECT_FALSE(drawer->isFormPresented());
    ASSERT_TRUE(testing::spinUntil([&] { return stored(u"epsilon"_s) != nullptr; }));
    ASSERT_NE(stored(u"delta"_s), nullptr);
    // The command is reduced to its letters and the braces around it go, so The {\TeX}book reads
    // The TeXbook.
    EXPECT_EQ(stored(u"delta"_s)->title, u"The TeXbook"_s);
    ASSERT_TRUE(testing::spinUntil([&] { return drawer->importSheet() == nullptr; }));
    EXPECT_EQ(drawer->importSummaryLabel()->text(), u"Imported: 2 added."_s);

    // Pasted through the menu, the text comes as one edit without its line
    // breaks; typed key by key, it is left for the user to finish.
    QTest::mouseClick(drawer->addButton(), Qt::LeftButton);
    QGuiApplication::clipboard()->setText(u"@misc{zeta, title={Z}}"_s);
    lookup->field()->paste();
    ASSERT_TRUE(testing::spinUntil([&] { return stored(u"zeta"_s) != nullptr; }));
    QTest::mouseClick(drawer->addButton(), Qt::LeftButton);
    // The finished text is a complete entry, just like the pasted one. Only the way it came
    // differs: one character with each key instead of the whole at once.
    QTest::keyClicks(lookup->field(), u"@misc{eta, title={E}}"_s);
    EXPECT_TRUE(drawer->isFormPresented());
    EXPECT_EQ(lookup->field()->text(), u"@misc{eta, title={E}}"_s);
    EXPECT_EQ(stored(u"eta"_s), nullptr);
}

TEST_F(LibraryDrawerTest, TheDoiAndUrlRowsOpenOnlyWhatMakesAnAddress)
{
    open();
    QTest::mouseClick(drawer->addButton(), Qt::LeftButton);
    ReferenceFormView* form = drawer->form();
    LabeledFieldRow* doi = form->publicationRow(u"doi"_s);
    LabeledFieldRow* url = form->publicationRow(u"url"_s);
    ASSERT_NE(doi, nullptr);
    ASSERT_NE(url, nullptr);
    // The open buttons are found by object name, so these names must stay the same in the form.
    const QWidget* openDOI = doi->findChild<QWidget*>(u"openDOI"_s);
    const QWidget* openURL = url->findChild<QWidget*>(u"openURL"_s);
    ASSERT_NE(openDOI, nullptr);
    ASSERT_NE(openURL, nullptr);
    EXPECT_EQ(openDOI->toolTip(), u"Open DOI in the browser"_s);
    EXPECT_FALSE(openDOI->isEnabled());
    EXPECT_FALSE(openURL->isEnabled());

    auto* doiField = qobject_cast<QLineEdit*>(doi->field());
    auto* urlField = qobject_cast<QLineEdit*>(url->field());
    QTest::keyClicks(doiField, u"   "_s);
    EXPECT_FALSE(openDOI->isEnabled()) << "spaces only";
    // Added after the three spaces already typed, so the DOI now has blanks on both sides and must
    // still give an address.
    QTest::keyClicks(doiField, u"10.1038/171737a0 "_s);
    EXPECT_TRUE(openDOI->isEnabled());
    // A well-formed address with a host, refused because only http and https can be opened.
    QTest::keyClicks(urlField, u"ftp://example.org/file"_s);
    EXPECT_FALSE(openURL->isEnabled());
    urlField->selectAll();
    QTest::keyClicks(urlField, u"example.org/page"_s);
    EXPECT_TRUE(openURL->isEnabled());
}

TEST(ReferenceLookupRowTest, AnArxivIdIsLookedUpAsItsDoiAndARemovedRowDropsItsAnswer)
{
    testing::FixtureHttpServer server;
    // The id arXiv:2101.00001v2 is asked for as the DOI 10.48550/arXiv.2101.00001: the prefix is
    // put in front and the version v2 is dropped. No other arXiv path has an answer here.
    server.answer("/doi/10.48550/arXiv.2101.00001",
        {.body = R"({"type": "article", "title": "Preprinted", "DOI": "10.48550/arXiv.2101.00001"})"});
    // The delay of two seconds leaves time to destroy the row while its lookup is still running.
    server.answer("/doi/10.1000/slow", {.body = R"({"type": "article", "title": "Late"})", .delayMs = 2000});
    const LookupEndpoints endpoints{.doiResolver = server.url(u"/doi/"_s),
        .crossRefWorks = server.url(u"/works"_s),
        .eUtilitiesSummary = server.url(u"/esummary.fcgi"_s),
        .openLibraryBooks = server.url(u"/books"_s),
        .timeout = std::chrono::milliseconds(60000)};

    ReferenceLookupRow row(endpoints);
    QStringList titles;
    // The expectation inside the handler runs at the moment of the signal, so it fixes the order:
    // first the explanation is set, then the record is handed on.
    QObject::connect(&row, &ReferenceLookupRow::fetched, [&](const Reference& reference) {
        EXPECT_EQ(row.explanation(), u"Filled in from arXiv:2101.00001. Check it over before saving."_s)
            << "the note is there before the record is handed on";
        titles.append(reference.title);
    });
    row.field()->setText(u"arXiv:2101.00001v2"_s);
    row.lookUp();
    ASSERT_TRUE(testing::spinUntil([&] { return !row.isLookingUp(); }));
    // Exactly one title, so the record was handed on once.
    EXPECT_EQ(titles, QStringList({u"Preprinted"_s}));

    // Held by a pointer so that the test can choose the moment the row is destroyed.
    auto removed = std::make_unique<ReferenceLookupRow>(endpoints);
    bool lateAnswer = false;
    QObject::connect(removed.get(), &ReferenceLookupRow::fetched, [&] { lateAnswer = true; });
    removed->field()->setText(u"10.1000/slow"_s);
    removed->lookUp();
    // Waits until the request has reached the server, so the row is removed with an answer truly
    // on its way and not before the lookup began.
    ASSERT_TRUE(testing::spinUntil([&] { return server.requestCount("/doi/10.1000/slow") == 1; }));
    ASSERT_TRUE(removed->isLookingUp());
    removed.reset();
    // Past the moment the answer is sent.
    QTest::qWait(2500);
    EXPECT_FALSE(lateAnswer);
}

} // namespace
} // namespace lumivarka

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// The kinds in the seven groups of the Type menu, and an imported entry
// type in an eighth, "Imported", showing the fields of a raw type.
TEST_F(LibraryDrawerTest, TheTypeMenuGroupsTheKindsAndKeepsAnImportedType)
{
    QList<Reference> references = paper->settings().references;
    // No kind in the menu has this name, so the form has to treat it as an imported type. It is
    // set before open(), because the form builds its menu from the reference it is given.
    references[0].entryType = u"musicscore"_s;
    PaperSettings settings = paper->settings();
    settings.references = references;
    paper->setSettings(settings);
    open(BibliographyLibraryFocus::entry(u"alpha"_s));
    ReferenceFormView* form = drawer->form();
    ASSERT_NE(form, nullptr);
    QComboBox* type = form->typeBox();
    QStringList headings;
    QStringList options;
    for (int i = 0; i < type->count(); ++i) {
        // Headings are items of the same box that cannot be chosen, so the missing enabled flag
        // tells them from the options.
        const bool chosenable = type->model()->flags(type->model()->index(i, 0)) & Qt::ItemIsEnabled;
        (chosenable ? options : headings).append(type->itemText(i).trimmed());
    }
    EXPECT_EQ(headings,
        (QStringList{u"Articles"_s, u"Books"_s, u"Conferences & talks"_s, u"Reports, standards & law"_s,
            u"Data, code & documentation"_s, u"Web & media"_s, u"Other"_s, u"Imported"_s}));
    EXPECT_EQ(options.size(), 28) << "27 kinds and the imported type";
    EXPECT_EQ(options.first(), u"Journal article"_s);
    EXPECT_EQ(type->currentText().trimmed(), u"musicscore"_s);
    EXPECT_NE(form->publicationRow(u"howpublished"_s), nullptr) << "a raw type's fields";
    EXPECT_EQ(form->publicationRow(u"issn"_s), nullptr);

    // A kind chosen: the imported type is gone from the menu.
    const int book = type->findText(u"   Book"_s);
    ASSERT_GE(book, 0);
    type->setCurrentIndex(book);
    // Qt sends activated only when a user makes the choice, not for setCurrentIndex(), so the test
    // sends it itself.
    Q_EMIT type->activated(book);
    // The form answers a choice with a new type box. From here on the old pointer serves only for
    // this comparison, and the box is fetched from the form again.
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return form->typeBox() != type; }));
    EXPECT_EQ(form->typeBox()->findText(u"Imported"_s), -1);
    EXPECT_EQ(form->typeBox()->currentText().trimmed(), u"Book"_s);
}

} // namespace
} // namespace lumivarka
