#include "richtext/IncrementalMarkdown.h"
#include "RandomManuscript.h"
#include "WriterTesting.h"
#include "platform/Unicode.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/ListKind.h"
#include "richtext/MarkdownRichText.h"

#include <QDir>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::richtexttest;

namespace {

// The document's edits reach the record as the editor's do.
struct Tracked {
    Reading reading;
    IncrementalMarkdown incremental;

    explicit Tracked(const QString& markdown)
        : reading(read(markdown))
    {
        incremental.rebuild(*reading.document);
        // A document reports its changes once it has a layout.
        reading.document->documentLayout();
        QObject::connect(reading.document.get(), &QTextDocument::contentsChange, reading.document.get(),
            [this](int position, int removed, int added) {
                incremental.noteChange(*reading.document, position, removed, added);
            });
    }
    QTextDocument& document() { return *reading.document; }
};

// The UTF-16 index `scalars` scalars after `from`; a lone surrogate counts as one.
qsizetype afterScalars(const QString& text, qsizetype from, qsizetype scalars)
{
    for (; scalars > 0 && from < text.size(); --scalars) {
        const bool pair = text[from].isHighSurrogate() && from + 1 < text.size() && text[from + 1].isLowSurrogate();
        from += pair ? 2 : 1;
    }
    return from;
}

QString applied(QString text, const QList<TextSplice>& splices)
{
    for (const TextSplice& splice : splices) {
        const qsizetype at = afterScalars(text, 0, splice.position);
        text.replace(at, afterScalars(text, at, splice.deleted) - at, splice.inserted);
    }
    return text;
}

QStringList fixtureDocuments()
{
    QStringList documents;
    static const QRegularExpression header(u"^<<< (.*) >>>$"_s, QRegularExpression::MultilineOption);
    for (const QString& file : QDir(QStringLiteral(LUMIVARKA_TEST_FIXTURES)).entryList({u"*.md"_s}, QDir::Files)) {
        QRegularExpressionMatchIterator it = header.globalMatch(fixture(file));
        while (it.hasNext())
            documents.append(fixtureCase(file, it.next().captured(1)));
    }
    return documents;
}

// One random edit of the kinds a writer makes: typing (also markers the
// writer must escape, breaks and characters beyond the basic plane),
// deleting across paragraphs and elements, and restyling a paragraph
// (which renumbers the ordered lists after it).
void randomEdit(QTextDocument& document, std::mt19937& engine)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : int(engine() % unsigned(n)); };
    const int length = std::max(document.characterCount() - 1, 0);
    QTextCursor cursor(&document);
    cursor.setPosition(below(length + 1));
    switch (below(6)) {
    case 0:
    case 1: {
        static const QStringList typed{u"word "_s, u"x"_s, u"\n"_s, u"- "_s, u"1. "_s, u"# "_s, u"*"_s, u"`"_s,
            u"---"_s, u"\t"_s, u" "_s, u"\u2028"_s, u"\U0001F600"_s, u"$"_s, u"> "_s};
        cursor.insertText(typed[below(int(typed.size()))]);
        break;
    }
    case 2:
    case 3:
        cursor.setPosition(std::min(cursor.position() + 1 + below(12), length), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
    case 4: {
        static const QList<QTextBlockFormat> formats{listParagraph(ListKind::ordered), listParagraph(ListKind::bullet),
            headingParagraph(2), quoteParagraph(), QTextBlockFormat()};
        cursor.setBlockFormat(formats[below(int(formats.size()))]);
        break;
    }
    default:
        cursor.insertText(u"1.\t"_s);
        cursor.setBlockFormat(listParagraph(ListKind::ordered));
        break;
    }
}

} // namespace

