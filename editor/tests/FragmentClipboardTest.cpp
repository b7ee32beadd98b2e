// Copy, cut and paste of real editors over papers: fragments with their
// pictures between papers, whole-text undo steps around block elements, and
// the reduction of rich text, images and plain text from other programs.

#include "editor/FragmentClipboard.h"

#include "EditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/BlockElements.h"
#include "editor/BodyTextAttributes.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "richtext/ClipboardPayload.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/InlineStyle.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/StyledText.h"
#include "testing/ImageTesting.h"
#include "theme/PaperTheme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using editortest::spin;
using testing::pngBytes;

// One paper in a shown editor.
struct OpenEditor {
    // The order of the members matters: they are destroyed from the last to the first, so the
    // editor goes before the paper and the controller it was given pointers to.
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;

    OpenEditor(const QString& manuscript, const FileMap& media)
    {
        paper = std::make_unique<PaperDocument>(manuscript, PaperSettings{}, media, FileMap{});
        // The editor is filled from the paper's inputs first and then told to follow it, so that
        // edits reach the manuscript which the tests read back.
        editor = std::make_unique<MarkdownTextView>(&controller, MarkdownTextViewInputs::forPaper(*paper));
        editor->followPaper(paper.get());
        editor->resize(900, 700);
        editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        text()->setFocus();
        spin(10ms);
    }

    PaperColumnTextView* text() const { return editor->textView(); }
    MarkdownTextViewCoordinator* coordinator() const { return editor->coordinator(); }
    // Plain text has one character for each document position, with a line feed for a paragraph
    // break and U+FFFC for an element, so an index into it serves as a selection position.
    QString plainText() const { return text()->document()->toPlainText(); }
    QUndoStack* undoStack() const { return text()->undoRecorder().undoStack(); }
    QStringList manuscriptLines() const { return paper->manuscript().split(u'\n'); }
    // Gives -1 when the needle is missing, so callers that add to the result have to check it.
    int positionOf(const QString& needle) const { return int(plainText().indexOf(needle)); }
};

// Eight hexadecimal digits and the extension, 12 characters in all; the image test cuts names of
// that length out of the manuscript.
const QRegularExpression newMediaName(u"^[0-9A-F]{8}\\.png$"_s);

TEST(FragmentClipboardTest, CopyInOnePaperAndPasteInAnotherBringsThePictureUnderAFreeName)
{
    // The two pictures differ in colour alone, so comparing bytes tells whose picture is stored
    // under which name.
    const QByteArray ours = pngBytes(QSize(4, 3), Qt::red);
    const QByteArray theirs = pngBytes(QSize(4, 3), Qt::blue);
    OpenEditor source(u"Intro\n\n![Plot](media/plot.png)\n\nEnd"_s, {{u"plot.png"_s, ours}});
    // Selections are a start and a length, here the whole text with the figure's character.
    source.text()->setSelection({0, int(source.plainText().size())});
    source.text()->copy();

    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(copied->hasFormat(fragmentMimeType()));
    const std::optional<PaperClipboardPayload> payload = fragmentFromMimeData(*copied);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->media, (QMap<QString, QByteArray>{{u"plot.png"_s, ours}}));
    EXPECT_EQ(copied->text(), payload->markdown) << "other programs get the plain Markdown";
    EXPECT_TRUE(copied->text().contains(u"![Plot](media/plot.png)"_s));

    // The target paper has a picture of that name already: both stay.
    OpenEditor target(u"Start middle"_s, {{u"plot.png"_s, theirs}});
    // Position 6 is just after "Start ", so the paste has to split the paragraph.
    target.text()->setSelection({6, 0});
    target.text()->paste();

    EXPECT_EQ(target.paper->media().value(u"plot.png"_s), theirs);
    // The name is taken by other bytes, so the incoming picture is renamed and the pasted Markdown
    // has to point to the new name.
    EXPECT_EQ(target.paper->media().value(u"plot-2.png"_s), ours);
    // The editor's own media must hold the picture as well, not just the paper's, for both are
    // kept side by side.
    EXPECT_EQ(target.coordinator()->core().media.value(u"plot-2.png"_s), ours);
    // The figure stands on a line of its own between the two halves.
    const QStringList lines = target.manuscriptLines();
    EXPECT_TRUE(lines.contains(u"![Plot](media/plot-2.png)"_s)) << target.paper->manuscript().toStdString();
    EXPECT_TRUE(lines.contains(u"middle"_s)) << target.paper->manuscript().toStdString();
    const int figure = target.positionOf(QString(QChar::ObjectReplacementCharacter));
    ASSERT_GT(figure, 0);
    const auto shown
        = std::dynamic_pointer_cast<FigureTextAttachment>(blockAttachment(*target.text()->document(), figure));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->figurePath, u"media/plot-2.png"_s);
    // A length of 0 is a caret, here right before "middle", the first character that was not
    // pasted.
    EXPECT_EQ(target.text()->selection(), (TextRange{target.positionOf(u"middle"_s), 0}))
        << "the caret follows the pasted text";

    EXPECT_EQ(target.undoStack()->undoText(), u"Paste"_s);
    // A single undo must take back the figure, the split and the text together.
    target.text()->undoRecorder().undo();
    EXPECT_EQ(target.plainText(), u"Start middle"_s);
    // Writes the text to the manuscript now, so the next check does not depend on when the editor
    // would do it.
    target.coordinator()->syncMarkdownNow();
    EXPECT_EQ(target.paper->manuscript(), u"Start middle"_s);
}

