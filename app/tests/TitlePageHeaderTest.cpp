// The title page header of a real document window in the offscreen
// platform: what it shows for a paper read from disk, the title a first
// "# " line becomes, editing the title in place down to settings.json, long
// titles, logos, and a window that may not edit.

#include "app/TitlePageHeader.h"

#include "AppTesting.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "app/TitleLineField.h"
#include "app/window/WindowPanels.h"
#include "brands/BrandApplication.h"
#include "document/PaperDocument.h"
#include "document/ShareInfoProvider.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using apptest::metadataField;
using apptest::ReadOnlySharedProvider;
using apptest::spinUntil;
using testing::pngBytes;

// The role defaults to author, so a fixture names a role just where the header has to tell an
// investigator from the writers of the byline.
AuthorEntry author(const QString& name, const QString& affiliation, ContributorRole role = ContributorRole::author)
{
    AuthorEntry entry;
    entry.name = name;
    entry.affiliation = affiliation;
    entry.role = role;
    return entry;
}

// Gives the words a reader sees, whichever format the label uses. Rich text goes through a
// QTextDocument, which drops the tags and turns line breaks into "\n"; a raised affiliation number
// comes out as an ordinary digit. A label left on Qt::AutoText takes this branch too.
QString plainText(const QLabel* label)
{
    if (label->textFormat() == Qt::PlainText)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// Gives each test its own folder and scripted prompts, with the controller left empty until
// startController() is called. open(), save() and the other window helpers need that call first.
// The usual path is to write a paper into the folder, open it, act on the header's labels and
// fields, and then compare the document's settings, the undo stack and the file on disk.
class TitlePageHeaderTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, yet TearDown() still runs, which is one reason it
    // checks for a controller before quitting.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void TearDown() override
    {
        if (controller) {
            // Quitting with edited papers asks about unsaved changes, and several tests end with
            // edits. assign() also drops answers a test left unused, so the choices here are all
            // the same.
            prompts->unsavedChoices.assign(8, DocumentPrompts::UnsavedChoice::dontSave);
            controller->quit();
            // The windows are gone before the prompts are checked, so a question or an error
            // raised while closing still counts against the test.
            spinUntil([&] { return controller->windows().isEmpty(); });
        }
        EXPECT_TRUE(prompts->unexpected.isEmpty()) << prompts->unexpected.join(u", "_s).toStdString();
        EXPECT_TRUE(prompts->errors.isEmpty()) << prompts->errors.value(0).details.toStdString();
    }

    // Starts a controller with the fixture's prompts, and can be called again within a test to
    // read a paper afresh. Without a provider, the sharing option keeps its default.
    DocumentController& startController(std::shared_ptr<ShareInfoProvider> shareInfo = {})
    {
        // The old controller is destroyed before the new one is built. Assigning make_unique alone
        // would do it the other way round, and two controllers would live side by side for a
        // moment.
        controller.reset();
        DocumentController::Options options;
        options.prompts = prompts;
        // A minute is far longer than a test takes, so what the tests read from disk comes from
        // their own save() calls and not from an autosave in between.
        options.autosaveDelay = 60s;
        options.autosaveCeiling = 240s;
        if (shareInfo)
            options.shareInfo = std::move(shareInfo);
        controller = std::make_unique<DocumentController>(options);
        return *controller;
    }

    // Returns null when the path does not open as exactly one window, when that window is not
    // exposed, or when its header does not settle in time. Callers assert on the pointer before
    // they use it.
    DocumentWindow* open(const QString& path)
    {
        const QList<DocumentWindow*> opened = controller->open({path});
        if (opened.size() != 1 || !QTest::qWaitForWindowExposed(opened.first()))
            return nullptr;
        DocumentWindow* window = opened.first();
        // The header is made anew once the window has settled on the title
        // page's first signature.
        const EditorView* view = window->editorView();
        // Compares the signature the view's header was made with to the one the document's
        // settings give now. A label fetched before the two agree could belong to the header that
        // is about to be replaced.
        if (!spinUntil([&] {
                return view->headerSignature() == EditorView::titleBlockSignature(window->document()->settings());
            }))
            return nullptr;
        return window;
    }

    static TitlePageHeader* headerOf(DocumentWindow* window) { return window->editorView()->titlePageHeader(); }
    // Searches the header's children at any depth by object name, and gives null if no label has
    // it. The header is asked for on each call, so after a rebuild the next call finds the new
    // label; a pointer kept from an earlier call would not follow.
    static QLabel* part(DocumentWindow* window, const QString& name)
    {
        return headerOf(window)->findChild<QLabel*>(name);
    }
    // The fields are children of the header even while nothing is being edited, so tests can ask
    // for one and check that it is not visible.
    static TitleLineField* lineEditor(DocumentWindow* window, const QString& name)
    {
        return headerOf(window)->findChild<TitleLineField*>(name);
    }
    static PaperColumnTextView* textOf(DocumentWindow* window) { return window->editorView()->editor()->textView(); }

    // The header fits above the first line of text: the text starts below
    // all of it, and the header is as tall as it asks to be.
    static bool headerSitsAboveTheText(DocumentWindow* window)
    {
        const QWidget* frame = textOf(window)->headerHost();
        const auto* hosted = qobject_cast<const HostedHeaderFrame*>(frame);
        // Both halves are needed. The inset alone would also pass for a header squeezed too small,
        // with its last lines cut off, and the height alone says nothing about where the text
        // starts. Layout settles over several turns of the event loop, so tests wait on this with
        // spinUntil().
        return hosted != nullptr && hosted->height() == hosted->neededHeight()
            && textOf(window)->textInset().y() >= hosted->height();
    }

    // Turns the controller's callback into a plain result. The optional tells "no answer yet" from
    // "answered false"; a save that fails and one that never answers both return false.
    bool save(DocumentWindow* window)
    {
        std::optional<bool> result;
        controller->save(window, [&](bool saved) { result = saved; });
        return spinUntil([&] { return result.has_value(); }) && *result;
    }

    // Reads the title page from the saved package itself, past the open document. Qt's JSON calls
    // give empty values for what is missing, so an absent file or key shows up in a test as an
    // empty string or object, not as a crash.
    QJsonObject titlePageOnDisk(const QString& path)
    {
        const QByteArray json = apptest::packageFiles(path).value(u"settings.json"_s);
        return QJsonDocument::fromJson(json).object().value(u"titlePage"_s).toObject();
    }

    QTemporaryDir dir;
    std::shared_ptr<apptest::ScriptedPrompts> prompts = std::make_shared<apptest::ScriptedPrompts>();
    // Declared last and so destroyed first, while the prompts it was given and the folder its
    // papers lie in still exist.
    std::unique_ptr<DocumentController> controller;
};

