/*
 * Drives the list of files attached to a paper, with real files from a temporary folder and a
 * desktop that only writes down what it is asked to do. A test opens a paper with its list, drops
 * files on it or uses the rows' fields and menus, and then compares the stored supplements with
 * what the rows show. Dropped bytes are kept in the paper, and opening or previewing works on a
 * copy made from them, not on the dropped file. The last tests need no list and check, from a
 * supplement's record alone, which files may open directly and how their facts are worded.
 */
#include "panels/SupplementList.h"

#include "document/PaperContent.h"
#include "panels/SupplementAddButton.h"
#include "panels/SupplementAttaching.h"
#include "panels/SupplementRow.h"
#include "platform/Json.h"
#include "testing/MenuTesting.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::menuItem;
using lumivarka::testing::menuTitles;

namespace {

// Takes the place of the real desktop: nothing is opened or shown, each request is added to a
// list, and the question about large files is answered from a flag the test sets.
class RecordingDesktop final : public SupplementDesktop {
public:
    bool attachesLargeFiles = true;
    QStringList askedAbout;
    QStringList alerts;
    QStringList opened;
    QStringList revealed;

    bool confirmAttachingLargeFile(const QString& fileName, qint64 bytes) override
    {
        askedAbout.append(fileName + u" "_s + QString::number(bytes));
        return attachesLargeFiles;
    }
    void showAlert(const QString& message, const QString& informativeText) override
    {
        alerts.append(message + u" | "_s + informativeText);
    }
    void openFile(const QString& path) override { opened.append(path); }
    void revealFile(const QString& path) override { revealed.append(path); }
    // Records the call and then hands it to the base class, whose fallback comes back through
    // openFile or revealFile and is recorded there as well.
    void previewFile(const QString& path, bool opensDirectly) override
    {
        previewed.append(path);
        SupplementDesktop::previewFile(path, opensDirectly);
    }
    QStringList previewed;
};

class SupplementListTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works in a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Creates the paper before the list that points to it. The citation style matters because it
    // decides how the rows are numbered.
    void open(bool isEditable = true, CitationStyle style = CitationStyle::apa)
    {
        PaperSettings settings;
        settings.citationStyle = style;
        paper = std::make_unique<PaperContent>(QString(), settings, FileMap(), FileMap(), FileMap());
        list = std::make_unique<SupplementList>(paper.get(), &desktop, isEditable);
        list->resize(320, 400);
        list->show();
    }

    // The file is closed when the function returns, so its contents are complete on disk before
    // the path is dropped.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // Makes a path that exists but cannot be attached, which is how the tests cause a failure.
    QString subfolder(const QString& name)
    {
        EXPECT_TRUE(QDir(folder.path()).mkdir(name));
        return folder.filePath(name);
    }

    // Drops the files on the list as the desktop would; whether it was taken.
    bool drop(const QStringList& paths)
    {
        // The events only point to this data, so it lives until both have been delivered.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        const QPointF at(20, 20);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.get(), &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.get(), &dropped);
        // A drop counts as taken only if the list accepted both events. The drop is sent even
        // after a refused enter, so a read-only list has to hold out against both.
        return enter.isAccepted() && dropped.isAccepted();
    }

    // What the paper stores, in its order; rowLabels() gives what the list displays, so the two
    // together show whether the rows keep up.
    QStringList titles() const
    {
        QStringList result;
        for (const Supplement& supplement : paper->settings().supplements)
            result.append(supplement.title);
        return result;
    }

    QStringList rowLabels() const
    {
        QStringList result;
        for (const SupplementRow* row : list->rows())
            result.append(row->numberLabel()->text() + u" "_s + row->titleField()->text());
        return result;
    }

    // Fills a new menu from the row each time, so it reflects the row's present state. The item
    // must be enabled, because triggering a disabled one would do nothing and the test would fail
    // later for no clear reason.
    void runMenuItem(int row, const QString& title)
    {
        QMenu menu;
        list->rows().at(row)->fillMenu(menu);
        QAction* item = menuItem(menu, title);
        ASSERT_NE(item, nullptr) << title.toStdString();
        ASSERT_TRUE(item->isEnabled()) << title.toStdString();
        item->trigger();
    }

