/*
 * Reads Markdown through the reader and checks which attachments come out for figures, tables,
 * code cells, equations, cross-references and abstracts, with their numbers, ids, captions and
 * sources. The tests mostly pull a named case from a fixture file, read it with the editor theme,
 * and compare either the attribute lists built by the two helpers or the typed attachment objects.
 * Many then read the same text with a print theme, where attachments of other kinds must carry the
 * matching attributes. The order of attachments in the text matters throughout, since both
 * numbering and marker assignment depend on it.
 */
#include "RichTextTesting.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/InlineChip.h"
#include "richtext/InlineStyle.h"
#include "richtext/MathTextAttachment.h"
#include "richtext/PictureAttachment.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/internal/Reader.h"
#include "testing/ImageTesting.h"
#include "theme/ParagraphStyle.h"

#include <gtest/gtest.h>

#include <QTextDocumentFragment>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::pngBytes;
using richtexttest::fixtureCase;
using richtexttest::read;

namespace {

// The element keys of each attachment run: "key=value" for the keys present.
QStringList elementKeys(const StyledRun& run)
{
    // Entries follow the order of textAttributeKeys(), not the order in which the reader set them.
    // Expected lists must use that order too, so an equation's number stands before its language
    // while a figure's number stands after its path.
    QStringList keys;
    for (const TextAttribute key : textAttributeKeys()) {
        // Paragraph attributes are left out because they describe the block. Keys that are not set
        // are left out as well, so a key missing from an expected list asserts its absence.
        if (isParagraphAttribute(key) || !hasAttribute(run.format, key))
            continue;
        // The variant is turned into text, so numbers and strings compare alike: a figure number
        // of 1 gives paperFigureNumber=1.
        keys.append(name(key) + u'=' + run.format.property(propertyID(key)).toString());
    }
    return keys;
}

// Gives one key list per attachment in text order. Plain text runs do not appear, so comparing the
// result also checks how many attachments there are.
QList<QStringList> elements(const richtexttest::Reading& reading)
{
    QList<QStringList> out;
    for (const StyledRun& run : reading.attachments())
        out.append(elementKeys(run));
    return out;
}

} // namespace

// Follows id, source and caption markers to the element that ends up with them. An element that
// does not accept a marker must leave it pending for a later one, and a marker that finds no
// element must vanish without a trace in the attachments.
TEST(ReaderElementsTest, MarkersApplyToTheNextElementThatTakesThem)
{
    struct Case {
        const char* name;
        QList<QStringList> expected;
    };
    // The attributes of the cat figure without any marker, shared by several cases. A case that
    // expects the id on this figure appends paperElementID, which sorts after the number.
    const QStringList cat{u"paperImagePath=media/cat.png"_s, u"paperImageAlt=A cat"_s, u"paperFigureNumber=1"_s};
    // An id never sets a number here: the figure with id fig2 is still number 1, and the cat
    // figure after the cell with id fig7 is number 1 too. In the image-led paragraph the leading
    // image becomes a numbered figure, while the later image has only a path and a description.
    const QList<Case> cases{
        {"figure with id and source",
            {{u"paperImagePath=media/plot.png"_s, u"paperImageAlt=A plot"_s, u"paperFigureNumber=1"_s,
                u"paperFigureSource=<!-- lumivarka-figure: r 3 -->"_s, u"paperElementID=fig2"_s}}},
        {"id without number", {cat}},
        {"id taken by the next element",
            {cat + QStringList{u"paperElementID=tbl1"_s},
                {u"paperTableData=[[\"a\"],[\"1\"]]"_s, u"paperTableNumber=1"_s}}},
        {"code cell keeps its id",
            {{u"paperCodeLanguage=python"_s, u"paperCodeSource=x = 1"_s, u"paperElementID=fig7"_s}, cat}},
        {"later marker replaces", {cat + QStringList{u"paperElementID=fig9"_s}}},
        {"caption waits for the table",
            {{u"paperTableData=[[\"h\"],[\"v\"]]"_s, u"paperTableSource=<!-- lumivarka-table: python df -->"_s,
                u"paperTableNumber=1"_s, u"paperTableCaption=Heights"_s}}},
        {"pending markers dropped", {}},
        {"image-led paragraph",
            {{u"paperImagePath=media/cat.png"_s, u"paperImageAlt=lead"_s, u"paperFigureNumber=1"_s},
                {u"paperImagePath=media/cat.png"_s, u"paperImageAlt=inline"_s}}},
    };
    for (const Case& c : cases) {
        // The case name doubles as the fixture key, so renaming a case here means renaming it in
        // markers.md.
        const auto reading = read(fixtureCase(u"markers.md"_s, QString::fromLatin1(c.name)));
        EXPECT_EQ(elements(reading), c.expected) << c.name;
    }
    // Each object replacement character stands for one attachment. The leading image is split off
    // into its own paragraph, and the rest of its line follows with its leading blank kept and the
    // second image inline.
    EXPECT_EQ(read(fixtureCase(u"markers.md"_s, u"image-led paragraph"_s)).paragraphs(),
        (QStringList{u"\uFFFC"_s, u" and then text \uFFFC"_s, u""_s}));
}

