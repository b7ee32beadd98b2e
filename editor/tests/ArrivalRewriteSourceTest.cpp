/*
 * Checks that Markdown can be written from the styled text a document was filled with, instead of
 * from the document itself. Each manuscript is rendered by a MarkdownTextCore and inserted into
 * that core's document, so both sources describe the same content. The first test writes Markdown
 * from each and compares text, paragraph bounds, marks, groups and end state. The second builds an
 * incremental record from each, types into the shared document, and compares the splices and the
 * Markdown after every edit.
 */
#include "editor/MarkdownTextCore.h"
#include "editor/StyledRange.h"
#include "richtext/IncrementalMarkdown.h"
#include "richtext/ReadSource.h"
#include "richtext/StyledText.h"
#include "richtext/internal/Writer.h"
#include "richtext/tests/RandomManuscript.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// What one run of the writer leaves behind, gathered so two runs can be compared field by field.
// The groups come from the source's paragraph formats, not from the writer, so a source that loses
// an id shows up even when the Markdown agrees.
struct Written {
    QString markdown;
    QList<internal::ParagraphMark> marks;
    QList<int> groups;
    internal::WriterState after;
};

// The writer state starts default-constructed on every call, so both sources are written from the
// same beginning and a difference in the state afterwards comes from the source.
Written written(const internal::WriterSource& source)
{
    Written result;
    internal::WrittenDocument document = internal::writeMarkdown(source, false, result.after, &result.marks);
    result.markdown = std::move(document.markdown);
    for (const internal::WriterParagraph& paragraph : source.paragraphs)
        result.groups.append(readsource::idOf(paragraph.format));
    return result;
}

// Gathers the fixture files of three folders, then generated manuscripts, then two small edge
// cases. Names are sorted and seeds are fixed, so the index traced by a failing test points to the
// same text on the next run.
QStringList manuscripts()
{
    QStringList texts;
    const QString here = QStringLiteral(LUMIVARKA_TEST_FIXTURES);
    for (const QString& folder :
        {here, here + u"/../../../richtext/tests/fixtures"_s, here + u"/../../../richtext/tests/fixtures/foreign"_s}) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({u"*.md"_s}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            // A file that cannot be opened is skipped, and a missing folder lists no files;
            // neither fails here. The first test's count check is what notices a wrong fixture
            // path.
            if (file.open(QIODevice::ReadOnly))
                texts.append(QString::fromUtf8(file.readAll()));
        }
    }
    for (quint32 seed = 1; seed <= 40; ++seed)
        texts.append(richtexttest::RandomManuscript(seed).document());
    // Extra blank lines after a list, and a text with nothing in it, are added by hand so that
    // both edges are covered whatever the seeds produce.
    texts.append(u"One line\n\n- a\n- b\n\n\n"_s);
    texts.append(QString());
    return texts;
}

// The text a paper is filled in from is the text the filled document holds:
// the rewrite made from either writes the same Markdown and the same record
// of paragraphs, so a record written from the text is the one the document
// would give.
TEST(ArrivalRewriteSourceTest, TheFilledTextWritesWhatTheDocumentDoes)
{
    const QStringList texts = manuscripts();
    // The generated and handwritten texts make 42, so passing 50 takes at least nine files read
    // from the fixture folders.
    ASSERT_GT(texts.size(), 50);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        MarkdownTextCore core;
        const StyledText text = core.renderedText(texts[i]);
        QTextCursor cursor(&core.document());
        cursor.beginEditBlock();
        StyledInsertion insertion(cursor, text);
        // Each call may work for up to a second and reports whether the text is complete; the loop
        // goes on until it is, since a partly filled document would not match the text.
        while (!insertion.insertUntil(QDeadlineTimer(1000))) { }
        cursor.endEditBlock();
        const QTextDocument& document = core.document();

        // The character count includes the final paragraph separator, which is not part of the
        // text, so "ab" counts 3 and ends at 2. An empty document counts 1 and gives an empty
        // range.
        const internal::WriterSource fromDocument
            = internal::WriterSource::fromDocument(document, 0, std::max(document.characterCount() - 1, 0));
        const internal::WriterSource fromText = internal::WriterSource::fromFilledText(text);
        EXPECT_EQ(fromText.text, fromDocument.text);
        // This must stop the test on a mismatch, because the loop below indexes both lists with
        // one counter.
        ASSERT_EQ(fromText.paragraphs.size(), fromDocument.paragraphs.size());
        for (qsizetype p = 0; p < fromDocument.paragraphs.size(); ++p) {
            EXPECT_EQ(fromText.paragraphs[p].start, fromDocument.paragraphs[p].start) << p;
            EXPECT_EQ(fromText.paragraphs[p].end, fromDocument.paragraphs[p].end) << p;
        }
        const Written expected = written(fromDocument);
        const Written actual = written(fromText);
        EXPECT_EQ(actual.markdown, expected.markdown);
        EXPECT_EQ(actual.groups, expected.groups);
        EXPECT_EQ(actual.after, expected.after);
        ASSERT_EQ(actual.marks.size(), expected.marks.size());
        for (qsizetype m = 0; m < expected.marks.size(); ++m) {
            EXPECT_EQ(actual.marks[m].utf16, expected.marks[m].utf16) << m;
            EXPECT_EQ(actual.marks[m].scalar, expected.marks[m].scalar) << m;
            EXPECT_EQ(actual.marks[m].before, expected.marks[m].before) << m;
        }
    }
}