TEST_F(TitlePageHeaderTest, AnOpenedPaperShowsItsTitlePageOverTheText)
{
    const QString path = dir.filePath(u"Reefs.lumivarka"_s);
    PaperSettings settings;
    settings.titlePage.title = u"Coral <b>Reefs</b> at Night"_s;
    // Two authors share one affiliation, one has a blank name, one has no affiliation and one is
    // not an author. Only "Reef Institute" should therefore get a number: "Nowhere" and
    // "Elsewhere" belong to people the byline leaves out.
    settings.titlePage.structuredAuthors = {
        author(u"Dr. Anna-Lena van Dorp"_s, u"Reef Institute"_s),
        author(u"   "_s, u"Nowhere"_s),
        author(u"Ben Okafor"_s, u"Reef Institute"_s),
        author(u"Chi Tran"_s, u""_s),
        author(u"Dana Investigator"_s, u"Elsewhere"_s, ContributorRole::investigator),
    };
    settings.titlePage.customFields = {metadataField(u"Subtitle"_s, u"A field guide"_s),
        metadataField(u"Keywords"_s, u"reefs, night"_s), metadataField(u"Reviewer"_s, u""_s)};
    apptest::writePaper(path, u"The reef wakes after dark.\n"_s, settings);

    startController();
    DocumentWindow* window = open(path);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(headerOf(window), nullptr);

    // Markup in a title is text, not formatting.
    EXPECT_EQ(part(window, u"title"_s)->text(), u"Coral <b>Reefs</b> at Night"_s);
    EXPECT_EQ(part(window, u"subtitle"_s)->text(), u"A field guide"_s);
    EXPECT_TRUE(part(window, u"subtitle"_s)->isVisible());

    // Authors only, blank names left out, one number per affiliation line.
    const QWidget* byline = headerOf(window)->findChild<QWidget*>(u"byline"_s);
    ASSERT_TRUE(byline->isVisible());
    QStringList names;
    for (const QLabel* item : byline->findChildren<QLabel*>()) {
        // The labels of the names carry no object name, which sets them apart from named helpers
        // in the byline such as "bylineFullName".
        if (item->objectName().isEmpty())
            names.append(plainText(item));
    }
    // The title "Dr." is dropped, given names shrink to initials with the hyphen kept ("Anna-Lena"
    // to "A.-L."), and "van Dorp" stays whole. The comma and space belong to the label before
    // them, so the last name has none.
    EXPECT_EQ(names, (QStringList{u"A.-L. van Dorp1, "_s, u"B. Okafor1, "_s, u"C. Tran"_s}));

    // The name under the pointer shows its full form above it, and only while
    // the pointer is there; entering the next name first keeps that one.
    QList<QLabel*> items;
    for (QLabel* item : byline->findChildren<QLabel*>()) {
        if (item->objectName().isEmpty())
            items.append(item);
    }
    ASSERT_EQ(items.size(), 3);
    // The hover is played by sending the events straight to the labels, with no real pointer
    // involved. sendEvent() does not take ownership, so one enter and one leave event on the stack
    // serve both names.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(items[0], &enter);
    auto* fullName = byline->findChild<QLabel*>(u"bylineFullName"_s);
    ASSERT_NE(fullName, nullptr);
    EXPECT_TRUE(fullName->isVisible());
    EXPECT_TRUE(fullName->text().contains(u"Anna-Lena"_s)) << fullName->text().toStdString();
    // The full name lies over the byline. If it took mouse events, it could come under the
    // pointer, end the hover that shows it and so hide itself again.
    EXPECT_TRUE(fullName->testAttribute(Qt::WA_TransparentForMouseEvents));
    QApplication::sendEvent(items[1], &enter);
    QApplication::sendEvent(items[0], &leave);
    EXPECT_TRUE(fullName->isVisible()) << "the next name, entered first, stays hovered";
    EXPECT_TRUE(fullName->text().contains(u"Okafor"_s)) << fullName->text().toStdString();
    QApplication::sendEvent(items[1], &leave);
    EXPECT_FALSE(fullName->isVisible());
    EXPECT_EQ(plainText(part(window, u"affiliations"_s)), u"1 Reef Institute"_s);

    // The subtitle is missing here because it has its own label, while a field with an empty value
    // is still listed with its name.
    EXPECT_EQ(plainText(part(window, u"properties"_s)), u"Keywords: reefs, night\nReviewer: "_s);
    EXPECT_FALSE(part(window, u"logo"_s)->isVisible()) << "the paper has no logo";
    EXPECT_TRUE(spinUntil([&] { return headerSitsAboveTheText(window); }));
}