// The writer puts a code cell's id line right before its fence; read back,
// the id must stay with the cell in both renderings instead of moving on to
// the next figure, equation or table.
TEST(ReaderElementsTest, CodeCellsTakeTheIdMarkerBeforeThem)
{
    struct Case {
        const char* name;
        // The number of entries is part of the check: a dash records an element that must exist
        // but carry no id.
        QStringList ids; // per element in order, "-" for none
    };
    // In the first three cases the marker goes to the cell, so the element after it shows a dash.
    // Where the cell has no marker of its own, fig5 belongs to the first element and must not
    // spread to the two others.
    const QList<Case> cases{
        {"python cell before a figure", {u"fig7"_s, u"-"_s}},
        {"r cell before an equation", {u"eq4"_s, u"-"_s}},
        {"cell before a table", {u"tbl2"_s, u"-"_s}},
        {"each element its own marker", {u"fig1"_s, u"fig2"_s}},
        {"cell without a marker", {u"fig5"_s, u"-"_s, u"-"_s}},
        {"code text is no element", {u"fig3"_s}},
        {"id of no kind", {u"-"_s, u"-"_s}},
    };
    // Lists the id found on each attachment. A missing id becomes a dash instead of being skipped,
    // so an id that moved to the neighbouring element changes the list.
    const auto ids = [](const richtexttest::Reading& reading) {
        QStringList found;
        for (const StyledRun& run : reading.attachments())
            found.append(stringAttribute(run.format, TextAttribute::paperElementID).value_or(u"-"_s));
        return found;
    };
    for (const Case& c : cases) {
        const QString markdown = fixtureCase(u"code-cell-ids.md"_s, QString::fromLatin1(c.name));
        const auto reading = read(markdown);
        EXPECT_EQ(ids(reading), c.ids) << c.name << " " << qPrintable(richtexttest::describe(reading.text));
        for (const StyledRun& run : reading.attachments()) {
            // A cell holds its id twice, in the attachment object and in the character format.
            // Both are optional, so the comparison also catches an id that is present in one place
            // and absent in the other.
            if (const auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(run.attachment)) {
                EXPECT_EQ(cell->elementID, stringAttribute(run.format, TextAttribute::paperElementID))
                    << c.name << ": the record and the character agree";
            }
        }
        // Under the print theme the attachments are of other types, so the ids are compared
        // through the character attributes alone.
        EXPECT_EQ(ids(read(markdown, richtexttest::printTheme())), c.ids) << c.name << " (print)";
    }
}