// The record adopted from the filled text takes an edit as the one from the
// document does: the same splices, the same Markdown after them.
TEST(ArrivalRewriteSourceTest, ARecordFromTheFilledTextSplicesAnEditAsOneFromTheDocument)
{
    const QStringList texts = manuscripts();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        MarkdownTextCore core;
        const StyledText text = core.renderedText(texts[i]);
        QTextCursor cursor(&core.document());
        StyledInsertion insertion(cursor, text);
        while (!insertion.insertUntil(QDeadlineTimer(1000))) { }
        QTextDocument& document = core.document();

        IncrementalMarkdown fromDocument;
        IncrementalMarkdown fromText;
        // Both rewrites begin on the same unedited document and are run and adopted before
        // anything is typed, so the two records start out level.
        const std::shared_ptr<IncrementalMarkdown::Rewrite> expected = fromDocument.beginRewrite(document);
        const std::shared_ptr<IncrementalMarkdown::Rewrite> actual = fromText.beginRewriteOfFilled(document, text);
        IncrementalMarkdown::runRewrite(*expected);
        IncrementalMarkdown::runRewrite(*actual);
        EXPECT_EQ(IncrementalMarkdown::rewrittenMarkdown(*actual), IncrementalMarkdown::rewrittenMarkdown(*expected));
        ASSERT_EQ(fromText.adoptRewrite(*actual), fromDocument.adoptRewrite(*expected));
        // Both adoptions gave the same answer by now; without a valid record there is nothing to
        // update, so the edits are skipped for this text.
        if (!fromDocument.isValid())
            continue;

        // A word typed at the start of a paragraph in the middle, and of the last one.
        for (const int number : {document.blockCount() / 2, document.blockCount() - 1}) {
            // The position is looked up anew for each edit, since the first word moves the later
            // paragraphs by five characters. In a document of one block both numbers are 0 and the
            // same paragraph is typed into twice.
            const int position = document.findBlockByNumber(number).position();
            QTextCursor typing(&document);
            typing.setPosition(position);
            typing.insertText(u"word "_s);
            // Nothing removed and five characters added, the length of "word " with its space.
            // Both records must hear of the change before they are updated.
            fromDocument.noteChange(document, position, 0, 5);
            fromText.noteChange(document, position, 0, 5);
            const std::optional<QList<TextSplice>> expectedSplices = fromDocument.update(document);
            const std::optional<QList<TextSplice>> actualSplices = fromText.update(document);
            // An update may return no splices at all; the records must agree on that too, and the
            // check guards the dereferences below.
            ASSERT_EQ(actualSplices.has_value(), expectedSplices.has_value()) << number;
            if (expectedSplices.has_value()) {
                EXPECT_EQ(*actualSplices, *expectedSplices) << number;
            }
            EXPECT_EQ(fromText.markdown(), fromDocument.markdown()) << number;
        }
    }
}

} // namespace
} // namespace lumivarka