TEST_F(TitlePageHeaderTest, AFirstHeadingTypedInANewPaperIsTheTitleAfterReopening)
{
    const QString path = dir.filePath(u"My Title.lumivarka"_s);
    startController();
    DocumentWindow* window = controller->newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(part(window, u"title"_s)->text(), u"Untitled"_s) << "the placeholder of an empty title";
    window->activateWindow();
    textOf(window)->setFocus();
    QTest::keyClicks(textOf(window), u"# My Title"_s);
    QTest::keyClick(textOf(window), Qt::Key_Return);
    QTest::keyClicks(textOf(window), u"First words."_s);
    // A new paper has no path yet, so saving asks for one; the answer has to be in place before
    // save() is called.
    prompts->saveLocations.push_back(path);
    ASSERT_TRUE(save(window));
    prompts->unsavedChoices.assign(1, DocumentPrompts::UnsavedChoice::dontSave);
    std::optional<bool> closed;
    controller->close(window, [&](bool done) { closed = done; });
    ASSERT_TRUE(spinUntil([&] { return closed.has_value(); }));

    // A fresh controller makes sure that the title comes from the file, not from anything the
    // first window still held.
    startController();
    window = open(path);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(part(window, u"title"_s)->text(), u"My Title"_s);
    EXPECT_FALSE(textOf(window)->document()->toPlainText().contains(u"My Title"_s))
        << "the title moved out of the text";
    EXPECT_TRUE(spinUntil([&] { return headerSitsAboveTheText(window); }));
}