// Checks the label, number and tone of reference chips. A target that can't be found must still
// give a chip, showing a question mark for its number.
TEST(ReaderElementsTest, CrossReferencesShowTheNumberOfTheLastElementWithTheirId)
{
    Supplement data;
    data.slug = u"data"_s;
    Supplement other;
    other.slug = u"other"_s;
    // A supplement's number is its place in the list passed here. The one with slug data comes
    // second, so the reference supp-data must read S2; swapping the two would give S1.
    const auto reading
        = read(fixtureCase(u"markers.md"_s, u"cross references"_s), PaperTheme::standard(), {}, {}, {}, {other, data});
    QStringList chips;
    for (const StyledRun& run : reading.attachments()) {
        const auto id = stringAttribute(run.format, TextAttribute::paperReferenceID);
        // Attachments without a reference id, such as the tables being referred to, are not
        // reference chips and are passed over.
        if (!id)
            continue;
        const auto chip = std::dynamic_pointer_cast<InlineChipAttachment>(run.attachment);
        ASSERT_NE(chip, nullptr);
        const auto number = intAttribute(run.format, TextAttribute::paperReferenceNumber);
        // Packs id, label, number and tone into one string, with a dash for an absent number. The
        // tone is written as its enum value, so reordering the tone enum changes the expected
        // strings.
        chips.append(*id + u" "_s + chip->label + u" "_s + (number ? QString::number(*number) : u"-"_s) + u" "_s
            + QString::number(static_cast<int>(chip->tone)));
    }
    // The two found targets have a number and tone 0. The two unknown ones have no number
    // attribute and tone 2, so a reader sees at once that they lead nowhere.
    EXPECT_EQ(chips,
        (QStringList{
            u"tbl5 Table 2 2 0"_s, u"supp-data Supplement S2 2 0"_s, u"fig9 Figure ? - 2"_s, u"eq1 Equation ? - 2"_s}));
}

// Covers Python, R and LaTeX blocks, which share one attachment type in the editor but split into
// pictures and formulas in print.
TEST(ReaderElementsTest, CodeCellsAndEquationsAreElements)
{
    const auto reading = read(fixtureCase(u"markers.md"_s, u"code cells"_s));
    const auto cells = reading.attachmentsOf<CodeBlockTextAttachment>();
    // Stops the test here on a wrong count, because the lines below index the list directly.
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[0]->language, ComputeLanguage::python);
    EXPECT_EQ(cells[0]->source, u"print(1)"_s);
    EXPECT_EQ(cells[0]->linkedFileName, u"my script.py"_s);
    EXPECT_FALSE(cells[0]->equationNumber);
    // The label is filled in even for a cell without an equation number, so the label can't be
    // used to tell equations from code.
    EXPECT_EQ(cells[0]->equationLabel, u"Equation"_s);
    EXPECT_FALSE(cells[0]->isCollapsed) << "only the writer collapses a cell";
    EXPECT_FALSE(cells[0]->wantsInitialFocus);
    EXPECT_EQ(cells[1]->language, ComputeLanguage::r);
    EXPECT_EQ(cells[1]->linkedFileName, u"analysis.R"_s);
    // An equation is a code block attachment in the LaTeX language. Its number, counted apart from
    // the cells before it, is what sets it off: it is the third block but equation 1.
    EXPECT_EQ(cells[2]->language, ComputeLanguage::latex);
    EXPECT_EQ(cells[2]->source, u"% Caption: Energy\nE = mc^2"_s) << "the whole block, caption line included";
    EXPECT_EQ(cells[2]->equationNumber, 1);
    EXPECT_FALSE(cells[2]->linkedFileName) << "equations take no file";

    const QList<QStringList> keys = elements(reading);
    EXPECT_EQ(keys[0],
        (QStringList{u"paperCodeLanguage=python"_s, u"paperCodeSource=print(1)"_s, u"paperCodeFile=my script.py"_s}));
    EXPECT_EQ(keys[2],
        (QStringList{u"paperEquationNumber=1"_s, u"paperCodeLanguage=latex"_s,
            u"paperCodeSource=% Caption: Energy\nE = mc^2"_s}));
    for (const StyledRun& run : reading.attachments()) {
        // Each cell sits in a paragraph of the centred title style, and its object character has a
        // 17-point font.
        EXPECT_EQ(ParagraphStyle::fromBlockFormat(run.paragraph), PaperTheme::centeredTitleParagraphStyle());
        EXPECT_EQ(run.format.font().pointSizeF(), 17);
    }
    // The line separator U+2028 keeps the lines of the unrecognised block inside one paragraph.
    // The closing fence is still part of the text, so the block can be written back unchanged.
    EXPECT_TRUE(reading.plainText().endsWith(u"1 + 1\u2028```"_s)) << "an unknown language is kept as it stands";

    // In print the cells are cards and the equation a display formula.
    const auto print = read(fixtureCase(u"markers.md"_s, u"code cells"_s), richtexttest::printTheme());
    const QList<QStringList> printed = elements(print);
    ASSERT_EQ(printed.size(), 3);
    EXPECT_EQ(printed[0], keys[0]);
    // Print splits the caption line off the source: the caption becomes an attribute of its own
    // and the formula is left as the bare LaTeX. The number stays 1.
    EXPECT_EQ(printed[2],
        (QStringList{u"paperMathLatex=E = mc^2"_s, u"paperEquationNumber=1"_s, u"paperMathCaption=Energy"_s}));
    // The type differs from the editor's although the attributes of the Python cell are the same.
    EXPECT_NE(std::dynamic_pointer_cast<PictureAttachment>(print.attachments()[0].attachment), nullptr);
    const auto equation = std::dynamic_pointer_cast<MathTextAttachment>(print.attachments()[2].attachment);
    ASSERT_NE(equation, nullptr);
    EXPECT_TRUE(equation->isBlock);
    // False selects display layout; a formula within a line of text has this flag set.
    EXPECT_FALSE(equation->labelModeIsText);
    EXPECT_EQ(print.attachmentsOf<PictureAttachment>()[0]->bounds.width(), 680) << "the card is the figure width";
}

