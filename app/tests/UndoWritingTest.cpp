// Undo and redo in the window, after a paper was written with the keys and
// menus a writer uses: a figure with its caption, cross-references picked
// from the menu, a table given its id by the first reference to it. Every
// undo and redo must leave the text around the edit as it was, and what the
// screen shows must be what the paper keeps.

#include "WritingWindow.h"

#include "editor/BlockElements.h"
#include "editor/BlockInsertionProvider.h"
#include "editor/BlockOperations.h"
#include "editor/InlineInsertionProvider.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/TextUndoRecorder.h"
#include "elements/FigureContainerView.h"
#include "richtext/MarkdownRichText.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QUndoStack>

#include <random>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using apptest::spinUntil;

class UndoWritingTest : public apptest::WritingWindowTest {
protected:
    // The Markdown the paper keeps, as the window writes it.
    QString writtenMarkdown() const
    {
        window->document()->requestEditorFlush();
        return window->document()->manuscript();
    }

    // The screen shows what the paper keeps: the Markdown the screen's text
    // writes is the paper's, and reading it gives the text on screen again.
    // Markdown keeps no empty paragraph: where the writer left one (a state
    // some undo steps go back to), `writersEmptyParagraphs` lets reading
    // back go without it.
    void expectScreenIsWritten(const std::string& when, bool writersEmptyParagraphs = false) const
    {
        const QString markdown = shownMarkdown();
        EXPECT_EQ(writtenMarkdown(), markdown) << when;
        const MarkdownTextCore& core = window->editorView()->editor()->coordinator()->core();
        const std::unique_ptr<QTextDocument> reread = MarkdownRichText::styledText(
            markdown, core.theme, core.references, core.media, core.computeCache, core.supplements)
                                                          .toDocument();
        const auto seen = [writersEmptyParagraphs](QString text) {
            if (writersEmptyParagraphs)
                text = text.split(u'\n', Qt::SkipEmptyParts).join(u'\n');
            return text;
        };
        const auto written = [writersEmptyParagraphs](QString text) {
            if (writersEmptyParagraphs)
                text.replace(QRegularExpression(u"\n{3,}"_s), u"\n\n"_s);
            return text;
        };
        EXPECT_EQ(seen(reread->toPlainText()), seen(shownText())) << when;
        EXPECT_EQ(written(MarkdownRichText::markdown(*reread)), written(markdown))
            << when << ": the written text reads back otherwise";
    }

    // A small picture in the test's folder.
    QString picture()
    {
        const QString file = dir.filePath(u"reef.png"_s);
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(file);
        return file;
    }

    // Insert ▸ Figure with its shortcut; the file dialog it opens is answered
    // with `file`.
    void insertFigure(const QString& file)
    {
        QPointer<QTimer> poll = new QTimer(window);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            dialog->selectFile(file);
            static_cast<QDialog*>(dialog)->accept();
        });
        poll->start();
        press(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
        spinUntil([&] { return shownText().contains(QChar::ObjectReplacementCharacter) && poll == nullptr; });
    }

    // Picks the item of the next popup menu whose title starts with `title`,
    // with a click.
    static void pickInNextMenu(const QString& title)
    {
        auto* timer = new QTimer(qApp);
        const QDeadlineTimer deadline(apptest::patience);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, title, deadline] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu != nullptr && menu->isVisible()) {
                for (QAction* action : menu->actions()) {
                    if (action->text().startsWith(title)) {
                        timer->deleteLater();
                        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                        return;
                    }
                }
            }
            if (deadline.hasExpired()) {
                ADD_FAILURE() << "no menu item " << title.toStdString();
                while (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
                timer->deleteLater();
            }
        });
        timer->start(20);
    }

    // Insert ▸ Cross-Reference… with its shortcut, and the target picked.
    void crossReference(const QString& target)
    {
        const int before = int(shownText().count(QChar::ObjectReplacementCharacter));
        pickInNextMenu(target);
        press(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(spinUntil([&] {
            return QApplication::activePopupWidget() == nullptr
                && shownText().count(QChar::ObjectReplacementCharacter) == before + 1;
        })) << "no chip for "
            << target.toStdString();
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        }
        textView()->setFocus();
        spinUntil([&] { return QApplication::focusWidget() == textView(); });
    }
};