TEST_F(TitlePageHeaderTest, TitleAndSubtitleAreEditedInPlaceOneUndoableStepEach)
{
    const QString path = dir.filePath(u"Draft.lumivarka"_s);
    PaperSettings settings;
    settings.titlePage.title = u"Old Title"_s;
    apptest::writePaper(path, u"Body.\n"_s, settings);
    startController();
    DocumentWindow* window = open(path);
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    enum class Ending { returnKey, focusLeaves, escape };
    // The cases share one window and run in this order, each starting from the title the last one
    // left. That is why Escape is expected to leave "Reefs by Night", written by the case before
    // it, and not "Old Title".
    const struct {
        const char* name;
        Ending ending;
        QString typed;
        QString title;
        int newSteps;
    } cases[] = {
        {"Return writes the title and goes on to the subtitle", Ending::returnKey, u"Night Reefs"_s, u"Night Reefs"_s,
            1},
        {"leaving the field writes it", Ending::focusLeaves, u"Reefs by Night"_s, u"Reefs by Night"_s, 1},
        {"Escape leaves it as it was", Ending::escape, u"Discarded"_s, u"Reefs by Night"_s, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The undo stack carries over from case to case, so each one is measured against its own
        // starting count.
        const int steps = window->undoStack()->count();
        QTest::mouseDClick(part(window, u"title"_s), Qt::LeftButton);
        TitleLineField* editor = lineEditor(window, u"titleEditor"_s);
        ASSERT_TRUE(editor->isVisible());
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == editor; }));
        EXPECT_TRUE(lineEditor(window, u"subtitleEditor"_s)->isHidden());
        EXPECT_EQ(part(window, u"subtitle"_s)->text(), u"Subtitle"_s) << "an empty subtitle is offered";
        // The expected title is the typed text alone, so opening the field by double-click must
        // leave the old title selected for the first key to replace.
        QTest::keyClicks(editor, c.typed);
        switch (c.ending) {
        case Ending::returnKey:
            QTest::keyClick(editor, Qt::Key_Return);
            EXPECT_TRUE(
                spinUntil([&] { return QApplication::focusWidget() == lineEditor(window, u"subtitleEditor"_s); }));
            // The subtitle field is left with nothing typed, which is how the check below finds
            // out that passing through it adds no custom field.
            QTest::keyClick(lineEditor(window, u"subtitleEditor"_s), Qt::Key_Return);
            EXPECT_TRUE(spinUntil([&] { return QApplication::focusWidget() == textOf(window); }))
                << "Return in the subtitle goes on into the text";
            break;
        case Ending::focusLeaves:
            textOf(window)->setFocus();
            break;
        case Ending::escape:
            QTest::keyClick(editor, Qt::Key_Escape);
            break;
        }
        EXPECT_FALSE(editor->isVisible());
        EXPECT_TRUE(part(window, u"title"_s)->isVisible());
        EXPECT_FALSE(part(window, u"subtitle"_s)->isVisible()) << "the empty subtitle goes with the editing";
        EXPECT_EQ(window->document()->settings().titlePage.title, c.title);
        EXPECT_EQ(part(window, u"title"_s)->text(), c.title);
        EXPECT_EQ(window->undoStack()->count(), steps + c.newSteps);
        EXPECT_EQ(window->document()->settings().titlePage.customFields.size(), 0)
            << "an untouched empty subtitle adds no field";
    }
    // windowTitle() returns the raw string, in which "[*]" is Qt's placeholder for the mark of a
    // modified window.
    EXPECT_EQ(window->windowTitle(), u"Reefs by Night[*]"_s);

    // The subtitle: typed into the offered line, it becomes a field.
    QTest::mouseDClick(part(window, u"title"_s), Qt::LeftButton);
    // The paper has no subtitle yet, so its label shows only while the title is being edited. The
    // double-click on the title has to come first to give this one something to hit.
    QTest::mouseDClick(part(window, u"subtitle"_s), Qt::LeftButton);
    TitleLineField* subtitleEditor = lineEditor(window, u"subtitleEditor"_s);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == subtitleEditor; }));
    QTest::keyClicks(subtitleEditor, u"A field guide"_s);
    QTest::keyClick(subtitleEditor, Qt::Key_Return);
    EXPECT_EQ(window->document()->settings().titlePage.subtitle(), u"A field guide"_s);
    EXPECT_TRUE(part(window, u"subtitle"_s)->isVisible());
    EXPECT_EQ(part(window, u"subtitle"_s)->text(), u"A field guide"_s);

    ASSERT_TRUE(save(window));
    const QJsonObject onDisk = titlePageOnDisk(path);
    EXPECT_EQ(onDisk.value(u"title"_s).toString(), u"Reefs by Night"_s);
    EXPECT_EQ(onDisk.value(u"customFields"_s)[0][u"value"_s].toString(), u"A field guide"_s);

    // One undo takes back one edit, whole.
    window->undoStack()->undo();
    EXPECT_EQ(window->document()->settings().titlePage.customFields.size(), 0);
    EXPECT_FALSE(part(window, u"subtitle"_s)->isVisible());
    // The stack holds "Night Reefs", "Reefs by Night" and the subtitle, in that order. The first
    // undo removed the subtitle; this one takes back the second title, which brings back the first
    // edit and not the title the paper was opened with.
    window->undoStack()->undo();
    EXPECT_EQ(window->document()->settings().titlePage.title, u"Night Reefs"_s);
    EXPECT_EQ(part(window, u"title"_s)->text(), u"Night Reefs"_s);
    ASSERT_TRUE(save(window));
    EXPECT_EQ(titlePageOnDisk(path).value(u"title"_s).toString(), u"Night Reefs"_s);

    // A save while the title is being typed writes what is typed so far;
    // the typing goes on in the title (autosaves and the menu bar save too).
    QTest::mouseDClick(part(window, u"title"_s), Qt::LeftButton);
    ASSERT_TRUE(lineEditor(window, u"titleEditor"_s)->isVisible());
    QTest::keyClicks(lineEditor(window, u"titleEditor"_s), u"Saved Mid-Edit"_s);
    ASSERT_TRUE(save(window));
    EXPECT_EQ(titlePageOnDisk(path).value(u"title"_s).toString(), u"Saved Mid-Edit"_s);
    ASSERT_TRUE(lineEditor(window, u"titleEditor"_s)->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), lineEditor(window, u"titleEditor"_s));
    // These keys must be added after what is there. Had the save filled the field anew and
    // selected its text, they would replace "Saved Mid-Edit" and the title below would be just ",
    // Then More".
    QTest::keyClicks(lineEditor(window, u"titleEditor"_s), u", Then More"_s);
    textOf(window)->setFocus();
    EXPECT_FALSE(lineEditor(window, u"titleEditor"_s)->isVisible());
    EXPECT_EQ(window->document()->settings().titlePage.title, u"Saved Mid-Edit, Then More"_s);
}