    // The list is destroyed first and the folder last, so the paper and the desktop outlive the
    // list that points to them.
    QTemporaryDir folder;
    RecordingDesktop desktop;
    std::unique_ptr<PaperContent> paper;
    std::unique_ptr<SupplementList> list;
};

TEST_F(SupplementListTest, AnEmptyListSaysHowToAddOrThatThereAreNone)
{
    open(true);
    EXPECT_TRUE(list->emptyLabel()->isVisible());
    EXPECT_EQ(list->emptyLabel()->text(), u"Drop files here, or press +"_s);
    // The text changes on the open list, without building it again.
    list->setEditable(false);
    EXPECT_EQ(list->emptyLabel()->text(), u"No supplements"_s);
}

TEST_F(SupplementListTest, DroppedFilesAreAttachedAndWhatFailedIsSaidUntilTheNextDrop)
{
    open();
    const QString data = file(u"data.csv"_s, "a,b\n1,2\n");
    const QString notAFile = subfolder(u"figures"_s);
    const QString script = file(u"analysis.R"_s, "print(1)\n");

    // The folder lies between two good files, so this also shows that a failure does not end the
    // batch and that the numbering has no gap.
    ASSERT_TRUE(drop({data, notAFile, script}));
    EXPECT_EQ(titles(), QStringList({u"data"_s, u"analysis"_s}));
    EXPECT_EQ(rowLabels(), QStringList({u"S1 data"_s, u"S2 analysis"_s}));
    EXPECT_FALSE(list->emptyLabel()->isVisible());
    EXPECT_EQ(list->failureText(), u"Couldn’t read “figures” — It is a folder, not a file."_s);
    // The bytes are filed under the supplement's stored name, not under its title or the path it
    // came from.
    EXPECT_EQ(paper->supplementFiles().value(paper->settings().supplements.first().storedName), "a,b\n1,2\n");

    // The same file again is not a duplicate to be dropped: it becomes a third supplement. A drop
    // without failures also clears the old message.
    ASSERT_TRUE(drop({data}));
    EXPECT_EQ(titles(), QStringList({u"data"_s, u"analysis"_s, u"data"_s}));
    EXPECT_TRUE(list->failureText().isEmpty());

    // None of the three can be read: one is a known folder, one does not exist, one is a new
    // folder. Only the first is explained, and the other two are counted.
    ASSERT_TRUE(drop({notAFile, folder.filePath(u"gone.txt"_s), subfolder(u"more"_s)}));
    EXPECT_TRUE(list->failureText().startsWith(u"Couldn’t read “figures” — It is a folder, not a file. — and 2 more "
                                               u"couldn’t be attached."_s))
        << list->failureText().toStdString();
    EXPECT_EQ(titles().size(), 3);
}

TEST_F(SupplementListTest, AReadOnlyListRefusesDrops)
{
    open(false);
    EXPECT_FALSE(drop({file(u"data.csv"_s, "x")}));
    EXPECT_TRUE(paper->settings().supplements.isEmpty());
    EXPECT_TRUE(list->failureText().isEmpty());
}

TEST_F(SupplementListTest, AFileOverTheLimitIsAttachedOnlyWhenTheUserAgrees)
{
    open();
    const QString large = folder.filePath(u"scan.tif"_s);
    {
        QFile out(large);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // One byte above the limit, the smallest size that must be asked about.
        ASSERT_TRUE(out.resize(supplements::largeFileBytes + 1)); // sparse: nothing is written
    }
    desktop.attachesLargeFiles = false;
    ASSERT_TRUE(drop({large, file(u"small.txt"_s, "x")}));
    // Only the large file is asked about, and the refusal skips it without being reported as a
    // failure; the small file is attached all the same.
    EXPECT_EQ(desktop.askedAbout, QStringList({u"scan.tif 100000001"_s}));
    EXPECT_EQ(titles(), QStringList({u"small"_s}));
    EXPECT_TRUE(list->failureText().isEmpty());
}