// Whatever the edit, the Markdown kept up to date equals a whole write of the
// text, and its splices take the old Markdown to the new.
TEST(IncrementalMarkdownTest, RandomEditsKeepTheWholeWrite)
{
    QStringList documents = fixtureDocuments();
    for (quint32 seed = 1; seed <= 40; ++seed)
        documents.append(RandomManuscript(seed).document());
    ASSERT_GT(documents.size(), 40);
    std::mt19937 engine(7);
    for (qsizetype d = 0; d < documents.size(); ++d) {
        Tracked tracked(documents[d]);
        ASSERT_EQ(tracked.incremental.markdown(), MarkdownRichText::markdown(tracked.document()));
        for (int round = 0; round < 25; ++round) {
            const QString before = tracked.incremental.markdown();
            const int edits = 1 + int(engine() % 3);
            for (int e = 0; e < edits; ++e)
                randomEdit(tracked.document(), engine);
            const std::optional<QList<TextSplice>> splices = tracked.incremental.update(tracked.document());
            ASSERT_TRUE(splices.has_value()) << "document " << d << " round " << round;
            const QString whole = MarkdownRichText::markdown(tracked.document());
            ASSERT_EQ(tracked.incremental.markdown(), whole) << "document " << d << " round " << round << "\n"
                                                             << qPrintable(documents[d]);
            ASSERT_EQ(applied(before, *splices), whole) << "document " << d << " round " << round;
        }
    }
}

// An edit is handed on at its own size wherever it falls in a long text, and
// an edit that changes what later paragraphs carry reaches just as far.
TEST(IncrementalMarkdownTest, SplicesHaveTheSizeOfTheEdit)
{
    QString markdown;
    for (int i = 0; i < 400; ++i)
        markdown += u"Paragraph %1 with some words in it.\n\n"_s.arg(i);
    markdown += u"1. one\n\n2. two\n\n3. three"_s;
    Tracked tracked(markdown);
    for (const int paragraph : {0, 200, 399}) {
        QTextCursor cursor(tracked.document().findBlockByNumber(paragraph));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(u" typed\U0001F600"_s);
        const QString before = tracked.incremental.markdown();
        const std::optional<QList<TextSplice>> splices = tracked.incremental.update(tracked.document());
        ASSERT_TRUE(splices.has_value());
        ASSERT_EQ(splices->size(), 1);
        EXPECT_EQ(splices->front().deleted, 0);
        EXPECT_EQ(splices->front().inserted, u" typed\U0001F600"_s);
        EXPECT_EQ(applied(before, *splices), MarkdownRichText::markdown(tracked.document()));
    }

    // Making the first item a bullet starts the ordered list one later: the
    // items after it are written again, nothing before them.
    QTextCursor cursor(tracked.document().findBlockByNumber(400));
    cursor.setBlockFormat(listParagraph(ListKind::bullet));
    const QString before = tracked.incremental.markdown();
    const std::optional<QList<TextSplice>> splices = tracked.incremental.update(tracked.document());
    ASSERT_TRUE(splices.has_value());
    EXPECT_EQ(applied(before, *splices), MarkdownRichText::markdown(tracked.document()));
    qsizetype handedOn = 0;
    for (const TextSplice& splice : *splices)
        handedOn += splice.inserted.size() + splice.deleted;
    EXPECT_LT(handedOn, 60);
    EXPECT_GT(splices->front().position, unicode::scalarCount(before) - 60);
}