TEST_F(TitlePageHeaderTest, ALongTitleWrapsAndPushesTheTextDown)
{
    const QString path = dir.filePath(u"Long.lumivarka"_s);
    PaperSettings settings;
    settings.titlePage.title = u"Short"_s;
    apptest::writePaper(path, u"Body.\n"_s, settings);
    startController();
    DocumentWindow* window = open(path);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(spinUntil([&] { return headerSitsAboveTheText(window); }));
    // Fetched on each use, since new settings can make the header anew and leave an earlier label
    // behind.
    const auto title = [&] { return part(window, u"title"_s); };
    const int oneLine = title()->height();
    const double shortInset = textOf(window)->textInset().y();

    // Starts from a copy of the document's current settings, so that setSettings() changes the
    // title and nothing else.
    PaperSettings longer = window->document()->settings();
    longer.titlePage.title = u"Nocturnal Feeding, Spawning and Predator Avoidance of Reef Fishes "
                             "Observed Over Three Monsoon Seasons on the Outer Slopes"_s;
    window->document()->setSettings(longer);
    // The text is checked along with the layout because the short title's header already sat well
    // above the text; the layout alone could pass before the new title had arrived.
    ASSERT_TRUE(spinUntil([&] { return title()->text() == longer.titlePage.title && headerSitsAboveTheText(window); }));
    EXPECT_GE(title()->height(), 2 * oneLine) << "the title wraps instead of running off the column";
    EXPECT_LE(title()->geometry().right(), headerOf(window)->width());
    EXPECT_GE(textOf(window)->textInset().y(), shortInset + oneLine);

    // The window narrows: more lines, and still nothing under the text.
    window->resize(720, 800);
    // The width shows that the resize has reached the header. Without it, the wait could end at
    // once on the layout of the wider window.
    EXPECT_TRUE(spinUntil([&] { return headerSitsAboveTheText(window) && title()->width() < 700; }));
}

