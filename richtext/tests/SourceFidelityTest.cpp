// Markdown written elsewhere comes back as it was read: what the user did not
// touch is written byte for byte, an edit changes only its own block, and
// the incremental writer and the offset map follow the written text.

#include "RichTextTesting.h"
#include "richtext/IncrementalMarkdown.h"
#include "richtext/ReadSource.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <iostream>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::richtexttest;

namespace {

QString written(const QString& markdown)
{
    return MarkdownRichText::markdown(*read(markdown).document);
}

struct FidelityCase {
    const char* name;
    const char16_t* markdown;
};

// Each of these lost or changed something on the first save.
const FidelityCase fidelityCases[] = {
    {"front matter", u"---\ntitle: \"X\"\nauthor: Y\n---\n\nBody\n"},
    {"front matter alone", u"---\ntitle: X\n...\n"},
    {"comment block", u"Text\n\n<!-- note -->\n\nMore\n"},
    {"inline comment", u"Text <!-- note --> more\n"},
    {"lists apart by a comment", u"- a\n- b\n\n<!-- -->\n\n- c\n"},
    {"table cell link and image", u"| a | b |\n|---|---|\n| [x](http://u.rl) | ![i](p.png) |\n"},
    {"rust fence", u"```rust\nfn main() {\n\n    println!(\"hi\");\n}\n```\n"},
    {"bash and json fences", u"Run:\n\n```bash\nmake  install\n```\n\n~~~json\n{\"a\": 1}\n~~~\n"},
    {"fence without language", u"```\nplain\n\n  code\n```\n"},
    {"definition before a line", u"[a]: http://x.org\nPlain line.\n\nUse [a].\n"},
    {"definition alone in a quote", u"> [a]: http://x.org\n\nUse [a].\n"},
    {"definition in a list item", u"- [a]: http://x.org\n\nUse [a].\n"},
    {"hash label", u"Issue [#25741][] here.\n\n[#25741]: https://example.org/issues/25741\n"},
    {"summary heading", u"Intro with [link][l].\n\n## Summary\n\nText.\n\n[l]: http://x.org\n"},
    {"alert", u"> [!NOTE]\n> Useful.\n"},
    {"definition list", u"Term\n: Definition\n"},
    {"hard break", u"a  \nb\n"},
    {"backslash break", u"a\\\nb\n"},
    {"footnote continuation", u"Text[^1].\n\n[^1]: First.\n\n    Second paragraph.\n"},
    // Shapes other tools write every day.
    {"tight star list", u"* one\n* two\n* three\n"},
    {"ordered list with parentheses", u"1) a\n2) b\n"},
    {"nested list", u"- a\n  - b\n- c\n"},
    {"setext heading", u"Title\n=====\n\nText\n"},
    {"heading without blank line", u"## H\nText right after.\n"},
    {"underscore emphasis", u"Some _emph_ and __strong__ text.\n"},
    {"many blank lines", u"A\n\n\n\nB\n"},
    {"no final line break", u"A\n\nB"},
    {"escapes", u"5 \\* 3 = 15 and a\\_b\n"},
    {"autolink", u"See <http://x.org> now.\n"},
    {"lazy quote", u"> a\nb\n"},
    {"soft-wrapped paragraph", u"One line\nand the next\nand a third.\n"},
    {"thematic break", u"A\n\n***\n\nB\n"},
    {"html block", u"<div align=\"center\">\n  <b>x</b>\n</div>\n\nText\n"},
    {"badge paragraph", u"![build](https://x.org/b.svg) Project text.\n"},
    {"table without outer pipes", u"a | b\n--|--\n1 | 2\n"},
    {"entity", u"Caf&eacute; &amp; bar\n"},
};

TEST(SourceFidelity, UntouchedMarkdownIsWrittenAsItWasRead)
{
    for (const FidelityCase& c : fidelityCases) {
        const QString markdown = QString::fromUtf16(c.markdown);
        EXPECT_EQ(written(markdown), markdown) << c.name;
    }
}

TEST(SourceFidelity, PapersOfTheDialectAreWrittenAsBefore)
{
    // Text typed in the editor, written and read again, is written the same.
    for (const QString& file : {u"writer.md"_s, u"blocks.md"_s, u"lists.md"_s, u"tables.md"_s, u"abstracts.md"_s}) {
        const RoundTrip trip = roundTrip(fixture(file));
        EXPECT_EQ(written(trip.written), trip.written) << file.toStdString();
    }
}

// ---- Editing ----

// The document with one word replaced in the first paragraph (from `from`)
// that is body text of at least one long word; the paragraph's block, or an
// invalid one when there is none.
QTextBlock replaceWord(QTextDocument& document, int from = 0)
{
    static const QRegularExpression word(u"\\b[A-Za-z]{5,}\\b"_s);
    for (QTextBlock block = document.findBlockByNumber(from); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (readsource::idOf(format) == 0 || format.hasProperty(propertyID(TextAttribute::paperHeadingLevel))
            || format.hasProperty(propertyID(TextAttribute::paperListKind)))
            continue;
        bool plain = true;
        for (auto it = block.begin(); !it.atEnd() && plain; ++it) {
            const QTextCharFormat chars = it.fragment().charFormat();
            plain = !chars.isImageFormat() && chars.objectType() == 0
                && !hasAttribute(chars, TextAttribute::paperMarkdownSource);
        }
        const QRegularExpressionMatch match = word.match(block.text());
        if (!plain || !match.hasMatch())
            continue;
        QTextCursor cursor(&document);
        cursor.setPosition(block.position() + int(match.capturedStart()));
        cursor.setPosition(block.position() + int(match.capturedEnd()), QTextCursor::KeepAnchor);
        cursor.insertText(u"Zebra"_s);
        return block;
    }
    return {};
}

// Whether `after` differs from `before` only inside one stretch of `before`
// that equals `block`.
bool differsOnlyInside(const QString& before, const QString& after, const QString& block)
{
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
        && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const qsizetype end = before.size() - suffix;
    for (qsizetype at = before.indexOf(block); at >= 0; at = before.indexOf(block, at + 1)) {
        if (at <= prefix && end <= at + block.size())
            return true;
    }
    return false;
}

TEST(SourceFidelity, AnEditChangesOnlyItsOwnBlock)
{
    const QString markdown = u"* one item\n* two item\n\nFirst paragraph with words\nover two lines.\n\n"
                             u"Second paragraph stays.\n\n1) x\n2) y\n"_s;
    const Reading reading = read(markdown);
    const QTextBlock edited = replaceWord(*reading.document);
    ASSERT_TRUE(edited.isValid());
    const QString after = MarkdownRichText::markdown(*reading.document);
    EXPECT_EQ(after,
        u"* one item\n* two item\n\nZebra paragraph with words over two lines.\n\n"
        u"Second paragraph stays.\n\n1) x\n2) y\n"_s);
}

// The blank lines around an edited paragraph are the file's: they stay as
// they were, blanks on an empty line too.
TEST(SourceFidelity, TheBlankLinesAroundAnEditStay)
{
    const Reading reading = read(u"A first paragraph.\n\n\nSecond paragraph words.\n    \nThird.\n"_s);
    ASSERT_TRUE(replaceWord(*reading.document, 1).isValid());
    EXPECT_EQ(MarkdownRichText::markdown(*reading.document),
        u"A first paragraph.\n\n\nZebra paragraph words.\n    \nThird.\n"_s);
}

// An edited item is written alone, in the dialect's form but for what
// would change the list: its marker (another bullet or delimiter starts
// another list) and, in a tight list, the lines it stands between.
TEST(SourceFidelity, AnEditedListItemKeepsItsListsForm)
{
    const struct {
        const char* name;
        const char16_t* markdown;
        int paragraph; // edited at its end
        const char16_t* expected;
    } cases[] = {
        {"tight star list", u"Items:\n\n* one\n* two\n* three\n", 2, u"Items:\n\n* one\n* two more\n* three\n"},
        {"first item", u"* one\n* two\n", 0, u"* one more\n* two\n"},
        {"last item", u"- one\n- two\n\nNext\n", 1, u"- one\n- two more\n\nNext\n"},
        {"parenthesis", u"1) a\n2) b\n3) c\n", 1, u"1) a\n2) b more\n3) c\n"},
        // The number is the dialect's; only its delimiter holds the list.
        {"repeated number", u"1. a\n1. b\n1. c\n", 1, u"1. a\n2. b more\n1. c\n"},
        {"loose plus list", u"+ a\n\n+ b\n", 0, u"+ a more\n\n+ b\n"},
        {"indented and spaced", u" *   a\n *   b\n", 1, u" *   a\n *   b more\n"},
        {"lazy line", u"* a\nwrapped\n* b\n", 0, u"* a wrapped more\n* b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = read(QString::fromUtf16(c.markdown));
        QTextCursor cursor(reading.document->findBlockByNumber(c.paragraph));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(u" more"_s);
        EXPECT_EQ(MarkdownRichText::markdown(*reading.document), QString::fromUtf16(c.expected));
    }
}

// An item that is a paragraph now no longer belongs to the list: a blank
// line keeps it apart from the items around it.
TEST(SourceFidelity, AnItemMadeAParagraphLeavesTheList)
{
    const Reading reading = read(u"* one\n* two\n* three\n"_s);
    QTextBlock item = reading.document->findBlockByNumber(1);
    QTextCursor cursor(item);
    QTextBlockFormat format = item.blockFormat();
    format.clearProperty(propertyID(TextAttribute::paperListKind));
    cursor.setBlockFormat(format);
    const qsizetype tab = item.text().indexOf(u'\t');
    ASSERT_GE(tab, 0);
    cursor.setPosition(item.position() + int(tab) + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    EXPECT_EQ(MarkdownRichText::markdown(*reading.document), u"* one\n\ntwo\n\n* three\n"_s);
}

TEST(SourceFidelity, ASplitBlockIsWrittenInTheDialectsForm)
{
    const Reading reading = read(u"* one\n* two\n\nNext\n"_s);
    QTextCursor cursor(reading.document->findBlockByNumber(0));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertBlock();
    cursor.insertText(u"\u2022\tnew"_s);
    const QString after = MarkdownRichText::markdown(*reading.document);
    // Each item is a block of its own: the new one is written in the
    // dialect's form with its list's marker, the items around it as they
    // were read.
    EXPECT_EQ(after, u"* one\n* new\n* two\n\nNext\n"_s);
    // Taken out again, the block is what it was read as.
    const QTextBlock added = reading.document->findBlockByNumber(1);
    cursor.setPosition(added.position() - 1);
    cursor.setPosition(added.position() + added.length() - 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    EXPECT_EQ(MarkdownRichText::markdown(*reading.document), u"* one\n* two\n\nNext\n"_s);
}

TEST(SourceFidelity, TheOffsetMapFollowsTheWrittenText)
{
    const QString markdown = u"Some _emph_ here\nand there.\n\n* item one\n"_s;
    const Reading reading = read(markdown);
    const MarkdownRichText::MarkdownWithOffsetMap result = MarkdownRichText::markdownWithOffsetMap(*reading.document);
    ASSERT_EQ(result.markdown, markdown);
    // "here" in the text is "here" in the Markdown, and so is "one".
    const QString text = reading.document->toPlainText();
    for (const QString& word : {u"here"_s, u"there"_s, u"one"_s}) {
        const qsizetype inText = text.indexOf(word);
        const qsizetype inMarkdown = markdown.indexOf(word);
        EXPECT_EQ(result.offsetMap.markdownScalarOffset(inText), inMarkdown) << word.toStdString();
        EXPECT_EQ(result.offsetMap.attributedUTF16Offset(inMarkdown), inText) << word.toStdString();
    }
    // Segments never go backwards in the Markdown.
    qsizetype lower = 0;
    for (const PaperOffsetMap::Segment& segment : result.offsetMap.segments) {
        EXPECT_GE(segment.markdownScalar.lower, lower);
        EXPECT_LE(segment.markdownScalar.lower, segment.markdownScalar.upper);
        lower = segment.markdownScalar.upper;
    }
    EXPECT_EQ(lower, markdown.size());
}

// What followed a manuscript's last block (its final line break) stays at
// the end of the text, whatever comes to stand after that block; the editor's
// incremental record writes what a whole write does.
TEST(SourceFidelity, TheFinalLineBreakStaysAtTheEnd)
{
    enum class Edit { returnAndType, paragraphWithoutRecord, removeLastBlock };
    const struct {
        const char* name;
        QString markdown;
        Edit edit;
        QString expected;
    } cases[] = {
        // Return at the end makes a paragraph of the same block.
        {"typed after the end", u"* a\n* b\n"_s, Edit::returnAndType, u"* a\n* b\n* c\n"_s},
        {"a paragraph of its own after the end", u"A\n\nB\n"_s, Edit::paragraphWithoutRecord, u"A\n\nB\n\nC\n"_s},
        {"the last block taken out", u"A\n\nB\n"_s, Edit::removeLastBlock, u"A"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = read(c.markdown);
        QTextDocument& document = *reading.document;
        document.documentLayout();
        IncrementalMarkdown incremental;
        ASSERT_EQ(incremental.rebuild(document), c.markdown);
        QObject::connect(&document, &QTextDocument::contentsChange, &document,
            [&](int position, int removed, int added) { incremental.noteChange(document, position, removed, added); });
        QTextCursor cursor(&document);
        const QTextBlock last = document.lastBlock();
        switch (c.edit) {
        case Edit::returnAndType:
            cursor.setPosition(last.position() + last.length() - 1);
            cursor.insertBlock();
            cursor.insertText(u"\u2022\tc"_s);
            break;
        case Edit::paragraphWithoutRecord:
            cursor.setPosition(last.position() + last.length() - 1);
            cursor.insertBlock(withoutReadSource(last.blockFormat()));
            cursor.insertText(u"C"_s);
            break;
        case Edit::removeLastBlock:
            cursor.setPosition(last.previous().position() + last.previous().length() - 1);
            cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        }
        EXPECT_EQ(MarkdownRichText::markdown(document), c.expected);
        ASSERT_TRUE(incremental.update(document).has_value());
        EXPECT_EQ(incremental.markdown(), c.expected);
    }
}

// A text in the dialect's own form needs nothing remembered: its paragraphs
// share their formats as they did before anything was.
TEST(SourceFidelity, TheDialectsOwnFormIsNotRemembered)
{
    QString paper;
    for (int i = 0; i < 30; ++i)
        paper += u"Paragraph with **bold** text.\n\n- one\n\n- two\n\n"_s;
    paper += u"Foreign\nwrapped.\n"_s;
    const Reading reading = read(paper);
    int remembered = 0;
    for (QTextBlock block = reading.document->begin(); block.isValid(); block = block.next())
        remembered += readsource::idOf(block.blockFormat()) != 0 ? 1 : 0;
    // Only the wrapped paragraph, which holds the final line break too.
    EXPECT_EQ(remembered, 1);
    EXPECT_EQ(MarkdownRichText::markdown(*reading.document), paper);
}

// ---- A corpus of Markdown written elsewhere ----

struct CorpusFile {
    QString name;
    QString markdown;
};

QList<CorpusFile> corpus()
{
    QList<CorpusFile> files;
    const QDir folder(QStringLiteral(LUMIVARKA_TEST_FIXTURES) + u"/foreign"_s);
    for (const QString& name : folder.entryList({u"*.md"_s}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.append(CorpusFile{name, QString::fromUtf8(file.readAll())});
    }
    return files;
}

// Read, change one word of a paragraph, write, both whole and through the
// incremental writer the editor uses; then the same with nothing typed.
TEST(SourceFidelity, CorpusComesBackButForTheEditedParagraph)
{
    const QList<CorpusFile> files = corpus();
    ASSERT_GE(files.size(), 8);
    qsizetype untouched = 0;
    qsizetype confined = 0;
    qsizetype edited = 0;
    for (const CorpusFile& file : files) {
        SCOPED_TRACE(file.name.toStdString());
        const Reading reading = read(file.markdown);
        QTextDocument& document = *reading.document;
        if (MarkdownRichText::markdown(document) == file.markdown)
            ++untouched;
        else
            ADD_FAILURE() << "changed without an edit";

        IncrementalMarkdown incremental;
        incremental.rebuild(document);
        document.documentLayout();
        QObject::connect(&document, &QTextDocument::contentsChange, &document,
            [&](int position, int removed, int added) { incremental.noteChange(document, position, removed, added); });
        const QTextBlock block = replaceWord(document, document.blockCount() / 3);
        if (!block.isValid())
            continue;
        ++edited;
        const QString source = readsource::of(block.blockFormat()).markdown;
        const QString after = MarkdownRichText::markdown(document);
        if (differsOnlyInside(file.markdown, after, source))
            ++confined;
        else
            ADD_FAILURE() << "the edit reached beyond its paragraph";
        EXPECT_TRUE(incremental.update(document).has_value());
        EXPECT_EQ(incremental.markdown(), after);
    }
    std::cout << "[ fidelity ] " << untouched << " of " << files.size() << " files written unchanged; " << confined
              << " of " << edited << " edits changed only their paragraph\n";
}

} // namespace

namespace {

// The examples of the CommonMark and GFM specification that comes with the
// cmark-gfm package: each read and written with nothing typed.
QStringList specificationExamples()
{
    QProcess gunzip;
    gunzip.start(u"gzip"_s, {u"-dc"_s, u"/usr/share/doc/cmark-gfm/spec.txt.gz"_s});
    if (!gunzip.waitForFinished(60'000) || gunzip.exitCode() != 0)
        return {};
    const QStringList lines = QString::fromUtf8(gunzip.readAllStandardOutput()).split(u'\n');
    QStringList examples;
    QString current;
    enum { outside, markdown, html } state = outside;
    for (const QString& line : lines) {
        if (state == outside && line.startsWith(u"```````````````````````````````` example"_s)) {
            state = markdown;
            current.clear();
        } else if (state == markdown && line == u"."_s) {
            examples.append(current.replace(u'\u2192', u'\t'));
            state = html;
        } else if (state == markdown) {
            current += line + u'\n';
        } else if (state == html && line.startsWith(u"````````````````````````````````"_s)) {
            state = outside;
        }
    }
    return examples;
}

TEST(SourceFidelity, SpecificationExamplesComeBackUntouched)
{
    const QStringList examples = specificationExamples();
    if (examples.isEmpty())
        GTEST_SKIP() << "no cmark-gfm specification on this machine";
    qsizetype same = 0;
    for (const QString& example : examples) {
        const Reading reading = read(example);
        if (MarkdownRichText::markdown(*reading.document) == example) {
            ++same;
            continue;
        }
        // A text that reads as nothing at all (empty headings, an empty
        // quote) leaves no paragraph to remember it by.
        EXPECT_TRUE(reading.document->isEmpty()) << example.toStdString();
    }
    std::cout << "[ fidelity ] " << same << " of " << examples.size() << " specification examples written unchanged\n";
}

} // namespace

namespace {

// "[#1234][]" with its definition is a link of another tool, no
// cross-reference: edited, it is still that link.
TEST(SourceFidelity, AReferenceLabelWithANumberSignIsALink)
{
    const Reading reading = read(u"Issue [#25741][] here.\n\n[#25741]: https://example.org/issues/25741\n"_s);
    for (const StyledRun& run : reading.runs())
        EXPECT_FALSE(hasAttribute(run.format, TextAttribute::paperReferenceID));
    QTextCursor cursor(reading.document->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(u" Fixed."_s);
    EXPECT_EQ(MarkdownRichText::markdown(*reading.document),
        u"Issue [#25741][] here. Fixed.\n\n[#25741]: https://example.org/issues/25741\n"_s);
}

} // namespace

namespace {

// ---- Changes from outside ----

// Where a block's form as read differs from the dialect's in one place (here
// the writer's own blank keeper, as a merge of two copies leaves it), the
// places before and after it are exact: a caret carried through the merge
// lands between the right two blanks.
TEST(SourceFidelity, PlacesAroundOneDifferenceOfFormAreExact)
{
    const QString markdown = u"The shared paragraph <!-- --> br"_s;
    const Reading reading = read(markdown);
    ASSERT_EQ(reading.document->toPlainText(), u"The shared paragraph  br"_s);
    const MarkdownRichText::MarkdownWithOffsetMap result = MarkdownRichText::markdownWithOffsetMap(*reading.document);
    ASSERT_EQ(result.markdown, markdown);
    // Text offset, Markdown offset: the first blank, before "b", before "r".
    for (const auto& [text, inMarkdown] : {std::pair{20, 20}, std::pair{22, 30}, std::pair{23, 31}}) {
        EXPECT_EQ(result.offsetMap.markdownScalarOffset(text), inMarkdown) << text;
        EXPECT_EQ(result.offsetMap.attributedUTF16Offset(inMarkdown), text) << inMarkdown;
    }
    EXPECT_EQ(result.offsetMap.attributedUTF16Offset(29), 21) << "after the keeper: between the two blanks";
}

// Blocks a change from outside touched are written in the dialect's form
// (an edit's form, the list and the final line break kept); blocks it left
// alone, moved ones too, as they were read.
TEST(SourceFidelity, BlocksAChangeFromOutsideTouchedAreWrittenInTheDialectsForm)
{
    const QString before = u"* one\n* two\n\nFirst  line\nhere.\n\nLast <!-- --> words\n"_s;
    const struct {
        const char* name;
        QString after;
        QString expected;
    } cases[] = {
        {"the last block changed", u"* one\n* two\n\nFirst  line\nhere.\n\nLast <!-- --> words and more\n"_s,
            u"* one\n* two\n\nFirst  line\nhere.\n\nLast  words and more\n"_s},
        {"an item changed", u"* one\n* two <!-- --> x\n\nFirst  line\nhere.\n\nLast <!-- --> words\n"_s,
            u"* one\n* two  x\n\nFirst  line\nhere.\n\nLast <!-- --> words\n"_s},
        {"blocks moved", u"Last <!-- --> words\n\nFirst  line\nhere.\n\n* one\n* two\n"_s,
            u"Last <!-- --> words\n\nFirst  line\nhere.\n\n* one\n* two\n"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StyledText text = MarkdownRichText::styledText(c.after, PaperTheme::standard(), {}, {}, {}, {});
        MarkdownRichText::forgetChangedSources(text, before);
        EXPECT_EQ(MarkdownRichText::markdown(*text.toDocument()), c.expected);
    }
}

// A block read in another form and then edited changes in several places at
// once; each is a splice of its own, so no word of it is taken out and put
// in again (a copy merging the same edit would hold that word twice).
TEST(SourceFidelity, AnEditOfABlockReadInAnotherFormSplicesOnlyWhatChanged)
{
    const QString markdown = u"Intro.\n\n- first\n- another \n\nEnd.\n"_s;
    const Reading reading = read(markdown);
    QTextDocument& document = *reading.document;
    document.documentLayout();
    IncrementalMarkdown incremental;
    ASSERT_EQ(incremental.rebuild(document), markdown);
    QObject::connect(&document, &QTextDocument::contentsChange, &document,
        [&](int position, int removed, int added) { incremental.noteChange(document, position, removed, added); });
    QTextBlock item = document.firstBlock();
    while (item.isValid() && !item.text().endsWith(u"another"_s))
        item = item.next();
    ASSERT_TRUE(item.isValid());
    QTextCursor cursor(&document);
    cursor.setPosition(item.position() + int(item.text().indexOf(u"another"_s)));
    cursor.insertText(u";"_s);
    const std::optional<QList<TextSplice>> splices = incremental.update(document);
    ASSERT_TRUE(splices.has_value());
    EXPECT_EQ(incremental.markdown(), MarkdownRichText::markdown(document));
    QString spliced = markdown;
    for (const TextSplice& splice : *splices) {
        EXPECT_LT(splice.deleted, qsizetype(u"another"_s.size())) << splice.inserted.toStdString();
        spliced.replace(splice.position, splice.deleted, splice.inserted);
    }
    EXPECT_EQ(spliced, incremental.markdown());
}

} // namespace

// From the second writing on, reading what was written and writing it again
// changes nothing: a paper opened and saved again and again stops changing.
TEST(SourceFidelity, WritingSettlesFromTheSecondSave)
{
    const QString path = QStringLiteral(LUMIVARKA_TEST_FIXTURES) + u"/settle-1.bin"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList inputs = {QString::fromUtf8(file.readAll()), u"P one\n<!-- ar\n<!-- x -->\n"_s,
        u"P one\n<!-- ar\n<!-- x -->\n<!-- y\n<!-- z -->\n"_s, u"P [x!-- a -->\n<!-- ar\n<!-- x -->\n"_s};
    for (const QString& input : inputs) {
        const QString first = written(input);
        const QString second = written(first);
        const QString third = written(second);
        EXPECT_EQ(third, second) << "input:\n" << input.toStdString() << "\nfirst:\n" << first.toStdString();
    }
}