TEST(FragmentClipboardTest, PastingInTheSamePaperReusesItsOwnPicture)
{
    const QByteArray picture = pngBytes(QSize(4, 3), Qt::green);
    OpenEditor editor(u"![Plot](media/plot.png)\n\nText"_s, {{u"plot.png"_s, picture}});
    // The figure is a single character in the text, so a length of 1 selects all of it.
    editor.text()->setSelection({0, 1});
    editor.text()->copy();
    editor.text()->setSelection({int(editor.plainText().size()), 0});
    editor.text()->paste();

    // The name is taken here too, but by the very same bytes, so no second file is stored and both
    // figures refer to one.
    EXPECT_EQ(editor.paper->media().keys(), QStringList{u"plot.png"_s});
    EXPECT_EQ(editor.paper->manuscript().count(u"![Plot](media/plot.png)"_s), 2)
        << editor.paper->manuscript().toStdString();
}

// Cutting words stays an ordinary text edit in the undo history. Once an element is part of the
// cut, the change becomes one step named "Cut" that also restores the selection.
TEST(FragmentClipboardTest, CuttingWordsIsAnOrdinaryStepAndCuttingATableOneNamedStep)
{
    OpenEditor editor(u"Hello brave world\n\n| A |\n|---|\n| 1 |\n\nAfter"_s, {});
    const QString original = editor.plainText();
    const qsizetype stepsBefore = editor.undoStack()->count();

    // "Hello " is 6 characters long, and the 6 that follow are "brave " with its space, which
    // leaves a single space between the other words.
    editor.text()->setSelection({6, 6});
    editor.text()->cut();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(u"brave"_s));
    EXPECT_TRUE(editor.plainText().startsWith(u"Hello world"_s));
    // Read without a call to syncMarkdownNow(), so the cut itself must have updated the
    // manuscript.
    EXPECT_EQ(editor.paper->manuscript().split(u'\n').first(), u"Hello world"_s) << "written at once";
    EXPECT_EQ(editor.undoStack()->count(), stepsBefore + 1);
    EXPECT_NE(editor.undoStack()->undoText(), u"Cut"_s);
    editor.text()->undoRecorder().undo();
    EXPECT_EQ(editor.plainText(), original);

    // From the start of the text to the table's character: a block goes.
    const int table = editor.positionOf(QString(QChar::ObjectReplacementCharacter));
    // Starts at 0, so a length of table + 1 takes in the table's own character at index table.
    const TextRange selection{0, table + 1};
    editor.text()->setSelection(selection);
    editor.text()->cut();
    EXPECT_FALSE(editor.plainText().contains(QChar::ObjectReplacementCharacter));
    EXPECT_FALSE(editor.paper->manuscript().contains(u"| A |"_s));
    EXPECT_TRUE(fragmentFromMimeData(*QApplication::clipboard()->mimeData())->markdown.contains(u"| A |"_s));
    EXPECT_EQ(editor.undoStack()->undoText(), u"Cut"_s);

    editor.text()->undoRecorder().undo();
    EXPECT_EQ(editor.plainText(), original);
    EXPECT_EQ(editor.text()->selection(), selection);
    // Redo has to remove the table again, which shows that the step works in both directions.
    editor.text()->undoRecorder().redo();
    EXPECT_FALSE(editor.plainText().contains(QChar::ObjectReplacementCharacter));
}