// Keys as a keyboard layout sends them: a key without a Qt key code of its
// own (a dash, a no-break space) comes as its text.
void typeInto(QWidget* widget, const QString& text)
{
    // Goes through the text one UTF-16 unit at a time, so it suits characters that fit in one
    // unit, like the dash, ellipsis and no-break space used here. A character made of a surrogate
    // pair would arrive as two separate keys.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, char(c.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The fields grow downwards with what is typed, line by line, and never
// scroll their text out of sight; every key is in the settings at once,
// spaces and punctuation as typed, and the saved paper holds the same.
TEST_F(TitlePageHeaderTest, TheTitleFieldsGrowWithTheirTextAndKeepItAsTyped)
{
    const QString path = dir.filePath(u"Typed.lumivarka"_s);
    apptest::writePaper(path, u"Body.\n"_s, PaperSettings());
    startController();
    DocumentWindow* window = open(path);
    ASSERT_NE(window, nullptr);
    window->resize(900, 800);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // Leading, doubled and trailing spaces, an ampersand, a dash and a no-break space: trimming,
    // collapsing or escaping anywhere between the key and the file would change this text.
    const QString title = u"  Nocturnal feeding,  spawning & predator avoidance \u2014 of reef fishes "
                          "(three monsoons; outer slopes)?  Yes!\u00a0 "_s;
    const QString subtitle = u" A field guide: what the\u00a0night divers saw, season after season, "
                             "on the outer slopes of the atolls\u2026 "_s;
    const struct {
        const char* name;
        QString text;
        QString field;
        QString (*stored)(const TitlePage&);
    } lines[] = {
        {"title", title, u"titleEditor"_s, [](const TitlePage& page) { return page.title; }},
        {"subtitle", subtitle, u"subtitleEditor"_s, [](const TitlePage& page) { return page.subtitle(); }},
    };

    // A single click is enough to open the title for editing; the other tests use a double-click.
    QTest::mouseClick(part(window, u"title"_s), Qt::LeftButton);
    // The order matters: the subtitle is never clicked, but gets the focus from the Return that
    // ends the title's turn. Its own Return then moves on into the text.
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        TitleLineField* field = lineEditor(window, line.field);
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == field; }));
        ASSERT_TRUE(spinUntil([&] { return headerSitsAboveTheText(window); }));
        // Measured while the field is still empty and the header has settled, so it is the height
        // of one line that the growth below is compared with.
        const int oneLine = field->height();
        EXPECT_GE(oneLine, field->fontMetrics().lineSpacing()) << "an empty field has its line";

        // Half, then the rest: each part is in the paper before any Return.
        const qsizetype half = line.text.size() / 2;
        typeInto(field, line.text.first(half));
        // Compared without waiting: the settings must already hold the keys when typeInto()
        // returns.
        EXPECT_EQ(line.stored(window->document()->settings().titlePage), line.text.first(half));
        EXPECT_TRUE(window->isWindowModified());
        typeInto(field, line.text.sliced(half));
        // The no-break spaces matter here. QTextDocument::toPlainText() turns them into ordinary
        // spaces, so a field that read its text that way would not match.
        EXPECT_EQ(field->text(), line.text);
        EXPECT_EQ(line.stored(window->document()->settings().titlePage), line.text);

        // Taller by whole lines, as tall as its text, and the header makes
        // room for it above the text.
        ASSERT_TRUE(spinUntil([&] { return field->height() >= 2 * oneLine && headerSitsAboveTheText(window); }));
        EXPECT_EQ(field->verticalScrollBar()->maximum(), 0) << "nothing scrolled out of sight";
        EXPECT_EQ(field->horizontalScrollBar()->maximum(), 0);
        EXPECT_GE(field->viewport()->height(), int(field->document()->size().height()));
        EXPECT_LE(field->geometry().right(), headerOf(window)->width());
        QTest::keyClick(field, Qt::Key_Return);
    }
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == textOf(window); }));
    // The settings change with each key, yet the keys typed into one field must merge into a
    // single undo step.
    EXPECT_EQ(window->undoStack()->count(), 2) << "one step for each line";

    // Shown and saved as typed.
    EXPECT_EQ(part(window, u"title"_s)->text(), title);
    EXPECT_EQ(part(window, u"subtitle"_s)->text(), subtitle);
    ASSERT_TRUE(save(window));
    const QJsonObject onDisk = titlePageOnDisk(path);
    EXPECT_EQ(onDisk.value(u"title"_s).toString(), title);
    EXPECT_EQ(onDisk.value(u"customFields"_s)[0][u"value"_s].toString(), subtitle);
}