// A figure with a caption, then a paragraph referring to it and to a table
// above: undoing it all, step by step, brings the paper back as it was,
// heading and table included, and redoing it all brings back what was written.
TEST_F(UndoWritingTest, UndoingAndRedoingAPaperWithElementsAndReferencesLeavesTheRestOfTheText)
{
    ASSERT_NE(openPaper(u"They glow.\n\n## Sites\n\n| Site | Depth |\n| --- | --- |\n| North | 12 |\n\n"
                        u"# Next\n\nThe last words."_s),
        nullptr);
    const QString startText = shownText();
    const QString startMarkdown = shownMarkdown();
    const QString file = picture();

    press(Qt::Key_End, Qt::ControlModifier);
    insertFigure(file);
    ASSERT_TRUE(spinUntil([] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()) != nullptr; }));
    type(u"Reef map"_s);
    press(Qt::Key_Return);
    clickBelowText();
    ASSERT_EQ(textView()->selection().location, int(shownText().size())) << "the caret went below the figure";
    type(u"See "_s);
    crossReference(u"Figure 1"_s);
    type(u" and "_s);
    crossReference(u"Table 1"_s);
    type(u" for depths."_s);
    expectScreenIsWritten("after writing");
    const QString endText = shownText();
    const QString endMarkdown = shownMarkdown();
    EXPECT_TRUE(endMarkdown.contains(u"See [#fig1] and [#tbl1] for depths."_s)) << endMarkdown.toStdString();

    int undone = 0;
    while (window->undoStack()->canUndo() && undone < 40) {
        press(Qt::Key_Z, Qt::ControlModifier);
        ++undone;
        expectScreenIsWritten("after undo " + std::to_string(undone));
        EXPECT_TRUE(shownText().startsWith(u"They glow.\nSites\n"_s)) << "undo " << undone;
        EXPECT_TRUE(shownText().contains(u"\nNext\n"_s)) << "undo " << undone << ": the heading was touched";
    }
    EXPECT_EQ(shownText(), startText);
    EXPECT_EQ(shownMarkdown(), startMarkdown);

    for (int redone = 1; redone <= undone; ++redone) {
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        expectScreenIsWritten("after redo " + std::to_string(redone));
    }
    EXPECT_EQ(shownText(), endText);
    EXPECT_EQ(shownMarkdown(), endMarkdown);
    EXPECT_EQ(expectScreenMatchesFile(), endMarkdown);
}

// Random writing, the same for every run of a seed: words typed, paragraphs
// broken and joined, figures, tables and equations put in, moved and deleted
// (so that the elements are numbered anew), captions edited in place,
// citations and cross-references, a click between two blocks. After every
// step the screen is what the paper keeps; undoing everything gives the text
// the paper opened with, redoing everything the text it was written to.
class UndoRedoPropertyTest : public UndoWritingTest {
protected:
    MarkdownTextViewCoordinator& coordinator() const { return *window->editorView()->editor()->coordinator(); }