TEST(FragmentClipboardTest, NothingSelectedCopiesAndCutsNothing)
{
    OpenEditor editor(u"Text"_s, {});
    editor.text()->setSelection({2, 0});
    QMimeData data;
    // Both report false and add no format, so a caller can tell that there is nothing to put on
    // the clipboard.
    EXPECT_FALSE(editor.coordinator()->clipboard().copyFragment(data));
    EXPECT_FALSE(editor.coordinator()->clipboard().cutFragment(data));
    EXPECT_TRUE(data.formats().isEmpty());
}

TEST(FragmentClipboardTest, ADamagedFragmentFallsThroughToThePlainText)
{
    OpenEditor editor(u"Text"_s, {});
    editor.text()->setSelection({4, 0});
    QMimeData data;
    // Valid JSON, but with a number where the Markdown text belongs, so the fragment cannot be
    // read although its format is present.
    data.setData(fragmentMimeType(), "{\"markdown\": 3}");
    data.setText(u" more"_s);
    EXPECT_TRUE(editor.coordinator()->clipboard().pasteFragment(data));
    EXPECT_EQ(editor.plainText(), u"Text more"_s);
    // The caret moves from 4 past the five characters of " more" to 9.
    EXPECT_EQ(editor.text()->selection(), (TextRange{9, 0}));
}

// U+FFFC marks an element in the document, and pasted text brings no attachment to go with it. The
// character is dropped, so the document never holds a marker without an element.
TEST(FragmentClipboardTest, PastedTextLosesCharactersWithoutAnElement)
{
    OpenEditor editor(u"ab"_s, {});
    editor.text()->setSelection({1, 0});
    QMimeData plain;
    plain.setText(u"x\uFFFCy"_s);
    EXPECT_TRUE(editor.coordinator()->clipboard().pasteFragment(plain));
    EXPECT_EQ(editor.plainText(), u"axyb"_s);

    QMimeData html;
    // Both the bare marker and the image that cannot be found disappear, and "rst" goes in before
    // the text of the first paste.
    html.setHtml(u"<p>r\uFFFCs<img src=\"missing.png\">t</p>"_s);
    editor.text()->setSelection({0, 0});
    EXPECT_TRUE(editor.coordinator()->clipboard().pasteFragment(html));
    EXPECT_EQ(editor.plainText(), u"rstaxyb"_s);

    QMimeData onlyObjects;
    onlyObjects.setText(u"\uFFFC"_s);
    // True although nothing is inserted: the paste counts as dealt with, so the text view does not
    // go on to insert the marker itself.
    EXPECT_TRUE(editor.coordinator()->clipboard().pasteFragment(onlyObjects)) << "consumed: nothing to paste";
    EXPECT_EQ(editor.plainText(), u"rstaxyb"_s);
}