TEST_F(TitlePageHeaderTest, TheBrandsLogoShowsAndABrandWithoutOneShowsNone)
{
    const QByteArray yamlWithLogo = "meta:\n  name: Reef Lab\nlogo:\n  medium: mark.png\n";
    const QByteArray yamlWithout = "meta:\n  name: Plain Lab\n";
    const struct {
        const char* name;
        BrandBundle bundle;
        QSize logo; // empty: no logo entry
    } cases[] = {
        {"a wide logo fits 200 × 36",
            BrandBundle{{{u"_brand.yml"_s, yamlWithLogo}, {u"mark.png"_s, pngBytes({400, 100}, Qt::darkCyan)}}},
            {144, 36}},
        {"a brand without a logo", BrandBundle{{{u"_brand.yml"_s, yamlWithout}}}, {}},
    };
    startController();
    // Starting at -1 keeps the comparison at the end honest: if neither case set its height, -1
    // would be compared with -1 + 52 and the test would fail.
    int withoutLogoHeight = -1;
    int withLogoHeight = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto applied = applyBrand({QUuid::createUuid(), u"Lab"_s}, c.bundle, PaperSettings{});
        ASSERT_TRUE(applied);
        // Both papers get the same title after the brand is applied, so their headers can differ
        // in height only by the logo.
        applied->settings.titlePage.title = u"Branded"_s;
        const QString path = dir.filePath(QString::fromLatin1(c.name) + u".lumivarka"_s);
        // The brand's media are stored in the paper together with the settings; the logo is later
        // read from the saved package.
        PaperDocument paper(u"Body.\n"_s, applied->settings, applied->media, FileMap{});
        ASSERT_TRUE(paper.save(path));

        DocumentWindow* window = open(path);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(spinUntil([&] { return headerSitsAboveTheText(window); }));
        const QLabel* logo = part(window, u"logo"_s);
        EXPECT_EQ(logo->isVisible(), !c.logo.isEmpty());
        if (!c.logo.isEmpty()) {
            // Scaled by its height: 400 × 100 at 36 high is 144 wide, within the 200 allowed.
            // Fitting it to the width would give 200 × 50, which is too tall.
            EXPECT_EQ(logo->pixmap().deviceIndependentSize().toSize(), c.logo);
            withLogoHeight = textOf(window)->headerHost()->height();
        } else {
            withoutLogoHeight = textOf(window)->headerHost()->height();
        }
    }
    EXPECT_EQ(withLogoHeight, withoutLogoHeight + 36 + 8 + 8) << "the logo, its gap and the stack's spacing";
}

TEST_F(TitlePageHeaderTest, TheLogoFollowsTheWindowsAppearance)
{
    const QString path = dir.filePath(u"Dark.lumivarka"_s);
    PaperSettings settings;
    settings.titlePage.customFields
        = {metadataField(u"Logo"_s, u"media/light.png"_s), metadataField(u"Logo (dark)"_s, u"media/dark.png"_s)};
    // The map's keys are bare file names, while the fields name the same files with "media/" in
    // front. The two pictures differ in size, so the size tells which one is shown; the small one
    // must also keep its 20 × 20 and not be enlarged.
    PaperDocument paper(u"Body.\n"_s, settings,
        FileMap{
            {u"light.png"_s, pngBytes({400, 100}, Qt::darkCyan)}, {u"dark.png"_s, pngBytes({20, 20}, Qt::darkCyan)}},
        FileMap{});
    ASSERT_TRUE(paper.save(path));
    startController();
    DocumentWindow* window = open(path);
    ASSERT_NE(window, nullptr);
    const auto shownLogo = [&] { return part(window, u"logo"_s)->pixmap().deviceIndependentSize().toSize(); };
    EXPECT_EQ(shownLogo(), QSize(144, 36));

    // The palette belongs to the whole application, so the light one is kept and put back for the
    // tests that follow. The checks in between are EXPECTs, which lets the restoring line run even
    // when one of them fails.
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    EXPECT_TRUE(spinUntil([&] { return shownLogo() == QSize(20, 20); }));
    QApplication::setPalette(light);
    EXPECT_TRUE(spinUntil([&] { return shownLogo() == QSize(144, 36); }));
}