    // The positions of the text's paragraphs that are not block elements.
    QList<QPair<int, int>> textParagraphs() const
    {
        QList<QPair<int, int>> paragraphs;
        for (QTextBlock block = shownDocument()->begin(); block.isValid(); block = block.next()) {
            if (!blockAttachmentAt(*shownDocument(), block.position()))
                paragraphs.append({block.position(), block.position() + block.length() - 1});
        }
        return paragraphs;
    }
    QList<int> blockElements() const
    {
        QList<int> found;
        for (QTextBlock block = shownDocument()->begin(); block.isValid(); block = block.next()) {
            if (blockAttachmentAt(*shownDocument(), block.position()))
                found.append(block.position());
        }
        return found;
    }

    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); }

    // A caret in a text paragraph, at its end when `atEnd`.
    void caretInText(bool atEnd)
    {
        const QList<QPair<int, int>> paragraphs = textParagraphs();
        ASSERT_FALSE(paragraphs.isEmpty());
        const auto [start, end] = paragraphs.at(pick(0, int(paragraphs.size()) - 1));
        focusText();
        textView()->setSelection({atEnd ? end : pick(start, end), 0});
    }
    // A writer who empties a paragraph writes into it again: Markdown keeps
    // no empty paragraph, so one left standing could never read back. The
    // empty paragraph after a last block element is the editor's own.
    void writeIntoAnEmptyParagraph()
    {
        const QTextDocument& text = *shownDocument();
        const QTextBlock paragraph = text.findBlock(textView()->selection().location);
        if (!paragraph.isValid() || paragraph.length() > 1)
            return;
        const bool lastAfterBlock = !paragraph.next().isValid() && paragraph.position() >= 2
            && blockAttachmentAt(text, paragraph.position() - 2);
        if (!lastAfterBlock)
            type(u"Tide"_s);
    }
    void focusText()
    {
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        }
        textView()->setFocus();
        spinUntil([&] { return QApplication::focusWidget() == textView(); });
    }
    // Keys typed into whatever a new element gave the keyboard to (its
    // caption, a cell, the formula), then back to the text below it.
    void typeIntoElement(const QString& keys)
    {
        spinUntil([&] { return QApplication::focusWidget() != textView(); });
        if (QApplication::focusWidget() != textView())
            type(keys);
        focusText();
        // The line an element put at a paragraph's end leaves below it takes
        // the next words.
        writeIntoAnEmptyParagraph();
    }
    static QByteArray png()
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // One random step of writing; `what` names it.
    void writeOneStep(std::string& what)
    {
        static const QStringList words{u" reef"_s, u" glow"_s, u" deep water"_s, u"Tide"_s, u" 42"_s};
        switch (pick(0, 13)) {
        case 0:
        case 1:
            what = "type";
            caretInText(false);
            type(words.at(pick(0, int(words.size()) - 1)));
            break;
        case 2: {
            // A paragraph broken past its first character; at its end the
            // writer goes on with a word.
            QList<QPair<int, int>> written;
            for (const auto& paragraph : textParagraphs()) {
                if (paragraph.second > paragraph.first)
                    written.append(paragraph);
            }
            if (written.isEmpty())
                return writeOneStep(what);
            what = "return";
            const auto [start, end] = written.at(pick(0, int(written.size()) - 1));
            focusText();
            const int at = pick(start + 1, end);
            textView()->setSelection({at, 0});
            press(Qt::Key_Return);
            if (at == end)
                type(u"Tide"_s);
            break;
        }
        case 3: {
            what = "backspace";
            caretInText(false);
            const int times = pick(1, 3);
            for (int i = 0; i < times; ++i)
                press(Qt::Key_Backspace);
            writeIntoAnEmptyParagraph();
            break;
        }
        case 4: {
            what = "delete a selection";
            const QList<QPair<int, int>> paragraphs = textParagraphs();
            const auto [start, end] = paragraphs.at(pick(0, int(paragraphs.size()) - 1));
            focusText();
            const int from = pick(start, end);
            textView()->setSelection({from, pick(from, end) - from});
            press(Qt::Key_Delete);
            writeIntoAnEmptyParagraph();
            break;
        }
        case 5:
            what = "figure";
            caretInText(true);
            coordinator().insertImageData(png(), u"png"_s, QString());
            typeIntoElement(u"Map"_s);
            break;
        case 6:
            what = "table";
            caretInText(true);
            press(Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
            typeIntoElement(u"Site"_s);
            break;
        case 7:
            what = "equation";
            caretInText(true);
            coordinator().provider<BlockInsertionProvider>()->insertCodeBlock(ComputeLanguage::latex);
            typeIntoElement(u"E = mc^2"_s);
            break;
        case 8: {
            what = "cross-reference";
            caretInText(false);
            const int before = int(shownText().count(QChar::ObjectReplacementCharacter));
            const int target = pick(0, 3);
            QPointer<QTimer> timer = new QTimer(qApp);
            QObject::connect(timer, &QTimer::timeout, timer, [timer, target] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (menu == nullptr || !menu->isVisible())
                    return;
                timer->deleteLater();
                QList<QAction*> enabled;
                for (QAction* action : menu->actions()) {
                    if (action->isEnabled() && !action->isSeparator())
                        enabled.append(action);
                }
                if (enabled.isEmpty()) {
                    menu->close();
                    return;
                }
                QAction* chosen = enabled.at(target % enabled.size());
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(chosen).center());
            });
            timer->start(10);
            press(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
            spinUntil([&] {
                return QApplication::activePopupWidget() == nullptr
                    && (timer == nullptr || shownText().count(QChar::ObjectReplacementCharacter) > before);
            });
            focusText();
            break;
        }
        case 9:
            what = "citation";
            caretInText(false);
            coordinator().provider<InlineInsertionProvider>()->insertCitation(pick(0, 1) == 0 ? u"alpha"_s : u"beta"_s);
            break;
        case 10: {
            const QList<int> elements = blockElements();
            if (elements.isEmpty())
                return writeOneStep(what);
            what = "move an element";
            const int at = elements.at(pick(0, int(elements.size()) - 1));
            coordinator().blocks().moveBlockOneParagraph(
                blockAttachment(*shownDocument(), at), pick(0, 1) == 1, u"Move Down"_s);
            break;
        }
        case 11: {
            const QList<int> elements = blockElements();
            if (elements.isEmpty())
                return writeOneStep(what);
            what = "delete an element";
            coordinator().blocks().deleteBlockCharacters(elements.at(pick(0, int(elements.size()) - 1)), 1);
            break;
        }
        case 12: {
            auto* figure = textView()->findChild<FigureContainerView*>();
            if (figure == nullptr || figure->captionField() == nullptr)
                return writeOneStep(what);
            what = "edit a caption";
            figure->captionField()->setFocus(Qt::MouseFocusReason);
            spinUntil([&] { return QApplication::focusWidget() == figure->captionField(); });
            figure->captionField()->moveCursor(QTextCursor::End);
            type(u" and depth"_s);
            focusText();
            break;
        }
        case 13: {
            // A click on the upper edge of a block right below another one
            // opens an empty paragraph between them; a word typed there
            // makes it the writer's.
            const QList<int> elements = blockElements();
            int below = -1;
            for (const int at : elements) {
                if (at >= 2 && elements.contains(at - 2))
                    below = at;
            }
            if (below < 0)
                return writeOneStep(what);
            what = "type between two blocks";
            focusText();
            const QRect glyph = characterRect(below);
            clickAt(QPoint(glyph.center().x(), glyph.top() + 1));
            // Left without a word, the paragraph goes again.
            if (pick(0, 1) == 1)
                type(u"Between"_s);
            else
                caretInText(false);
            break;
        }
        }
    }

    std::mt19937 random;
};