// A fence of a language with no code cell is kept as its Markdown and shown
// as its source. Whatever is pasted into it goes in as source: reading the
// saved Markdown again shows what the paste showed, and the fence holds it.
TEST(FragmentClipboardTest, PastingIntoKeptSourceInsertsSourceText)
{
    const QString manuscript = u"Intro\n\n```js\nlet a = 1;\n```\n\nEnd"_s;
    OpenEditor source(u"Some **bold** and `code`.\n\nSecond paragraph."_s, {});
    source.text()->setSelection({0, int(source.plainText().size())});
    source.text()->copy();
    // The rows below keep this pointer into the clipboard's data, so nothing may be copied until
    // the loop is done.
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(fragmentFromMimeData(*copied).has_value());

    QMimeData html;
    html.setHtml(u"<p><b>Bold</b> text</p><p>next</p>"_s);
    // Carries the same words as the rich text. The row expects them without asterisks, so bold is
    // lost inside the fence and not turned into Markdown.
    html.setText(u"Bold text\nnext"_s);
    QMimeData lines;
    // A carriage return with or without a line feed and U+2029 each have to become one line feed,
    // and the marker at the end has to go.
    lines.setText(u"one\r\ntwo\rthree\u2029four\uFFFC"_s);
    QMimeData picture;
    picture.setImageData(QImage(2, 2, QImage::Format_RGB32));

    struct Row {
        const char* name;
        const QMimeData* data;
        QString fenced; // the fence's lines after the paste, after "let a = 1;"
    };
    const Row rows[] = {
        {"a fragment of the paper's own", copied, u"Some **bold** and `code`.\n\nSecond paragraph."_s},
        {"rich text", &html, u"Bold text\nnext"_s},
        {"plain text of every line ending", &lines, u"one\ntwo\nthree\nfour"_s},
        {"a picture alone", &picture, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenEditor editor(manuscript, {});
        // Just behind the last character of the code. If the needle were missing, positionOf()
        // would give -1 and the sum would be 1, which the next check catches.
        const int end = editor.positionOf(u"1;"_s) + 2;
        ASSERT_GT(end, 2);
        // First a bare caret after the code, then the two characters "1;" selected, so the paste
        // both adds to the source and replaces part of it.
        for (const TextRange at : {TextRange{end, 0}, TextRange{end - 2, 2}}) {
            editor.text()->setSelection(at);
            EXPECT_TRUE(editor.coordinator()->clipboard().pasteFragment(*row.data));
            const QString written = MarkdownRichText::markdown(*editor.text()->document());
            // A picture has no source text. The paste is still consumed but must change nothing,
            // so there is no step to undo either.
            if (row.fenced.isEmpty()) {
                EXPECT_EQ(written, manuscript);
                continue;
            }
            // What remains of the line in front of the pasted text: all of it for the caret, and
            // "let a = " when "1;" was selected.
            const QString kept = at.length == 0 ? u"let a = 1;"_s : u"let a = "_s;
            EXPECT_EQ(written, u"Intro\n\n```js\n"_s + kept + row.fenced + u"\n```\n\nEnd"_s);
            // Read again, the text is the one the paste showed.
            OpenEditor reopened(written, {});
            // The round trip proves that nothing pasted broke out of the fence or would be read as
            // formatting the next time.
            EXPECT_EQ(reopened.plainText(), editor.plainText());
            // One step takes the whole paste back, which also gives the second range the same text
            // to start from.
            editor.undoStack()->undo();
            EXPECT_EQ(MarkdownRichText::markdown(*editor.text()->document()), manuscript);
        }
    }
}

// The runs of a reduced rich text: "{bits}" before each styled run.
QString describe(const StyledText& text)
{
    QString result;
    // Runs store their length but not their start, so the start is summed up along the way.
    qsizetype position = 0;
    for (const StyledRun& run : text.runs()) {
        const InlineStyle style = inlineStyle(run.format);
        // A plain run gets no mark. A run marked {1} followed by a plain one thus reads "{1}Bold
        // word", with nothing to show where the bold ends.
        if (!style.isEmpty()) {
            result += u'{';
            result += QString::number(style.rawValue);
            result += u'}';
        }
        result += text.text().mid(position, run.length);
        position += run.length;
    }
    return result;
}

// Each row reduces a piece of HTML and compares its runs, written out by describe(). After that
// the formats are checked for leftovers of size, colour, link or paragraph that the description
// does not show.
TEST(PasteRichTextTest, HtmlKeepsBoldItalicAndUnderlineAndNothingElse)
{
    struct Row {
        const char* name;
        QString html;
        QString expected;
    };
    // The numbers are sums of style bits: 1 for bold, 2 for italic and 8 for underline, so all
    // three together give 11.
    const Row rows[] = {
        {"bold tag", u"<b>Bold</b> word"_s, u"{1}Bold word"_s},
        {"strong emphasis", u"<strong><em>Both</em></strong>"_s, u"{3}Both"_s},
        {"weight by style", u"<span style=\"font-weight:700\">W</span>"_s, u"{1}W"_s},
        {"light weight is plain", u"<span style=\"font-weight:300\">L</span>"_s, u"L"_s},
        {"underline", u"<u>U</u>"_s, u"{8}U"_s},
        {"bold italic underline", u"<b><i><u>X</u></i></b>"_s, u"{11}X"_s},
        {"a link loses its underline", u"see <a href=\"https://example.org\">this</a>"_s, u"see this"_s},
        {"size, colour and family go", u"<span style=\"font-size:24pt;color:red;font-family:Courier\">big</span>"_s,
            u"big"_s},
        {"code is plain text", u"<code>x = 1</code>"_s, u"x = 1"_s},
        {"strike-through goes", u"<s>gone</s>"_s, u"gone"_s},
        {"paragraphs stay paragraphs", u"<p>One</p><p>Two</p>"_s, u"One\nTwo"_s},
        {"a line break ends a paragraph", u"a<br>b"_s, u"a\nb"_s},
        {"a heading is bold body text", u"<h1>Title</h1><p>Body</p>"_s, u"{1}Title\nBody"_s},
        {"list items are paragraphs", u"<ul><li>one</li><li>two</li></ul>"_s, u"one\ntwo"_s},
        {"images go", u"a<img src=\"x.png\">b"_s, u"ab"_s},
    };
    const PaperTheme& theme = PaperTheme::standard();
    // The yardstick for every run: apart from the kept styles, pasted text must look like body
    // text of the theme.
    const AttributeSet body = bodyTextAttributes(theme);
    for (const Row& row : rows) {
        const std::optional<StyledText> text = richTextFromHtml(row.html, theme);
        ASSERT_TRUE(text.has_value()) << row.name;
        EXPECT_EQ(describe(*text), row.expected) << row.name;
        for (const StyledRun& run : text->runs()) {
            EXPECT_EQ(run.format.fontPointSize(), body.character.fontPointSize()) << row.name;
            EXPECT_EQ(run.format.foreground(), body.character.foreground()) << row.name;
            EXPECT_EQ(run.paragraph, body.paragraph) << row.name;
            EXPECT_FALSE(run.format.isAnchor()) << row.name;
            // The drawn underline and the style bit have to agree. A link that lost its bit but
            // kept the line would pass the comparison of descriptions and fail here.
            const bool underlined = inlineStyle(run.format).contains(InlineStyle::underline());
            EXPECT_EQ(run.format.fontUnderline(), underlined) << row.name;
        }
    }
    // No text left after the reduction gives an empty optional and not an empty text, so a caller
    // can go on to other formats.
    EXPECT_FALSE(richTextFromHtml(u"<p></p><p></p>"_s, theme).has_value()) << "no text";
    EXPECT_FALSE(richTextFromHtml(u"<img src=\"x.png\">"_s, theme).has_value()) << "only an image";
}

TEST(PasteRichTextTest, RichTextTakesPrecedenceOverPlainText)
{
    OpenEditor editor(u"End"_s, {});
    editor.text()->setSelection({0, 0});
    QMimeData data;
    // The two formats hold different words, so the result shows which one was used.
    data.setHtml(u"<b>Bold</b> "_s);
    data.setText(u"Plain "_s);
    EXPECT_TRUE(editor.coordinator()->clipboard().pasteFragment(data));
    editor.coordinator()->syncMarkdownNow();
    EXPECT_EQ(editor.paper->manuscript(), u"**Bold** End"_s);
}

TEST(PasteImagesTest, ImageFilesBecomeFiguresInOrderAndAPictureBecomesAPngFigure)
{
    QTemporaryDir folder;
    const QByteArray first = pngBytes(QSize(4, 3), Qt::red);
    const QByteArray second = pngBytes(QSize(4, 3), Qt::blue);
    // Writes one file and returns its URL. The file is closed when the lambda returns, so its
    // bytes are on disk before the paste reads them.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    };
    OpenEditor editor(u"Text"_s, {});
    editor.text()->setSelection({4, 0});
    QMimeData files;
    // The middle file is never written and must be passed over without stopping the others. The
    // capital extension of the first has to come out in lower case.
    files.setUrls({write(u"first.PNG"_s, first), QUrl::fromLocalFile(folder.filePath(u"gone.png"_s)),
        write(u"second.png"_s, second)});
    // Offered along with the files, as a list of names might be, and must be ignored in favour of
    // the pictures.
    files.setText(u"file names"_s);
    EXPECT_TRUE(editor.coordinator()->clipboard().pasteFragment(files));

    const FileMap media = editor.paper->media();
    ASSERT_EQ(media.size(), 2);
    for (const QString& name : media.keys())
        EXPECT_TRUE(newMediaName.match(name).hasMatch()) << name.toStdString();
    // The figures follow the text in clipboard order.
    QStringList shown;
    // "![](" is 4 characters and "media/" is 6, so the name starts at index 10 and runs for 12,
    // the length that newMediaName allows.
    for (const QString& line : editor.manuscriptLines()) {
        if (line.startsWith(u"![]("_s))
            shown.append(line.mid(4 + 6, 12));
    }
    ASSERT_EQ(shown.size(), 2) << editor.paper->manuscript().toStdString();
    // The files are stored byte for byte, and the order in the manuscript is checked through their
    // contents because the names are random.
    EXPECT_EQ(media.value(shown[0]), first);
    EXPECT_EQ(media.value(shown[1]), second);
    EXPECT_TRUE(editor.paper->manuscript().startsWith(u"Text\n\n"_s));
    EXPECT_FALSE(editor.paper->manuscript().contains(u"file names"_s));

    QMimeData picture;
    // Bare pixels without a file or a name, so the paste has to make both the PNG and its name.
    picture.setImageData(QImage::fromData(first));
    editor.text()->setSelection({0, 0});
    EXPECT_TRUE(editor.coordinator()->clipboard().pasteFragment(picture));
    // The two from the files and one more, although the new picture shows the same as the first.
    EXPECT_EQ(editor.paper->media().size(), 3);
    EXPECT_TRUE(editor.paper->manuscript().startsWith(u"![](media/"_s)) << editor.paper->manuscript().toStdString();
}

// False means that the paste was not taken, which leaves it to the caller. This differs from text
// made up of nothing but markers, which is consumed.
TEST(PasteImagesTest, NothingUsableLeavesThePasteToTheTextView)
{
    OpenEditor editor(u"Text"_s, {});
    QMimeData colour;
    colour.setColorData(QColor(Qt::red));
    EXPECT_FALSE(editor.coordinator()->clipboard().pasteFragment(colour));
    QMimeData emptyText;
    // An empty text counts as no text, even though it was set.
    emptyText.setText(QString());
    EXPECT_FALSE(editor.coordinator()->clipboard().pasteFragment(emptyText));
    EXPECT_EQ(editor.plainText(), u"Text"_s);
}

TEST(FragmentClipboardTest, NewMediaPathsAreShortUuidsWithALowerCaseExtension)
{
    // The extension is given in capitals and comes back in lower case; the next line shows that an
    // empty one falls back to png.
    EXPECT_TRUE(QRegularExpression(u"^media/[0-9A-F]{8}\\.jpeg$"_s).match(newMediaPath(u"JPEG"_s)).hasMatch());
    EXPECT_TRUE(QRegularExpression(u"^media/[0-9A-F]{8}\\.png$"_s).match(newMediaPath(QString())).hasMatch());
    // Names are made afresh on each call, so two pictures with the same extension do not share a
    // path.
    EXPECT_NE(newMediaPath(u"png"_s), newMediaPath(u"png"_s));
}

} // namespace
} // namespace lumivarka