// A paragraph written again and one after it that becomes far longer (a
// filled table after the paragraph before it) are one stretch: its splice
// still starts where the Markdown first differs, whether that is in the
// long paragraph or in the one before it, and takes the old text to the new.
TEST(IncrementalMarkdownTest, AStretchEndingInALongParagraphIsSplicedWhereItDiffers)
{
    const QString longText = u"cell \U0001F600 "_s.repeated(3000);
    struct Case {
        const char* name;
        int paragraph; // where `typed` is typed, at the start
        QString typed;
    };
    const Case cases[] = {{"those before written as they were", 1, QString()},
        {"the one before changed too", 1, u"A "_s}, {"the first changed too", 0, u"A "_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tracked tracked(u"Intro.\n\nFirst paragraph.\n\nSecond."_s);
        const QString before = tracked.incremental.markdown();
        QTextCursor cursor(tracked.document().findBlockByNumber(c.paragraph));
        cursor.beginEditBlock();
        // Typed and taken out again, the paragraphs are written again as
        // they were.
        cursor.insertText(c.typed.isEmpty() ? u"x"_s : c.typed);
        if (c.typed.isEmpty())
            cursor.deletePreviousChar();
        cursor.setPosition(tracked.document().findBlockByNumber(2).position());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(longText);
        cursor.endEditBlock();
        const std::optional<QList<TextSplice>> splices = tracked.incremental.update(tracked.document());
        ASSERT_TRUE(splices.has_value());
        const QString whole = MarkdownRichText::markdown(tracked.document());
        EXPECT_EQ(tracked.incremental.markdown(), whole);
        EXPECT_EQ(applied(before, *splices), whole);
        ASSERT_EQ(splices->size(), 1);
        qsizetype same = 0;
        while (same < before.size() && same < whole.size() && before[same] == whole[same])
            ++same;
        EXPECT_EQ(splices->front().position, unicode::scalarCount(QStringView(before).first(same)));
        EXPECT_EQ(splices->front().inserted,
            QStringView(whole).sliced(same, whole.size() - before.size() + splices->front().deleted));
    }
}

// Of equal characters side by side, the one handed on as typed is the one
// typed: another copy of the paper that typed the other one keeps its own
// in the merge, and what each types after its own stays with it.
TEST(IncrementalMarkdownTest, WhatIsTypedBesideItsEqualIsTheSpliceHandedOn)
{
    struct Case {
        const char* name;
        QString markdown;
        int at; // in the paragraph's text
        QString typed;
        TextSplice expected;
    };
    const QList<Case> cases{
        {"a blank before a trailing one", u"end <!-- -->"_s, 3, u" "_s, {3, 0, u" "_s}},
        {"a blank after a trailing one", u"end <!-- -->"_s, 4, u" "_s, {4, 0, u" "_s}},
        {"a letter after the first of two blanks", u"end  <!-- -->"_s, 4, u"a"_s, {4, 0, u"a"_s}},
        {"a letter after the last of two blanks", u"end  <!-- -->"_s, 5, u"a"_s, {5, 8, u"a"_s}},
        {"a blank between words of blanks", u"a  b"_s, 1, u" "_s, {1, 0, u" "_s}},
        {"a letter among equal ones", u"aaa"_s, 1, u"a"_s, {1, 0, u"a"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tracked tracked(c.markdown);
        ASSERT_EQ(tracked.incremental.markdown(), c.markdown);
        QTextCursor cursor(&tracked.document());
        cursor.setPosition(c.at);
        cursor.insertText(c.typed);
        const std::optional<QList<TextSplice>> splices = tracked.incremental.update(tracked.document());
        ASSERT_TRUE(splices.has_value());
        ASSERT_EQ(splices->size(), 1);
        EXPECT_EQ(splices->front().position, c.expected.position);
        EXPECT_EQ(splices->front().deleted, c.expected.deleted);
        EXPECT_EQ(splices->front().inserted, c.expected.inserted);
        EXPECT_EQ(applied(c.markdown, *splices), MarkdownRichText::markdown(tracked.document()));
    }
}

// A long paper's Markdown is held for as long as the paper is open: neither a
// whole write nor a spliced edit leaves the record's text with room to spare
// (growing a text doubles its room), whether the text is held elsewhere too
// (the paper and the last write share it) or by the record alone.
TEST(IncrementalMarkdownTest, TheRecordsTextHasNoRoomToSpare)
{
    QString markdown;
    for (int i = 0; i < 1500; ++i)
        markdown += u"Paragraph %1 with some words in it, caf\u00e9 \U0001F600.\n\n"_s.arg(i);
    Tracked tracked(markdown);
    const auto spare
        = [&] { return tracked.incremental.markdown().capacity() - tracked.incremental.markdown().size(); };
    EXPECT_LT(spare(), 16) << "after the whole write";

    struct Edit {
        const char* name;
        int paragraph;
        int removed;
        QString typed;
        bool held;
    };
    const Edit edits[] = {
        {"typed, held elsewhere", 700, 0, u" typed"_s, true},
        {"typed, the record's own", 10, 0, u" more \U0001F600"_s, false},
        {"deleted, held elsewhere", 1200, 5, QString(), true},
        {"deleted, the record's own", 3, 4, QString(), false},
        {"replaced, the record's own", 900, 3, u"longer words"_s, false},
    };
    for (const Edit& edit : edits) {
        QTextCursor cursor(tracked.document().findBlockByNumber(edit.paragraph));
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 4);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, edit.removed);
        cursor.insertText(edit.typed);
        const QString& record = tracked.incremental.markdown();
        const QString before(record.constData(), record.size()); // a copy of its own
        const QString paper = edit.held ? record : QString();
        const std::optional<QList<TextSplice>> splices = tracked.incremental.update(tracked.document());
        ASSERT_TRUE(splices.has_value()) << edit.name;
        EXPECT_EQ(tracked.incremental.markdown(), MarkdownRichText::markdown(tracked.document())) << edit.name;
        EXPECT_EQ(applied(before, *splices), tracked.incremental.markdown()) << edit.name;
        EXPECT_LE(spare(), std::max<qsizetype>(edit.removed * 2, 16)) << edit.name;
    }
}

// Without a record there is nothing to splice: the caller writes the whole.
TEST(IncrementalMarkdownTest, AnInvalidRecordAsksForTheWholeWrite)
{
    Tracked tracked(u"one\n\ntwo"_s);
    tracked.incremental.invalidate();
    QTextCursor(&tracked.document()).insertText(u"x"_s);
    EXPECT_FALSE(tracked.incremental.update(tracked.document()).has_value());
    EXPECT_EQ(tracked.incremental.rebuild(tracked.document()), u"xone\n\ntwo"_s);
    EXPECT_EQ(tracked.incremental.update(tracked.document()), std::optional<QList<TextSplice>>(QList<TextSplice>{}));
}

// The paper's own text, equal to the record's, is held once: the record
// takes it, and the next edit is written from it as from its own copy.
TEST(IncrementalMarkdownTest, TheRecordSharesAnEqualText)
{
    Tracked tracked(u"one *two*\n\nthree"_s);
    // An equal text of the paper's own, not the record's copy.
    const QString paper(tracked.incremental.markdown().constData(), tracked.incremental.markdown().size());
    EXPECT_FALSE(tracked.incremental.shareMarkdown(paper + u'!')) << "a different text";
    EXPECT_NE(tracked.incremental.markdown().constData(), paper.constData());
    ASSERT_TRUE(tracked.incremental.shareMarkdown(paper));
    EXPECT_EQ(tracked.incremental.markdown().constData(), paper.constData());

    const QString before = QStringView(paper).toString();
    QTextCursor(&tracked.document()).insertText(u"x"_s);
    const std::optional<QList<TextSplice>> splices = tracked.incremental.update(tracked.document());
    ASSERT_TRUE(splices.has_value());
    EXPECT_EQ(applied(paper, *splices), u'x' + before);
    EXPECT_EQ(tracked.incremental.markdown(), u'x' + before);
    EXPECT_EQ(paper, before) << "the paper's text is not written through the record";

    tracked.incremental.invalidate();
    EXPECT_FALSE(tracked.incremental.shareMarkdown(paper)) << "no record";
}

// A whole write on another thread, taken with the edits made meanwhile, is
// the record incremental writes go on from: the Markdown it ends with is a
// whole write of the text, and its splices take the Markdown handed on
// before the edits to the one written.
TEST(IncrementalMarkdownTest, ARewriteTakesTheEditsMadeWhileItRan)
{
    QStringList documents = fixtureDocuments();
    for (quint32 seed = 1; seed <= 12; ++seed)
        documents.append(RandomManuscript(seed).document());
    std::mt19937 engine(11);
    for (qsizetype d = 0; d < documents.size(); ++d) {
        Tracked tracked(documents[d]);
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(::testing::Message() << "document " << d << " round " << round);
            const QString base = tracked.incremental.markdown();
            // Edits before the copy are in the rewrite; with no record at
            // all (just opened) as well as with one.
            if (round % 3 == 0)
                tracked.incremental.invalidate();
            for (int e = int(engine() % 3); e > 0; --e)
                randomEdit(tracked.document(), engine);
            const std::shared_ptr<IncrementalMarkdown::Rewrite> rewrite
                = tracked.incremental.beginRewrite(tracked.document(), base);
            std::thread worker([rewrite] { IncrementalMarkdown::runRewrite(*rewrite); });
            for (int e = int(engine() % 3); e > 0; --e)
                randomEdit(tracked.document(), engine);
            worker.join();
            const QString written = IncrementalMarkdown::rewrittenMarkdown(*rewrite);
            ASSERT_EQ(applied(base, IncrementalMarkdown::rewriteSplices(*rewrite)), written);
            ASSERT_TRUE(tracked.incremental.adoptRewrite(*rewrite));
            ASSERT_EQ(tracked.incremental.markdown(), written);
            const std::optional<QList<TextSplice>> later = tracked.incremental.update(tracked.document());
            ASSERT_TRUE(later.has_value());
            const QString whole = MarkdownRichText::markdown(tracked.document());
            ASSERT_EQ(tracked.incremental.markdown(), whole) << qPrintable(documents[d]);
            ASSERT_EQ(applied(written, *later), whole);
        }
    }
}