TEST_F(SupplementListTest, TypingInARowWritesItsTitleAndDescription)
{
    open();
    ASSERT_TRUE(drop({file(u"data.csv"_s, "x")}));
    SupplementRow* row = list->rows().first();
    // The title starts as the file name without its extension, so it is selected first and typing
    // replaces it; the description starts empty.
    row->titleField()->selectAll();
    QTest::keyClicks(row->titleField(), u"Raw data"_s);
    QTest::keyClicks(row->descriptionField(), u"One row per patient"_s);
    ASSERT_EQ(list->rows().first(), row); // the row was kept while its record changed
    const Supplement& stored = paper->settings().supplements.first();
    EXPECT_EQ(stored.title, u"Raw data"_s);
    EXPECT_EQ(stored.caption, u"One row per patient"_s);
    // The facts go on naming the file as it was attached, whatever title the user gives it.
    EXPECT_EQ(row->factsLabel()->toolTip(), u"data.csv · CSV, 1 B"_s);
}

TEST_F(SupplementListTest, RowsMoveByTheirMenuAndAreLabelledByTheCitationStyle)
{
    open(true, CitationStyle::ama);
    ASSERT_TRUE(drop({file(u"a.txt"_s, "a"), file(u"b.txt"_s, "b"), file(u"c.txt"_s, "c")}));
    EXPECT_EQ(rowLabels(), QStringList({u"1 a"_s, u"2 b"_s, u"3 c"_s}));

    QMenu first;
    list->rows().first()->fillMenu(first);
    EXPECT_EQ(menuTitles(first),
        QStringList({u"Quick Look"_s, u"Open"_s, u"-"_s, u"Move Up"_s, u"Move Down"_s, u"-"_s, u"Remove"_s}));
    // The first row cannot go up and the last cannot go down; the items stay in the menu but are
    // disabled.
    EXPECT_FALSE(menuItem(first, u"Move Up"_s)->isEnabled());
    QMenu last;
    list->rows().last()->fillMenu(last);
    EXPECT_FALSE(menuItem(last, u"Move Down"_s)->isEnabled());

    // From a, b, c, moving row 0 down gives b, a, c; moving row 2, now c, up gives b, c, a. The
    // numbers belong to the places and do not travel with the files.
    runMenuItem(0, u"Move Down"_s);
    EXPECT_EQ(titles(), QStringList({u"b"_s, u"a"_s, u"c"_s}));
    runMenuItem(2, u"Move Up"_s);
    EXPECT_EQ(rowLabels(), QStringList({u"1 b"_s, u"2 c"_s, u"3 a"_s}));

    // The style is changed on the paper, not on the list, and the rows must pick up the new labels
    // from there.
    PaperSettings settings = paper->settings();
    settings.citationStyle = CitationStyle::apa;
    paper->setSettings(settings);
    EXPECT_EQ(rowLabels(), QStringList({u"S1 b"_s, u"S2 c"_s, u"S3 a"_s}));

    // A read-only list keeps only the items that look at a file; moving and removing vanish rather
    // than being disabled.
    list->setEditable(false);
    QMenu readOnly;
    list->rows().first()->fillMenu(readOnly);
    EXPECT_EQ(menuTitles(readOnly), QStringList({u"Quick Look"_s, u"Open"_s}));
    EXPECT_FALSE(list->rows().first()->titleField()->isEnabled());
}

TEST_F(SupplementListTest, RemovingTheLastSupplementShowsTheEmptyTextAndLeavesATombstone)
{
    open();
    ASSERT_TRUE(drop({file(u"a.txt"_s, "a")}));
    // Copied before the removal, because the id and stored name are needed after the record has
    // left the paper.
    const Supplement attached = paper->settings().supplements.first();
    runMenuItem(0, u"Remove"_s);
    QApplication::processEvents();
    EXPECT_TRUE(list->rows().isEmpty());
    EXPECT_TRUE(list->emptyLabel()->isVisible());
    // The id stays behind in the list of deleted supplements, although the record and its bytes
    // are gone.
    EXPECT_TRUE(paper->settings().deletedSupplements.contains(json::uuidString(attached.id)));
    EXPECT_FALSE(paper->supplementFiles().contains(attached.storedName));
}