TEST(ReaderElementsTest, EquationCaptionsAndFileNames)
{
    struct Caption {
        const char* name;
        QString block;
        MarkdownRichText::EquationParts parts;
    };
    // The keyword is matched regardless of case, but needs a blank after the percent sign. Without
    // that blank the line stays in the LaTeX as an ordinary comment. Surrounding blanks are
    // trimmed from both parts, and a block with a caption alone gives an empty formula, not an
    // absent one.
    for (const Caption& c : QList<Caption>{
             {"caption line", u"  % Caption:  Energy \nE = mc^2\n"_s, {u"E = mc^2"_s, u"Energy"_s}},
             {"no caption", u"\n a + b \n"_s, {u"a + b"_s, std::nullopt}},
             {"no blank after the percent sign", u"%caption:\nx"_s, {u"%caption:\nx"_s, std::nullopt}},
             {"caption only", u"% caption: Alone"_s, {u""_s, u"Alone"_s}},
         })
        EXPECT_EQ(MarkdownRichText::splitEquationCaption(c.block), c.parts) << c.name;

    struct File {
        const char* name;
        QString info;
        std::optional<QString> file;
    };
    // A quoted name may contain blanks, and within it a backslash escapes a quote or another
    // backslash. If the quote is never closed, the text is taken as a bare name with the quote and
    // backslash left in, so such input still yields a name.
    for (const File& c : QList<File>{
             {"bare", u"python file=a.py"_s, u"a.py"_s},
             {"quoted with escapes", uR"(r file="my \"x\" \\ s.R")"_s, uR"(my "x" \ s.R)"_s},
             {"quoted wins over a later bare", u"r file=\"a b\" file=c"_s, u"a b"_s},
             {"must follow white space", u"python xfile=a.py"_s, std::nullopt},
             {"an unclosed quote is a bare name", uR"(r file="a\)"_s, u"\"a\\"_s},
             {"none", u"python"_s, std::nullopt},
         })
        EXPECT_EQ(MarkdownRichText::linkedFileName(c.info), c.file) << c.name;

    // The parser resolves escapes and character references in the info
    // string before the file setting is read, so a line break can be named.
    const auto reading = read(fixtureCase(u"markers.md"_s, u"code cell file names that need escapes"_s));
    QList<std::optional<QString>> names;
    for (const auto& cell : reading.attachmentsOf<CodeBlockTextAttachment>())
        names.append(cell->linkedFileName);
    // Escapes are resolved once. The character reference for an ampersand that is left in the last
    // two names is literal text, and a second round of resolving would shorten it to a plain
    // ampersand.
    EXPECT_EQ(names,
        (QList<std::optional<QString>>{u"two\nlines.py"_s, uR"(a "b" \ c&amp;d.R)"_s, uR"(back\slash&amp;.R)"_s}));
}