// A copy taken a few paragraphs at a time writes what a copy taken at once
// does, wherever the stretches end (on empty paragraphs, inside lists, read
// blocks and elements); an edit between two steps drops it.
TEST(IncrementalMarkdownTest, ARewriteCopiedInStepsIsTheWholeCopy)
{
    QStringList documents = fixtureDocuments();
    documents << QString() << u"\n\n\n"_s << u"one\n\n\n\n\n\ntwo\n\n"_s;
    for (quint32 seed = 1; seed <= 8; ++seed)
        documents.append(RandomManuscript(seed).document());
    for (qsizetype d = 0; d < documents.size(); ++d) {
        Tracked tracked(documents[d]);
        // Blank paragraphs the reader does not make, at the start, inside
        // and at the end.
        QTextCursor(&tracked.document()).insertBlock();
        QTextCursor(tracked.document().findBlockByNumber(tracked.document().blockCount() / 2)).insertBlock();
        QTextCursor end(&tracked.document());
        end.movePosition(QTextCursor::End);
        end.insertBlock();
        const QString whole = MarkdownRichText::markdown(tracked.document());
        for (const qsizetype paragraphs : {1, 2, 7}) {
            SCOPED_TRACE(::testing::Message() << "document " << d << ", " << paragraphs << " at a time");
            const std::shared_ptr<IncrementalMarkdown::Rewrite> rewrite
                = tracked.incremental.beginRewriteInSteps(tracked.document());
            int steps = 0;
            while (IncrementalMarkdown::isCopying(*rewrite) && steps <= tracked.document().blockCount()) {
                tracked.incremental.copyRewriteStep(tracked.document(), *rewrite, paragraphs);
                ++steps;
            }
            ASSERT_FALSE(IncrementalMarkdown::isCopying(*rewrite));
            IncrementalMarkdown::runRewrite(*rewrite);
            ASSERT_EQ(IncrementalMarkdown::rewrittenMarkdown(*rewrite), whole) << qPrintable(documents[d]);
            ASSERT_TRUE(tracked.incremental.adoptRewrite(*rewrite));
            ASSERT_EQ(tracked.incremental.update(tracked.document()), QList<TextSplice>());
        }
    }

    Tracked tracked(u"one\n\ntwo\n\nthree"_s);
    const std::shared_ptr<IncrementalMarkdown::Rewrite> rewrite
        = tracked.incremental.beginRewriteInSteps(tracked.document());
    EXPECT_FALSE(tracked.incremental.copyRewriteStep(tracked.document(), *rewrite, 1));
    QTextCursor(&tracked.document()).insertText(u"x"_s);
    EXPECT_FALSE(tracked.incremental.isRewriting()) << "an edit between two steps drops the copy";
    EXPECT_FALSE(tracked.incremental.copyRewriteStep(tracked.document(), *rewrite, 10));
    IncrementalMarkdown::runRewrite(*rewrite);
    EXPECT_FALSE(tracked.incremental.adoptRewrite(*rewrite));
    ASSERT_TRUE(tracked.incremental.update(tracked.document()).has_value()) << "the record goes on";
    EXPECT_EQ(tracked.incremental.markdown(), MarkdownRichText::markdown(tracked.document()));

    // A rewrite copied at once in its place carries the edits made after it.
    const std::shared_ptr<IncrementalMarkdown::Rewrite> stepped
        = tracked.incremental.beginRewriteInSteps(tracked.document());
    tracked.incremental.copyRewriteStep(tracked.document(), *stepped, 1);
    const std::shared_ptr<IncrementalMarkdown::Rewrite> atOnce = tracked.incremental.beginRewrite(tracked.document());
    QTextCursor(&tracked.document()).insertText(u"y"_s);
    IncrementalMarkdown::runRewrite(*atOnce);
    ASSERT_TRUE(tracked.incremental.adoptRewrite(*atOnce));
    ASSERT_TRUE(tracked.incremental.update(tracked.document()).has_value());
    EXPECT_EQ(tracked.incremental.markdown(), MarkdownRichText::markdown(tracked.document()));
}