// Removing a row from its own menu pulls the row away while that menu is still in use, so both
// have to be taken down without one relying on the other.
TEST_F(SupplementListTest, ARightClickPopsUpTheRowsMenuWhichRemovesItsOwnRowSafely)
{
    open();
    ASSERT_TRUE(drop({file(u"a.txt"_s, "a"), file(u"b.txt"_s, "b")}));
    SupplementRow* row = list->rows().first();
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
    // The event returns while the menu is still open: no event loop of its own.
    QApplication::sendEvent(row, &event);
    // The menu belongs to the row and is not handed out, so it is found as the popup now open.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menuTitles(*menu).contains(u"Remove"_s));
    // Turns null once the menu is destroyed, which lets the wait below see that it is not left
    // behind.
    const QPointer<QMenu> shown(menu);
    QAction* remove = menuItem(*menu, u"Remove"_s);
    ASSERT_NE(remove, nullptr);
    // Chosen as a click would: the item fires and the menu closes, while the
    // row that owns it is dropped from the list.
    remove->trigger();
    menu->close();
    // Waits for both ends: the menu destroyed and the list down to one row.
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return shown.isNull() && list->rows().size() == 1; }));
    EXPECT_EQ(titles(), QStringList({u"b"_s}));
}

TEST_F(SupplementListTest, ContentOpensDirectlyWhileScriptsAndPagesAreOnlyShown)
{
    open();
    // One file of each sort: an image, with its extension in capitals, and a shell script, which
    // must never be started from here.
    ASSERT_TRUE(drop({file(u"figure.PNG"_s, "png"), file(u"run.sh"_s, "#!/bin/sh\nrm -rf ~\n")}));
    list->rows().at(0)->openOrReveal();
    runMenuItem(1, u"Show in File Manager"_s);
    ASSERT_EQ(desktop.opened.size(), 1);
    ASSERT_EQ(desktop.revealed.size(), 1);
    EXPECT_TRUE(desktop.opened.first().endsWith(u"/figure.PNG"_s));
    EXPECT_TRUE(desktop.revealed.first().endsWith(u"/run.sh"_s));
    // The path handed to the desktop leads to a file with the bytes that were attached.
    QFile copy(desktop.opened.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "png");

    QMenu menu;
    list->rows().at(1)->fillMenu(menu);
    // The item takes the place that Open has in the menu of a file that may be opened.
    EXPECT_EQ(menu.actions().at(1)->text(), u"Show in File Manager"_s);
}