// Reads one figure with its media in the editor, then twice in print, with the caption first in
// the margin and then inside the picture.
TEST(ReaderElementsTest, FiguresCarryTheirPictureNumberAndCaptionStyle)
{
    DocumentLabels labels = DocumentLabels::standard();
    // German labels with the caption above differ from the standard ones, so the checks below fail
    // if the reader falls back to default labels instead of those of the theme.
    labels.language = DocumentLanguage::german;
    labels.presentation.figureCaption.above = true;
    PaperTheme theme(EditorTypeface::sans, std::nullopt, labels);
    // Media are keyed by bare file name, while the Markdown and the attachment's path say
    // media/plot.png.
    const QMap<QString, QByteArray> media{{u"plot.png"_s, pngBytes(QSize(1600, 900), Qt::darkRed)}};
    const auto reading = read(fixtureCase(u"markers.md"_s, u"figure with id and source"_s), theme, {}, media);
    const auto figures = reading.attachmentsOf<FigureTextAttachment>();
    ASSERT_EQ(figures.size(), 1);
    const FigureTextAttachment& figure = *figures[0];
    EXPECT_EQ(figure.figurePath, u"media/plot.png"_s);
    EXPECT_EQ(figure.figureAlt, u"A plot"_s);
    EXPECT_EQ(figure.figureNumber, 1);
    ASSERT_TRUE(figure.figureImage);
    EXPECT_EQ(figure.figureImage->size(), QSize(1600, 900));
    EXPECT_EQ(figure.referenceLabel, labels.inTextName(ReferenceKind::figure));
    EXPECT_TRUE(figure.captionStyle.above);
    EXPECT_EQ(figure.elementID, u"fig2"_s);
    // The source comes from the marker text r 3: the language, then a number.
    EXPECT_EQ(figure.source, (FigureSource{u"r"_s, 3}));

    // In print the figure is a picture: 1600 x 900 at a 400-point figure width is 400 x 225.
    PaperTheme print = theme;
    // The copied theme keeps the German labels and becomes a print theme through this flag; width
    // and caption placement only matter after that.
    print.rendersInteractiveChrome = false;
    print.figureMaxWidth = 400;
    print.captionsInMargin = true;
    const auto printed = read(fixtureCase(u"markers.md"_s, u"figure with id and source"_s), print, {}, media);
    const auto pictures = printed.attachmentsOf<PictureAttachment>();
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0]->bounds, QRectF(0, 0, 400, 225));
    const StyledRun& run = printed.attachments()[0];
    // The switch from figure to picture must not lose attributes, or the element could no longer
    // be recognised from its character.
    EXPECT_EQ(elementKeys(run), elements(reading)[0]);
    const QVariant note = run.format.property(propertyID(TextAttribute::paperMarginNote));
    // The note is stored as a rich text fragment, not a string, so its type is checked before the
    // value is taken out.
    ASSERT_TRUE(note.canConvert<QTextDocumentFragment>());
    EXPECT_EQ(
        note.value<QTextDocumentFragment>().toPlainText(), labels.inTextName(ReferenceKind::figure) + u" 1: A plot"_s);

    print.captionsInMargin = false;
    const auto captioned = read(fixtureCase(u"markers.md"_s, u"figure with id and source"_s), print, {}, media);
    const auto withCaption = captioned.attachmentsOf<PictureAttachment>();
    ASSERT_EQ(withCaption.size(), 1);
    EXPECT_EQ(withCaption[0]->bounds.width(), 400);
    // The picture alone is 225 high, so with the caption drawn into it the attachment must be
    // taller than 233 while its width stays at 400.
    EXPECT_GT(withCaption[0]->bounds.height(), 225 + 8) << "the caption goes with the picture";
    EXPECT_FALSE(captioned.attachments()[0].format.hasProperty(propertyID(TextAttribute::paperMarginNote)));
}