TEST_F(UndoRedoPropertyTest, UndoingEverythingGivesTheStartAndRedoingEverythingTheEnd)
{
    PaperSettings settings;
    settings.references = {Reference{.key = u"alpha"_s, .author = u"Alpha, Ann"_s, .year = 2020, .title = u"One"_s},
        Reference{.key = u"beta"_s, .author = u"Beta, Ben"_s, .year = 2019, .title = u"Two"_s}};
    const QString manuscript = u"They glow at night.\n\n## Sites\n\n| Site | Depth |\n| --- | --- |\n| North | 12 |\n\n"
                               u"# Next\n\nThe last words."_s;
    // Steps stay below the undo limit, so that undoing reaches the start.
    constexpr int stepsPerSeed = 16;
    for (const unsigned seed : {1u, 2u, 3u, 5u, 8u, 13u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        random.seed(seed);
        if (window != nullptr) {
            prompts->unsavedChoices.push_back(DocumentPrompts::UnsavedChoice::dontSave);
            std::optional<bool> closed;
            controller->close(window, [&](bool done) { closed = done; });
            spinUntil([&] { return closed.has_value(); });
            prompts->unsavedChoices.clear();
        }
        ASSERT_NE(openPaper(manuscript, settings), nullptr);
        const QString startText = shownText();
        const QString startMarkdown = shownMarkdown();

        std::vector<std::string> written;
        for (int step = 0; step < stepsPerSeed; ++step) {
            std::string what;
            writeOneStep(what);
            written.push_back(what);
            expectScreenIsWritten("after step " + std::to_string(step) + " (" + what + ")");
            if (::testing::Test::HasFailure())
                break;
        }
        std::string steps;
        for (const std::string& what : written)
            steps += what + "; ";
        SCOPED_TRACE("steps: " + steps);
        ASSERT_FALSE(::testing::Test::HasFailure());
        focusText();
        const QString endText = shownText();
        const QString endMarkdown = shownMarkdown();

        int undone = 0;
        while (window->undoStack()->canUndo() && undone < 100) {
            window->undoStack()->undo();
            ++undone;
            expectScreenIsWritten("after undo " + std::to_string(undone), true);
        }
        EXPECT_LT(undone, TextUndoRecorder::levelsOfUndo);
        EXPECT_EQ(shownText(), startText);
        EXPECT_EQ(shownMarkdown(), startMarkdown);

        for (int redone = 1; redone <= undone; ++redone) {
            window->undoStack()->redo();
            expectScreenIsWritten("after redo " + std::to_string(redone), true);
        }
        EXPECT_EQ(shownText(), endText);
        EXPECT_EQ(shownMarkdown(), endMarkdown);
        if (::testing::Test::HasFailure())
            break;
    }
}

} // namespace
} // namespace lumivarka