TEST(IncrementalMarkdownTest, OnlyTheLatestRewriteIsTaken)
{
    Tracked tracked(u"one\n\ntwo"_s);
    const std::shared_ptr<IncrementalMarkdown::Rewrite> first = tracked.incremental.beginRewrite(tracked.document());
    const std::shared_ptr<IncrementalMarkdown::Rewrite> second = tracked.incremental.beginRewrite(tracked.document());
    IncrementalMarkdown::runRewrite(*first);
    IncrementalMarkdown::runRewrite(*second);
    EXPECT_FALSE(tracked.incremental.adoptRewrite(*first));
    EXPECT_TRUE(tracked.incremental.adoptRewrite(*second));
    EXPECT_FALSE(tracked.incremental.adoptRewrite(*second)) << "taken once";

    // A whole write on this thread since makes the copy stale.
    const std::shared_ptr<IncrementalMarkdown::Rewrite> stale = tracked.incremental.beginRewrite(tracked.document());
    tracked.incremental.rebuild(tracked.document());
    IncrementalMarkdown::runRewrite(*stale);
    EXPECT_FALSE(tracked.incremental.adoptRewrite(*stale));
}

// The copy holds a block element's record as it was: the main thread may
// change the element while the copy is written.
TEST(IncrementalMarkdownTest, ARewriteWritesTheElementsAsCopied)
{
    Tracked tracked(u"Text.\n\n```python\nx = 1\n```"_s);
    const std::shared_ptr<IncrementalMarkdown::Rewrite> rewrite = tracked.incremental.beginRewrite(tracked.document());
    const AttachmentRegistry* registry = AttachmentRegistry::find(&tracked.document());
    ASSERT_NE(registry, nullptr);
    CodeBlockTextAttachment* cell = nullptr;
    for (QTextBlock block = tracked.document().begin(); block.isValid() && cell == nullptr; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd() && cell == nullptr; ++it)
            cell = dynamic_cast<CodeBlockTextAttachment*>(registry->attachment(it.fragment().charFormat()).get());
    }
    ASSERT_NE(cell, nullptr);
    cell->source = u"x = 2"_s;
    IncrementalMarkdown::runRewrite(*rewrite);
    EXPECT_TRUE(IncrementalMarkdown::rewrittenMarkdown(*rewrite).contains(u"x = 1"_s));
    EXPECT_TRUE(MarkdownRichText::markdown(tracked.document()).contains(u"x = 2"_s));
}

// A replacement all over a text is handed on as one splice per place it
// changed, not as the text between the first and the last.
TEST(IncrementalMarkdownTest, ARewritesSplicesKeepTheTextBetweenChanges)
{
    Tracked tracked(u"the one and the two\n\nthree\n\nthe four"_s);
    const QString base = tracked.incremental.markdown();
    QTextCursor cursor(&tracked.document());
    cursor.beginEditBlock();
    for (QTextCursor found = tracked.document().find(u"the"_s); !found.isNull();
         found = tracked.document().find(u"the"_s, found)) {
        found.insertText(u"a"_s);
    }
    cursor.endEditBlock();
    const std::shared_ptr<IncrementalMarkdown::Rewrite> rewrite
        = tracked.incremental.beginRewrite(tracked.document(), base);
    IncrementalMarkdown::runRewrite(*rewrite);
    EXPECT_EQ(IncrementalMarkdown::rewrittenMarkdown(*rewrite), u"a one and a two\n\nthree\n\na four"_s);
    const QList<TextSplice> expected{{0, 3, u"a"_s}, {10, 3, u"a"_s}, {24, 3, u"a"_s}};
    EXPECT_EQ(IncrementalMarkdown::rewriteSplices(*rewrite), expected);
}