// The two themes treat a quote differently, so the same figure can have two numbers: the one after
// the quote is 2 in print and 1 in the editor.
TEST(ReaderElementsTest, InPrintAFigureInAQuoteKeepsItsNumberAndCaption)
{
    // A box in a paper is a quote holding a figure and the text about it.
    const QString markdown = u"> Text of the box.\n>\n> <!-- lumivarka-id: fig1 -->\n> ![Growth](media/g.png)\n\n"
                             u"![Later](media/h.png)\n"_s;
    const QMap<QString, QByteArray> media{
        {u"g.png"_s, pngBytes(QSize(800, 400), Qt::darkGreen)}, {u"h.png"_s, pngBytes(QSize(800, 400), Qt::blue)}};
    const DocumentLabels labels = DocumentLabels::standard();
    PaperTheme print = richtexttest::printTheme();
    print.captionsInMargin = true;
    const auto printed = read(markdown, print, {}, media);
    QStringList notes;
    QStringList ids;
    // Notes are gathered where present, whereas ids get an entry for every attachment, empty if
    // there is none. Both lists together show that the id stayed with the figure in the quote.
    for (const StyledRun& run : printed.attachments()) {
        const QVariant note = run.format.property(propertyID(TextAttribute::paperMarginNote));
        if (note.canConvert<QTextDocumentFragment>())
            notes.append(note.value<QTextDocumentFragment>().toPlainText());
        ids.append(stringAttribute(run.format, TextAttribute::paperElementID).value_or(QString()));
    }
    const QString figure = labels.inTextName(ReferenceKind::figure);
    EXPECT_EQ(notes, (QStringList{figure + u" 1: Growth"_s, figure + u" 2: Later"_s}));
    EXPECT_EQ(ids, (QStringList{u"fig1"_s, QString()}));
    // The quote's own text must survive next to its figure.
    EXPECT_TRUE(printed.text.text().contains(u"Text of the box."_s));

    // The editor keeps the quote's text as it is and numbers only the
    // figure outside it.
    const auto editing = read(markdown, PaperTheme::standard(), {}, media);
    const auto figures = editing.attachmentsOf<FigureTextAttachment>();
    ASSERT_EQ(figures.size(), 1);
    // This is the figure after the quote. The quoted one has no figure attachment here and takes
    // no number.
    EXPECT_EQ(figures[0]->figureNumber, 1);
}

// Compares the cell contents both on the attachment and in the character's attributes, then
// expects the same attributes on the printed pictures.
TEST(ReaderElementsTest, TablesReadTheirCellsAndMarkers)
{
    const auto reading = read(fixtureCase(u"tables.md"_s, u"cells"_s));
    const auto tables = reading.attachmentsOf<TableTextAttachment>();
    ASSERT_EQ(tables.size(), 1);
    const TableTextAttachment& table = *tables[0];
    // Markup is gone from the cells: a code span is its code, an HTML line
    // break a blank (trimmed away here).
    const QList<QStringList> rows{{u"Name"_s, u"Emph"_s, u"Code"_s}, {u"a | b"_s, u"back\\slash"_s, u"x$y"_s},
        {u"link"_s, u"gone"_s, u""_s}, {u"short"_s, u""_s, u""_s}};
    // Rows are padded to the width of the table: the last row has one cell in the text and gets
    // two empty ones.
    EXPECT_EQ(table.table.rows, rows);
    EXPECT_EQ(table.source, (TableSource{u"r"_s, u"heights"_s}));
    EXPECT_EQ(table.caption, u"Plant heights"_s);
    EXPECT_EQ(table.elementID, u"tbl3"_s);
    EXPECT_EQ(table.number, 1);
    EXPECT_EQ(table.referenceLabel, u"Table"_s);
    EXPECT_FALSE(table.wantsInitialFocus);

    const StyledRun& run = reading.attachments()[0];
    // The attribute holds the rows as one encoded string. Decoding it must give the same rows as
    // the attachment, since a pipe or a backslash in a cell would be the first thing to break.
    EXPECT_EQ(PaperTable::fromPayload(*stringAttribute(run.format, TextAttribute::paperTableData)).rows, rows);
    EXPECT_EQ(stringAttribute(run.format, TextAttribute::paperTableSource), u"<!-- lumivarka-table: r heights -->"_s);
    EXPECT_EQ(stringAttribute(run.format, TextAttribute::paperTableCaption), u"Plant heights"_s);
    EXPECT_EQ(stringAttribute(run.format, TextAttribute::paperElementID), u"tbl3"_s);
    // Centred, with the space after it kept inside the table's view.
    ParagraphStyle centred = PaperTheme::centeredTitleParagraphStyle();
    centred.paragraphSpacing = 0;
    EXPECT_EQ(ParagraphStyle::fromBlockFormat(run.paragraph), centred);

    const auto unnamed = read(fixtureCase(u"tables.md"_s, u"empty table id"_s));
    ASSERT_EQ(unnamed.attachmentsOf<TableTextAttachment>().size(), 1);
    EXPECT_FALSE(unnamed.attachmentsOf<TableTextAttachment>()[0]->elementID) << "tbl-2 is no element id";

    // In print: pictures with the same table attributes.
    const auto print = read(fixtureCase(u"tables.md"_s, u"cells"_s), richtexttest::printTheme());
    // The number of pictures per table is left open, but an empty list would let the loop below
    // pass without checking anything.
    ASSERT_FALSE(print.attachments().isEmpty());
    for (const StyledRun& piece : print.attachments()) {
        EXPECT_NE(std::dynamic_pointer_cast<PictureAttachment>(piece.attachment), nullptr);
        // Each piece repeats the full set of table attributes, so the table can be recognised from
        // whichever piece is at hand.
        EXPECT_EQ(elementKeys(piece), elementKeys(run));
    }
}