TEST_F(TitlePageHeaderTest, AReadOnlyPaperKeepsItsTitleButStillOpensThePanels)
{
    const QString path = dir.filePath(u"Shared.lumivarka"_s);
    PaperSettings settings;
    settings.titlePage.title = u"Shared Title"_s;
    settings.titlePage.structuredAuthors = {author(u"Ada Reef"_s, u"Lab"_s)};
    settings.titlePage.customFields = {metadataField(u"Keywords"_s, u"reefs"_s)};
    apptest::writePaper(path, u"Body.\n"_s, settings);
    startController(std::make_shared<ReadOnlySharedProvider>());
    DocumentWindow* window = open(path);
    ASSERT_NE(window, nullptr);
    // Asserted before the clicks, since on an editable header the double-click below would open
    // the title and say nothing about a window that may not edit.
    ASSERT_FALSE(headerOf(window)->isEditable());

    QTest::mouseDClick(part(window, u"title"_s), Qt::LeftButton);
    EXPECT_FALSE(lineEditor(window, u"titleEditor"_s)->isVisible());
    EXPECT_EQ(window->undoStack()->count(), 0);

    QTest::mouseDClick(part(window, u"properties"_s), Qt::LeftButton);
    EXPECT_TRUE(window->panels()->showInspector());
    QTest::mouseDClick(part(window, u"affiliations"_s), Qt::LeftButton);
    // The setup drawer and the inspector are not open together: once the drawer shows, the
    // inspector opened by the click before it must be closed.
    EXPECT_TRUE(spinUntil([&] { return window->panels()->showSetupDrawer(); }));
    EXPECT_FALSE(window->panels()->showInspector());
}

TEST_F(TitlePageHeaderTest, AStudyProtocolShowsItsOtherPeopleUnderTheBylineAndOpensTheirEditing)
{
    const QString path = dir.filePath(u"Protocol.lumivarka"_s);
    PaperSettings settings;
    settings.titlePage.title = u"Night Dives"_s;
    settings.titlePage.structuredAuthors
        = {author(u"Ada Reef"_s, u"Lab"_s), author(u"Ivo Inquirer"_s, u"Clinic"_s, ContributorRole::investigator)};
    settings.titlePage.customFields = {metadataField(u"Article type"_s, u"Research article"_s)};
    apptest::writePaper(path, u"Body.\n"_s, settings);
    startController();
    DocumentWindow* window = open(path);
    ASSERT_NE(window, nullptr);
    // The investigator is already in the settings here. What keeps the label hidden is the article
    // type, which the next step changes with the people left as they are.
    EXPECT_FALSE(part(window, u"contributors"_s)->isVisible()) << "not a protocol";

    settings = window->document()->settings();
    settings.titlePage.customFields.first().value = u"Study Protocol"_s;
    window->document()->setSettings(settings);
    QLabel* contributors = part(window, u"contributors"_s);
    ASSERT_TRUE(spinUntil([&] { return contributors->isVisible(); }));
    // simplified() folds line breaks and runs of spaces into single spaces, so the check depends
    // on the words and not on the label's layout. Ada Reef is missing because authors belong to
    // the byline.
    EXPECT_EQ(plainText(contributors).simplified(), u"INVESTIGATOR Ivo Inquirer"_s);
    EXPECT_EQ(contributors->toolTip(), u"Double-click to edit people"_s);
    EXPECT_TRUE(spinUntil([&] { return headerSitsAboveTheText(window); }));

    // QTest clicks the centre of a widget unless it is given a point; this one lands near the
    // label's top left corner.
    QTest::mouseDClick(contributors, Qt::LeftButton, Qt::NoModifier, QPoint(4, 2));
    EXPECT_TRUE(spinUntil([&] { return window->panels()->showSetupDrawer(); }));
}

} // namespace
} // namespace lumivarka