// A double click and "Quick Look" preview the supplement's copy; where the
// desktop has no previewer, content opens and a script is only shown.
TEST_F(SupplementListTest, QuickLookPreviewsTheCopyAndWithoutAPreviewerFallsBackSafely)
{
    open();
    ASSERT_TRUE(drop({file(u"figure.PNG"_s, "png"), file(u"run.sh"_s, "#!/bin/sh\nrm -rf ~\n")}));
    // The double click goes to the row itself, close to its corner and so away from the fields
    // inside it.
    QTest::mouseDClick(list->rows().at(0), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    runMenuItem(1, u"Quick Look"_s);
    ASSERT_EQ(desktop.previewed.size(), 2);
    EXPECT_TRUE(desktop.previewed.at(0).endsWith(u"/figure.PNG"_s));
    EXPECT_TRUE(desktop.previewed.at(1).endsWith(u"/run.sh"_s));
    // The fallback receives the very path that was to be previewed: the image's is opened, the
    // script's only shown in its folder.
    EXPECT_EQ(desktop.opened, QStringList{desktop.previewed.at(0)});
    EXPECT_EQ(desktop.revealed, QStringList{desktop.previewed.at(1)});
}

TEST_F(SupplementListTest, ACopyThatCannotBeMadeIsReportedWithItsCause)
{
    open();
    ASSERT_TRUE(drop({file(u"data.csv"_s, "x")}));
    // Takes the bytes away but leaves the record, so the row is still there while no copy can be
    // made from it.
    paper->setSupplementFiles(FileMap());
    list->rows().first()->openOrReveal();
    EXPECT_TRUE(desktop.opened.isEmpty());
    ASSERT_EQ(desktop.alerts.size(), 1);
    EXPECT_EQ(desktop.alerts.first(),
        u"Couldn’t open “data.csv” | Its temporary copy couldn’t be made: The file “data.csv” doesn’t exist."_s);
}

TEST_F(SupplementListTest, TheAddButtonAlertsWithWhatCouldNotBeAttached)
{
    open();
    // The button shares the paper and the desktop with the list but reports on its own: its
    // failures go to an alert, and the list's message stays empty.
    SupplementAddButton button(paper.get(), &desktop);
    EXPECT_EQ(button.toolTip(), u"Attach supplementary files"_s);
    // Hands over the paths as if they had been chosen, so no file panel has to open.
    button.attachChosen({file(u"a.txt"_s, "a"), subfolder(u"b"_s)});
    EXPECT_EQ(titles(), QStringList({u"a"_s}));
    EXPECT_EQ(
        desktop.alerts, QStringList({u"Couldn’t attach the file | Couldn’t read “b” — It is a folder, not a file."_s}));
    EXPECT_TRUE(list->failureText().isEmpty());
}

// Only the file name is set on the supplement, so the decision rests on the name: the extension in
// either case of letters, and no path in it. The name ../x.pdf is refused although its extension
// would pass.
TEST(SupplementAttaching, OnlyContentKindsOpenDirectly)
{
    struct Case {
        const char* name;
        QString fileName;
        bool opens;
    };
    const Case cases[] = {
        {"PDF", u"paper.pdf"_s, true},
        {"image in capitals", u"Figure.JPG"_s, true},
        {"comma-separated data", u"data.csv"_s, true},
        {"tab-separated data", u"data.tsv"_s, true},
        {"plain text", u"notes.txt"_s, true},
        {"word-processing document", u"letter.docx"_s, true},
        {"spreadsheet", u"table.ods"_s, true},
        {"shell script", u"run.sh"_s, false},
        {"desktop entry", u"start.desktop"_s, false},
        {"web page", u"index.html"_s, false},
        {"vector image that can hold scripts", u"plot.svg"_s, false},
        {"program source", u"analysis.py"_s, false},
        {"no extension", u"README"_s, false},
        {"unsafe name", u"../x.pdf"_s, false},
    };
    for (const Case& c : cases) {
        Supplement supplement;
        supplement.fileName = c.fileName;
        EXPECT_EQ(supplements::canOpenDirectly(supplement), c.opens) << c.name;
    }
}

// Sizes count in thousands, so 12,300 bytes read 12.3 KB, and the locale sets the decimal sign:
// 1,500 bytes read 1,5 KB in German. A name without an extension leaves the kind out altogether.
TEST(SupplementAttaching, FactsLineNamesTheFileKindAndSizeInThePapersLocale)
{
    struct Case {
        const char* name;
        QString fileName;
        qint64 bytes;
        QLocale locale;
        QString expected;
    };
    const Case cases[] = {
        {"data", u"data.csv"_s, 12'300, QLocale(u"en"_s), u"data.csv · CSV, 12.3 KB"_s},
        {"no extension", u"README"_s, 512, QLocale(u"en"_s), u"README · 512 B"_s},
        {"decimal comma", u"scan.tif"_s, 1'500, QLocale(u"de"_s), u"scan.tif · TIF, 1,5 KB"_s},
    };
    for (const Case& c : cases) {
        Supplement supplement;
        supplement.fileName = c.fileName;
        supplement.byteCount = c.bytes;
        EXPECT_EQ(supplements::factsLine(supplement, c.locale), c.expected) << c.name;
    }
}

} // namespace