// An abstract is one attachment in the editor and ordinary text in print. Equations and figures
// are numbered through the whole document either way.
TEST(ReaderElementsTest, AbstractsAreElementsAndNumberingRunsAcrossThem)
{
    const auto reading = read(fixtureCase(u"abstracts.md"_s, u"abstracts and numbering"_s));
    EXPECT_TRUE(reading.plainText().startsWith(QChar::ObjectReplacementCharacter)) << "no separator before it";
    const auto abstracts = reading.attachmentsOf<AbstractTextAttachment>();
    ASSERT_EQ(abstracts.size(), 2);
    EXPECT_EQ(abstracts[0]->languageRaw, u"de"_s);
    // The content is kept as Markdown source, with inline formula and fenced block untouched. The
    // attribute on the character must hold the same text.
    EXPECT_EQ(abstracts[0]->contentMarkdown, u"Ein Text mit $x$.\n\n```math\na = b\n```"_s);
    EXPECT_EQ(abstracts[1]->languageRaw, u"en"_s);
    EXPECT_EQ(abstracts[1]->contentMarkdown, u"English *text* here."_s);
    EXPECT_EQ(abstracts[1]->labels, PaperTheme::standard().labels);
    // The theme may be absent, so its presence is checked before it is dereferenced.
    ASSERT_TRUE(abstracts[1]->theme);
    EXPECT_EQ(*abstracts[1]->theme, PaperTheme::standard());
    EXPECT_FALSE(abstracts[1]->isCollapsed);
    const StyledRun& run = reading.attachments()[0];
    EXPECT_EQ(stringAttribute(run.format, TextAttribute::paperAbstractLanguage), u"de"_s);
    EXPECT_EQ(stringAttribute(run.format, TextAttribute::paperAbstractContent), abstracts[0]->contentMarkdown);
    const ParagraphStyle spacing = ParagraphStyle::fromBlockFormat(run.paragraph);
    EXPECT_EQ(spacing.paragraphSpacingBefore, 16);
    EXPECT_EQ(spacing.paragraphSpacing, 16);

    const auto numbered = read(fixtureCase(u"abstracts.md"_s, u"numbering runs across abstracts"_s));
    QStringList numbers;
    for (const StyledRun& element : numbered.attachments()) {
        // Entries are gathered by attachment first and by this key order second. Equations and
        // figures have separate counters, hence two entries with 1, and no attachment in this
        // fixture has a reference number.
        for (const TextAttribute key : {TextAttribute::paperEquationNumber, TextAttribute::paperFigureNumber,
                 TextAttribute::paperReferenceNumber}) {
            if (const auto number = intAttribute(element.format, key))
                numbers.append(name(key) + u'=' + QString::number(*number));
        }
    }
    EXPECT_EQ(numbers,
        (QStringList{u"paperEquationNumber=1"_s, u"paperFigureNumber=1"_s, u"paperEquationNumber=2"_s,
            u"paperFigureNumber=2"_s}));
    EXPECT_EQ(numbered.attachmentsOf<AbstractTextAttachment>().size(), 1);

    // Print renders abstracts as ordinary text.
    const auto print = read(fixtureCase(u"abstracts.md"_s, u"abstracts and numbering"_s), richtexttest::printTheme());
    EXPECT_TRUE(print.attachmentsOf<AbstractTextAttachment>().isEmpty());
    // The heading is in the abstract's own language, although the print theme is not set to German
    // here.
    EXPECT_TRUE(print.plainText().startsWith(u"Zusammenfassung\n"_s)) << print.plainText().toStdString();

    const auto stray = read(fixtureCase(u"abstracts.md"_s, u"marker before other line"_s));
    EXPECT_TRUE(stray.attachments().isEmpty());
    // The marker line takes no part in the text, and without an abstract heading after it no
    // attachment is made.
    EXPECT_EQ(stray.paragraphs(), (QStringList{u"Not a heading."_s, u"Methods"_s}));
}

// Abstracts are found where the Markdown has its blocks, and the text around
// them is read as those blocks.
TEST(ReaderElementsTest, AbstractsFollowTheBlockStructure)
{
    struct Case {
        const char* name;
        // Counts are checked apart from the paragraphs, because the object character alone does
        // not tell which kind of attachment it stands for.
        qsizetype abstracts;
        QStringList paragraphs;
    };
    const QString object(QChar::ObjectReplacementCharacter);
    // An abstract shows up as a paragraph holding just the object character. Where the heading
    // lies inside an HTML block or a fence, no abstract may be found and the lines come back one
    // by one as typed, delimiters included.
    const QList<Case> cases{
        {"code span of three backticks before an abstract", 1,
            {u"x is code, no fence."_s, object, u"Introduction"_s, u"Body."_s}},
        {"abstract heading inside an HTML block", 0, {u"<div>"_s, u"## Abstract"_s, u"</div>"_s, u"Body text."_s}},
        {"marker and heading in a tilde fence", 0,
            {u"~~~"_s, u"<!-- lumivarka-abstract: de -->"_s, u"## Zusammenfassung"_s, u"~~~"_s, u"After the fence."_s}},
        {"indented code before an abstract", 1, {u"    code before"_s, object, u""_s}},
        {"tab after the hashes of the next heading", 1, {object, u"Introduction"_s, u"Body."_s, u"Methods"_s}},
    };
    for (const Case& c : cases) {
        const auto reading = read(fixtureCase(u"abstracts.md"_s, QString::fromLatin1(c.name)));
        EXPECT_EQ(reading.attachmentsOf<AbstractTextAttachment>().size(), c.abstracts) << c.name;
        EXPECT_EQ(reading.paragraphs(), c.paragraphs) << c.name;
    }
    const auto indented = read(fixtureCase(u"abstracts.md"_s, u"indented code before an abstract"_s));
    // Guards the call to first() below, which needs a non-empty list.
    ASSERT_FALSE(indented.runs().isEmpty());
    EXPECT_TRUE(hasAttribute(indented.runs().first().format, TextAttribute::paperMarkdownSource))
        << "indented code is kept as it stands";
}

// The reader scans for abstracts over only the lines that decide them; what
// it finds must be what scanning the whole text finds, also where a
// heading-like line that ends the scan is no heading, or an abstract runs to
// the end of the text.
TEST(ReaderElementsTest, AbstractScanOfThePrefixFindsWhatTheWholeScanFinds)
{
    // The list repeats the abstract cases of the tests above and adds two that end a scan in
    // unusual places. A new case in abstracts.md has to be added here by hand to be compared.
    for (const char* name : {"abstracts and numbering", "marker before other line", "numbering runs across abstracts",
             "code span of three backticks before an abstract", "abstract heading inside an HTML block",
             "marker and heading in a tilde fence", "indented code before an abstract",
             "heading-like line in a fence after an abstract", "abstract running to the end",
             "tab after the hashes of the next heading"}) {
        const QString markdown = fixtureCase(u"abstracts.md"_s, QString::fromLatin1(name));
        // The full scan is the reference result. Both scans must be given the same language for
        // the comparison to mean anything.
        const DocumentExporter::AbstractScan whole
            = DocumentExporter::scanAbstractSections(markdown, DocumentLanguage::english);
        const DocumentExporter::AbstractScan scanned = internal::scanAbstracts(markdown, DocumentLanguage::english);
        EXPECT_EQ(scanned.summaries, whole.summaries) << name;
        EXPECT_EQ(scanned.sections, whole.sections) << name;
    }
    const auto fenced = read(fixtureCase(u"abstracts.md"_s, u"heading-like line in a fence after an abstract"_s));
    const auto abstracts = fenced.attachmentsOf<AbstractTextAttachment>();
    ASSERT_EQ(abstracts.size(), 1);
    // The text after the fence still belongs to the abstract, so the heading-like line inside the
    // fence did not end it.
    EXPECT_TRUE(abstracts[0]->contentMarkdown.endsWith(u"More of the abstract."_s));
}
