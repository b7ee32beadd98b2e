// Comment highlights in the real editor over a paper, in the offscreen
// platform: where they land, that they stay out of the text, and when they
// are painted again.

#include "editor/CommentHighlights.h"

#include "EditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/AbstractCommentHost.h"
#include "editor/AbstractStyleSource.h"
#include "editor/CommentHighlightsOverlay.h"
#include "editor/EditorCommandPerformer.h"
#include "editor/EditorComments.h"
#include "editor/EditorController.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "editor/TextUndoRecorder.h"
#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/Unicode.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/MarkdownRichText.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using editortest::spin;

// [lower, upper) of the first `passage` in `markdown`, in Unicode scalars.
MarkdownRange scalarRangeOf(const QString& markdown, const QString& passage)
{
    // The index is in UTF-16 units and is converted to scalars. In "😀😀 smile 🎉 here" the word
    // "smile" has index 5, as each emoji takes two units, but its scalar range is 3 ..< 8. A
    // passage that is not found fails the test here.
    const qsizetype index = markdown.indexOf(passage);
    EXPECT_GE(index, 0) << qPrintable(passage);
    const qint64 lower = unicode::scalarOffset(markdown, index);
    return {lower, lower + unicode::scalarCount(passage)};
}

// Comments reach the editor in two ways: addComment() puts them in the paper's CRDT store, to be
// read at the next announcement, and showHighlights() hands a list straight to the inputs. Tests
// then compare highlightedTexts(), the ranges as they stand now, with paintedTexts(), the comments
// of the last paint.
class CommentHighlightsTest : public ::testing::Test {
protected:
    // Opens the paper in an editor that follows it. With `windowWiring` the
    // test stands in for the window: every manuscript change goes into the
    // CRDT copy and is announced as a change of the comments.
    void open(const QString& manuscript, bool windowWiring = true)
    {
        paper = std::make_unique<PaperDocument>(manuscript, PaperSettings{}, FileMap{}, FileMap{});
        if (windowWiring) {
            // The paper is also the context object, so the connection ends with it and the lambda
            // cannot run for a paper that is gone.
            QObject::connect(paper.get(), &PaperContent::manuscriptChanged, paper.get(), [this] {
                // The store is updated before the announcement, so that whoever reads the comments
                // on hearing it finds anchors that match the new text.
                paper->crdtStore().updateText(paper->manuscript());
                announceCommentsChanged();
            });
        }
        editor = std::make_unique<MarkdownTextView>(&controller, MarkdownTextViewInputs::forPaper(*paper));
        editor->followPaper(paper.get());
        editor->resize(900, 700);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        text()->setFocus();
        spin(10ms);
    }

    void announceCommentsChanged() { paper->announceCommentsChanged(); }

    // A comment over the first `passage` of the CRDT text, as the sidebar
    // adds one; not announced.
    QString addComment(const QString& passage)
    {
        PaperCRDTStore& store = paper->crdtStore();
        const QString crdtText = store.text().value_or(QString());
        // The mark is set on the CRDT text, so the range is measured there and not in the editor's
        // text or Markdown.
        const MarkdownRange range = scalarRangeOf(crdtText, passage);
        auto id = store.addComment(u"Ann"_s, store.localActorID(), u"Note"_s, Date::now(), passage);
        // ASSERT_ macros return without a value and so do not fit a function that returns a
        // QString. A failure is recorded here and an empty id is returned.
        EXPECT_TRUE(id.has_value());
        if (!id)
            return {};
        // Adding the comment and marking its passage are two steps; the mark is what ties the id
        // to a range of the text.
        EXPECT_TRUE(store.setCommentMark({std::size_t(range.lower), std::size_t(range.upper)}, *id).has_value());
        return *id;
    }

    // Hands the editor a list of its own, as the window does with its inputs.
    void showHighlights(const QList<PaperCommentHighlight>& highlights)
    {
        MarkdownTextViewInputs inputs = editor->inputs();
        inputs.commentHighlights = highlights;
        editor->applyInputs(inputs);
    }

    PaperColumnTextView* text() const { return editor->textView(); }
    MarkdownTextViewCoordinator& coordinator() const { return *editor->coordinator(); }
    const QTextDocument& document() const { return *text()->document(); }
    // Written from the document on every call, so it includes typing that has not yet reached
    // paper->manuscript().
    QString editorMarkdown() const { return MarkdownRichText::markdown(document()); }

    // The text under each highlight as it stands now.
    QStringList highlightedTexts() const
    {
        QStringList texts;
        for (const TextRange& range : coordinator().comments().appliedHighlightRanges())
            texts.append(textIn(document(), range));
        return texts;
    }
    // The ids and text of the comments painted last.
    QStringList paintedTexts() const
    {
        // Only the text is returned. Tests that need the ids read paintedComments() themselves.
        QStringList texts;
        for (const PaintedComment& painted : coordinator().comments().paintedComments())
            texts.append(textIn(document(), painted.range));
        return texts;
    }

    // The order matters for destruction, which runs backwards: editor, paper, controller.
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
};

// The last two fields differ where the passage holds Markdown syntax: markers vanish from the
// editor's text, and math or a citation shrinks to one character.
struct PassageCase {
    const char* name;
    QString manuscript;
    QString passage; // of the Markdown
    QString highlighted; // of the editor's text
};

TEST_F(CommentHighlightsTest, HighlightsCoverTheTextTheirMarkdownRangeWrote)
{
    // The editor's text holds a single object replacement character for inline math or a citation.
    // "$E=mc^2$ holds" is 14 characters of Markdown but only 7 in the editor: the chip and "
    // holds".
    const QString chip = QString(QChar::ObjectReplacementCharacter);
    const QList<PassageCase> cases = {
        {"plain words", u"Hello brave new world."_s, u"brave new"_s, u"brave new"_s},
        {"after a heading marker", u"## Methods\n\nWe measured twice."_s, u"measured"_s, u"measured"_s},
        {"inside a bold run", u"A **very bold** claim."_s, u"bold"_s, u"bold"_s},
        {"across the bold markers", u"A **very bold** claim."_s, u"bold** claim"_s, u"bold claim"_s},
        {"a list item", u"- first\n\n- second\n\n- third"_s, u"second"_s, u"second"_s},
        {"part of an italic run", u"An *entirely new* idea."_s, u"new"_s, u"new"_s},
        {"part of a code span", u"Call `run_all(now)` first."_s, u"all(now"_s, u"all(now"_s},
        {"emoji in a bold run", u"A **🎉 big 🎉 party** today."_s, u"big 🎉 party** to"_s, u"big 🎉 party to"_s},
        {"accented letters before", u"Crème brûlée et café au lait."_s, u"café"_s, u"café"_s},
        {"emoji before", u"😀😀 smile 🎉 here"_s, u"smile"_s, u"smile"_s},
        {"emoji inside", u"We say 👋🏽 hello."_s, u"👋🏽 hello"_s, u"👋🏽 hello"_s},
        {"over inline math", u"Energy $E=mc^2$ holds."_s, u"$E=mc^2$ holds"_s, chip + u" holds"_s},
        {"after inline math", u"Energy $E=mc^2$ holds here."_s, u"here"_s, u"here"_s},
        {"over a citation", u"As shown [@doe2020] before."_s, u"shown [@doe2020]"_s, u"shown "_s + chip},
        {"in a later paragraph", u"First.\n\nSecond paragraph with 😀 and text."_s, u"and text"_s, u"and text"_s},
    };
    for (const PassageCase& row : cases) {
        SCOPED_TRACE(row.name);
        open(row.manuscript);
        const QString markdown = editorMarkdown();
        // The passage is located in the Markdown the editor writes. Were that to differ from the
        // manuscript, the row would test other offsets than it names, so the test stops here.
        ASSERT_EQ(markdown, row.manuscript) << "the editor writes the manuscript back unchanged";
        showHighlights({{u"c1"_s, scalarRangeOf(markdown, row.passage)}});
        EXPECT_EQ(highlightedTexts(), QStringList{row.highlighted});
        EXPECT_EQ(paintedTexts(), QStringList{row.highlighted});
        // Editor before paper, as open() assigns a new paper first and would otherwise destroy the
        // old one under a live editor.
        editor.reset();
        paper.reset();
    }
}

TEST_F(CommentHighlightsTest, TheHighlightIsDrawnButNeverEntersTheText)
{
    open(u"Keep this passage clean.\n\nSecond line."_s);
    // The undo count, buffer version, Markdown and picture are all taken before the highlight is
    // shown, so that each can be compared afterwards.
    QUndoStack* undoStack = text()->undoRecorder().undoStack();
    const int undoSteps = undoStack->count();
    const quint64 version = coordinator().inputs().bufferVersion();
    const QString markdownBefore = editorMarkdown();
    const QImage before = text()->viewport()->grab().toImage();

    showHighlights({{u"c1"_s, scalarRangeOf(markdownBefore, u"this passage"_s)}});
    ASSERT_EQ(highlightedTexts(), QStringList{u"this passage"_s});
    spin(20ms);

    EXPECT_EQ(editorMarkdown(), markdownBefore);
    EXPECT_EQ(undoStack->count(), undoSteps);
    EXPECT_EQ(coordinator().inputs().bufferVersion(), version) << "painting is no edit";
    // Walks every run of equally formatted text. A highlight made with a character format would
    // show up here as a background brush.
    for (QTextBlock block = document().begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            EXPECT_FALSE(it.fragment().charFormat().hasProperty(QTextFormat::BackgroundBrush));
    }

    // The background is there on screen, under the passage only.
    const QImage after = text()->viewport()->grab().toImage();
    const QList<QRectF> rects = coordinator().comments().commentHighlightsOverlay()->highlightRects();
    ASSERT_EQ(rects.size(), 1);
    // Overlay rectangles are in logical pixels and the grabbed image is in device pixels, so every
    // coordinate is multiplied by the ratio.
    const qreal ratio = after.devicePixelRatio();
    const QRectF rect = rects.first();
    const int row = int((rect.top() + 1) * ratio);
    int tintedPixels = 0;
    int pixels = 0;
    for (int x = int(rect.left() * ratio); x < int(rect.right() * ratio); ++x, ++pixels) {
        const QColor now = after.pixelColor(x, row);
        // A pixel counts if it changed and is clearly more red than blue. (255, 236, 190) passes,
        // as 255 > 210; a neutral grey such as (200, 200, 200) does not.
        if (now != before.pixelColor(x, row) && now.red() > now.blue() + 20)
            ++tintedPixels;
    }
    // More than half is enough, so pixels along the row that miss the colour test do not fail it.
    EXPECT_GT(tintedPixels, pixels / 2) << "amber along the passage's line";
    for (int x = int((rect.right() + 30) * ratio); x < int((rect.right() + 60) * ratio); ++x)
        EXPECT_EQ(after.pixelColor(x, row), before.pixelColor(x, row)) << "nothing beside it";

    // Copying the passage copies no background.
    text()->setSelection({0, 24});
    // The selection 0 ..< 24 is the whole first line, so the highlighted passage at 5 ..< 17 is
    // part of what is copied.
    text()->copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // Every format on the clipboard is searched, since a background could travel in one of them,
    // such as HTML, and be absent from another.
    for (const QString& format : copied->formats())
        EXPECT_FALSE(copied->data(format).contains("background")) << qPrintable(format);

    // Undo walks only the text's own steps.
    text()->setSelection({0, 0});
    // One typed letter adds exactly one undo step. A single undo must then restore the Markdown
    // and leave the highlight in place, as the highlight has no step of its own.
    QTest::keyClick(text(), Qt::Key_X, Qt::ShiftModifier);
    EXPECT_EQ(undoStack->count(), undoSteps + 1);
    text()->undoRecorder().undo();
    EXPECT_EQ(editorMarkdown(), markdownBefore);
    EXPECT_EQ(highlightedTexts(), QStringList{u"this passage"_s});
}

TEST_F(CommentHighlightsTest, CommentsFollowTheCRDTCopyOnEveryAnnouncement)
{
    open(u"One passage here, another passage there."_s);
    const QString first = addComment(u"One passage"_s);
    const QString resolved = addComment(u"another passage"_s);
    // Resolving goes to the store alone, like addComment(), so it too shows in the editor only
    // after an announcement.
    ASSERT_TRUE(paper->crdtStore().setResolved(true, resolved).has_value());
    EXPECT_TRUE(highlightedTexts().isEmpty()) << "nothing before the announcement";

    // A second paper announces a change while the first still has unannounced comments. If the
    // editor listened to any paper, it would read its own store now and the highlights would
    // appear too early.
    PaperDocument other(u"One passage here."_s, PaperSettings{}, FileMap{}, FileMap{});
    other.announceCommentsChanged();
    EXPECT_TRUE(highlightedTexts().isEmpty()) << "another paper's comments changed";

    announceCommentsChanged();
    EXPECT_EQ(highlightedTexts(), QStringList{u"One passage"_s}) << "resolved comments are not shown";
    ASSERT_EQ(coordinator().comments().paintedComments().size(), 1);
    EXPECT_EQ(coordinator().comments().paintedComments().first().id, first);

    // The comment kept its mark while it was resolved, so clearing the flag and announcing is
    // enough to bring it back, with no new anchor.
    ASSERT_TRUE(paper->crdtStore().setResolved(false, resolved).has_value());
    announceCommentsChanged();
    EXPECT_EQ(highlightedTexts(), (QStringList{u"One passage"_s, u"another passage"_s}));
}

TEST_F(CommentHighlightsTest, ACommentStartedOnASelectionIsAnchoredAndPaintedOverIt)
{
    open(u"## Results 😀\n\nThe $x^2$ term and [@doe2020] grow **fast** now."_s);
    // Selections use editor positions. The heading marker, the math source and the citation source
    // are not in this text, so the position differs from the Markdown offset.
    const int start = int(document().toPlainText().indexOf(u"grow"_s));
    text()->setSelection({start, 9});
    controller.send(EditorCommand::addComment());

    // The quote is the text as selected, without the bold markers, while the anchor below spans
    // them too. "grow fast" has 9 characters, and "grow **fast**" has 13 scalars at 44 ..< 57.
    EXPECT_EQ(controller.pendingCommentQuote(), u"grow fast"_s);
    ASSERT_TRUE(controller.pendingCommentAnchor().has_value());
    const MarkdownRange anchor = *controller.pendingCommentAnchor();
    EXPECT_EQ(anchor, scalarRangeOf(paper->manuscript(), u"grow **fast**"_s)) << "Markdown scalars, not editor offsets";

    // The sidebar anchors the new comment there; the editor paints it over
    // the selected text.
    PaperCRDTStore& store = paper->crdtStore();
    // The comment is added by hand rather than with addComment(), because the mark must use the
    // anchor the editor gave and not a range looked up afresh.
    const auto id = store.addComment(u"Ann"_s, store.localActorID(), u"Why?"_s, Date::now(), u"grow **fast**"_s);
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(store.setCommentMark({std::size_t(anchor.lower), std::size_t(anchor.upper)}, *id).has_value());
    announceCommentsChanged();
    EXPECT_EQ(highlightedTexts(), QStringList{u"grow fast"_s});
}

TEST_F(CommentHighlightsTest, HighlightsStayOnTheirWordsWhileTextIsTypedBeforeThem)
{
    open(u"Hello world, and more."_s);
    addComment(u"world"_s);
    announceCommentsChanged();
    ASSERT_EQ(highlightedTexts(), QStringList{u"world"_s});

    text()->setSelection({0, 0});
    // Four characters are typed in front, so "world" moves from 6 ..< 11 to 10 ..< 15. The check
    // that follows runs without waiting, so the applied ranges have to move with the edit itself.
    QTest::keyClicks(text(), u"Big "_s);
    EXPECT_EQ(highlightedTexts(), QStringList{u"world"_s}) << "at once, before any repaint";

    // The Markdown reaches the paper and its CRDT copy, which moves the
    // anchor; the editor paints the moved anchor.
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return paper->manuscript() == u"Big Hello world, and more."_s; }));
    // Waits until the list last applied holds the moved anchor. The result is not used here; the
    // checks after the pause below decide.
    lumivarka::testing::spinUntil([&] {
        const auto& applied = coordinator().comments().lastHighlightApplyState();
        return applied && !applied->highlights.isEmpty() && applied->highlights.first().range == MarkdownRange{10, 15};
    });
    // Gives a late repaint time to run, so that the checks see the settled state and not one that
    // is right only for a moment.
    spin(400ms);
    EXPECT_EQ(paper->manuscript(), u"Big Hello world, and more."_s);
    EXPECT_EQ(highlightedTexts(), QStringList{u"world"_s});
    EXPECT_EQ(paintedTexts(), QStringList{u"world"_s});
    EXPECT_EQ(coordinator().comments().lastHighlightApplyState()->highlights.first().range, (MarkdownRange{10, 15}));
}

TEST_F(CommentHighlightsTest, ARepaintNeverMapsTheOldListOntoTextNotYetWritten)
{
    open(u"Hello world, and more."_s);
    addComment(u"world"_s);
    announceCommentsChanged();
    // Taken before the typing, so it holds 6 ..< 11 for "world". In "Big Hello world, and more."
    // those offsets cover "llo w", which is what a repaint at the wrong time would highlight.
    const QList<PaperCommentHighlight> list = coordinator().comments().pendingHighlights();

    text()->setSelection({0, 0});
    QTest::keyClicks(text(), u"Big "_s);
    QElapsedTimer sinceTyping;
    sinceTyping.start();
    // An input update while the text waits to be written: the same list,
    // which still describes the text before the typing.
    showHighlights(list);
    // The highlight is checked about every 5 ms until the paper has the new text, so even a brief
    // jump to the wrong words is caught. The limit of 3000 ms keeps a write that does not come
    // from hanging the test.
    while (paper->manuscript() != u"Big Hello world, and more."_s && sinceTyping.elapsed() < 3000) {
        ASSERT_EQ(highlightedTexts(), QStringList{u"world"_s}) << sinceTyping.elapsed() << " ms after typing";
        spin(5ms);
    }
    // A repaint put off during the typing may still follow after the write, and it must land on
    // "world" too.
    spin(700ms);
    EXPECT_EQ(highlightedTexts(), QStringList{u"world"_s});
}

TEST_F(CommentHighlightsTest, AnUnchangedListRepaintsOnceAfterTextChangesAndAChangedListAtOnce)
{
    // Without the window's wiring, so that only the calls here reach the
    // highlights.
    open(u"Alpha beta gamma delta."_s, false);
    const QString markdown = editorMarkdown();
    const QList<PaperCommentHighlight> list = {{u"c1"_s, scalarRangeOf(markdown, u"beta"_s)}};
    showHighlights(list);
    // The apply state records the buffer version it was painted for. Comparing it with the current
    // version tells whether a repaint has happened since.
    const quint64 paintedVersion = coordinator().comments().lastHighlightApplyState()->bufferVersion;
    ASSERT_EQ(paintedVersion, coordinator().inputs().bufferVersion());

    showHighlights(list);
    EXPECT_EQ(coordinator().comments().lastHighlightApplyState()->bufferVersion, paintedVersion)
        << "same list, same text";

    // Edits after the passage keep its Markdown range; each is written at
    // once and followed by the unchanged list.
    QElapsedTimer sinceLastCall;
    for (int i = 0; i < 3; ++i) {
        // The insertion goes to the very end of the text, so "beta" stays at 6 ..< 10 and the same
        // list remains correct after every edit.
        ASSERT_TRUE(coordinator().replaceProgrammatically(textLength(document()), 0, u"!"_s));
        // Writes the Markdown now. Otherwise the text would still be waiting to be written, which
        // can hold a repaint back for a different reason than the one tested here.
        coordinator().syncMarkdownNow();
        showHighlights(list);
        // Restarted after each call, so it measures only the quiet time since the last one.
        sinceLastCall.start();
        spin(150ms);
        // On a slow machine the 150 ms spin may take much longer, and the delayed repaint may then
        // rightly have run. The check counts only while less than 290 ms have passed.
        if (sinceLastCall.elapsed() < 290) {
            EXPECT_EQ(coordinator().comments().lastHighlightApplyState()->bufferVersion, paintedVersion)
                << "no repaint while calls keep coming";
        }
    }
    // With no more calls coming, the delayed repaint runs and the painted version catches up with
    // the buffer.
    lumivarka::testing::spinUntil([&] {
        return coordinator().comments().lastHighlightApplyState()->bufferVersion
            == coordinator().inputs().bufferVersion();
    });
    EXPECT_EQ(
        coordinator().comments().lastHighlightApplyState()->bufferVersion, coordinator().inputs().bufferVersion());
    EXPECT_EQ(highlightedTexts(), QStringList{u"beta"_s});

    // The range comes from the Markdown read before the edits. It is still right, because all
    // three were made behind "gamma" at 11 ..< 16.
    const QList<PaperCommentHighlight> changed = {{u"c2"_s, scalarRangeOf(markdown, u"gamma"_s)}};
    showHighlights(changed);
    EXPECT_EQ(highlightedTexts(), QStringList{u"gamma"_s}) << "a new list paints at once";
}

TEST_F(CommentHighlightsTest, OnlyRangesThatMapOntoTextArePainted)
{
    open(u"Short text with words."_s, false);
    const QString markdown = editorMarkdown();
    // The text has 22 scalars, so 200 ..< 300 lies past its end and the empty range covers
    // nothing; both are dropped. The reversed range 10, 6 covers "text" at 6 ..< 10.
    showHighlights({
        {u"empty"_s, MarkdownRange{6, 6}},
        {u"reversed"_s, MarkdownRange{10, 6}},
        {u"beyond"_s, MarkdownRange{200, 300}},
        {u"words"_s, scalarRangeOf(markdown, u"words"_s)},
        {u"twice"_s, scalarRangeOf(markdown, u"words"_s)},
    });
    QStringList ids;
    for (const PaintedComment& painted : coordinator().comments().paintedComments())
        ids.append(painted.id);
    // A reversed range is mapped end first: it still covers its text.
    EXPECT_EQ(ids, (QStringList{u"reversed"_s, u"words"_s, u"twice"_s}));
    // Painted comments keep the order of the list, and two comments over the same word both stay
    // in it, although the overlay fills that word only once.
    EXPECT_EQ(paintedTexts(), (QStringList{u"text"_s, u"words"_s, u"words"_s}));
    // Two comments over one passage fill it once.
    EXPECT_EQ(coordinator().comments().commentHighlightsOverlay()->highlightRects().size(), 2);

    showHighlights({});
    EXPECT_TRUE(coordinator().comments().appliedHighlightRanges().isEmpty());
    EXPECT_TRUE(coordinator().comments().paintedComments().isEmpty());
    EXPECT_TRUE(coordinator().comments().commentHighlightsOverlay()->highlightRects().isEmpty());
}

TEST_F(CommentHighlightsTest, AReloadPaintsTheListAgainOverTheNewText)
{
    open(u"Old words stay."_s, false);
    // The range is given as plain numbers because the same offsets, 4 ..< 9, are "words" in the
    // first text and "lines" in the second.
    showHighlights({{u"c1"_s, MarkdownRange{4, 9}}});
    ASSERT_EQ(highlightedTexts(), QStringList{u"words"_s});

    // No new list is handed over after this. The editor has to map the one it holds onto the new
    // text, and to do so before setManuscript() returns.
    paper->setManuscript(u"New lines stay."_s);
    ASSERT_EQ(editorMarkdown(), u"New lines stay."_s);
    EXPECT_EQ(highlightedTexts(), QStringList{u"lines"_s});
    EXPECT_EQ(paintedTexts(), QStringList{u"lines"_s});
}

// An abstract's container view as the element layer makes one: it paints
// what it is handed and answers a selection of its own editor.
class FakeAbstractContainer final : public QWidget, public AbstractStyleSource, public AbstractCommentHost {
public:
    AbstractStyleState activeStyleState() const override { return {}; }
    void paintCommentHighlights(
        const QList<PaperCommentHighlight>& highlights, std::function<void(const QSet<QString>&)> onOpen) override
    {
        // The last list and the number of calls are kept apart, so a test can tell a call with an
        // empty list from no call at all.
        painted = highlights;
        ++paintCount;
        // Kept so that a test can call it in place of a click on the abstract's own badge.
        open = std::move(onOpen);
    }
    std::optional<AbstractCommentAnchor> selectionCommentAnchor() const override { return selection; }

    QList<PaperCommentHighlight> painted;
    int paintCount = 0;
    std::function<void(const QSet<QString>&)> open;
    std::optional<AbstractCommentAnchor> selection;
};

class AbstractCommentsTest : public CommentHighlightsTest {
protected:
    void openWithAbstract()
    {
        open(manuscript, false);
        // The provider has to be registered before updateViews(), which then asks it for the
        // abstract's view.
        text()->elementViewHost().registerProvider(
            AttachmentKind::abstract, [this](const std::shared_ptr<TextAttachment>&) {
                // The fixture does not delete this view. It keeps a QPointer, which turns null by
                // itself if the view is destroyed.
                container = new FakeAbstractContainer;
                return container.data();
            });
        text()->elementViewHost().updateViews();
        spin(20ms);
        ASSERT_NE(container, nullptr);
        abstractBody = abstractAttachment()->contentMarkdown;
        ASSERT_FALSE(abstractBody.isEmpty());
        // Where the abstract's body begins in the whole Markdown, in scalars. "## Abstract" and
        // the blank line take 13, so the body starts at 13.
        bodyStart = unicode::scalarOffset(editorMarkdown(), editorMarkdown().indexOf(abstractBody));
    }

    std::shared_ptr<AbstractTextAttachment> abstractAttachment() const
    {
        // Returns the attachment of the first span, or null if the text has no abstract.
        for (const AbstractBodySpan& span : spans())
            return span.attachment;
        return nullptr;
    }
    QList<AbstractBodySpan> spans() const
    {
        // The Markdown and the offset map come from the same write and belong together; a map from
        // another write could point to the wrong places.
        const auto written = MarkdownRichText::markdownWithOffsetMap(document());
        return abstractBodySpans(document(), unicode::scalars(written.markdown), written.offsetMap);
    }

    // The emoji stands before "effect of tea", so offsets counted in UTF-16 units would be one too
    // high there and the tests would fail.
    const QString manuscript
        = u"## Abstract\n\nWe study the 😀 effect of tea on mood.\n\n# Introduction\n\nTea is old."_s;
    QString abstractBody;
    qint64 bodyStart = 0;
    QPointer<FakeAbstractContainer> container;
};

TEST_F(AbstractCommentsTest, TheAbstractBodyIsFoundInTheMarkdown)
{
    openWithAbstract();
    const QList<AbstractBodySpan> found = spans();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().start, bodyStart);
    EXPECT_EQ(found.first().end, bodyStart + unicode::scalarCount(abstractBody));
    // start and end are offsets in the Markdown, but location is a position in the editor's text,
    // where the whole abstract is one object replacement character.
    EXPECT_EQ(characterAt(document(), found.first().location), QChar(QChar::ObjectReplacementCharacter));
}

TEST_F(AbstractCommentsTest, CommentsInsideTheAbstractGoToItsOwnEditor)
{
    openWithAbstract();
    const QString markdown = editorMarkdown();
    const MarkdownRange inside = scalarRangeOf(markdown, u"effect of tea"_s);
    const MarkdownRange outside = scalarRangeOf(markdown, u"Tea is old"_s);
    // The crossing range starts inside the abstract and ends with the heading after it, 28 ..< 66,
    // so it does not fit in the abstract's own editor.
    const qint64 crossingUpper = scalarRangeOf(markdown, u"Introduction"_s).upper;
    showHighlights({
        {u"inside"_s, inside},
        {u"crossing"_s, MarkdownRange{inside.lower, crossingUpper}},
        {u"main"_s, outside},
    });

    ASSERT_EQ(container->painted.size(), 1);
    EXPECT_EQ(container->painted.first().id, u"inside"_s);
    // The abstract's editor counts from the start of its own body, so bodyStart is taken off: 28
    // ..< 41 in the manuscript becomes 15 ..< 28.
    EXPECT_EQ(container->painted.first().range, (MarkdownRange{inside.lower - bodyStart, inside.upper - bodyStart}));
    EXPECT_EQ(unicode::fromScalars(unicode::scalars(abstractBody).mid(container->painted.first().range.lower, 13)),
        u"effect of tea"_s);
    QStringList mainIDs;
    for (const PaintedComment& painted : coordinator().comments().paintedComments())
        mainIDs.append(painted.id);
    EXPECT_EQ(mainIDs, (QStringList{u"crossing"_s, u"main"_s})) << "a range leaving the abstract stays in the text";

    // The abstract's own badge reveals through the controller, afresh each time.
    QSignalSpy reveals(&controller, &EditorController::commentRevealChanged);
    // The same id is opened twice, and each call must give a signal of its own, although the ids
    // do not change.
    container->open({u"inside"_s});
    container->open({u"inside"_s});
    EXPECT_EQ(reveals.count(), 2);
    EXPECT_EQ(controller.commentReveal()->ids, QSet<QString>{u"inside"_s});

    // An empty list clears the abstract's highlights too.
    const int paints = container->paintCount;
    showHighlights({});
    EXPECT_EQ(container->paintCount, paints + 1);
    EXPECT_TRUE(container->painted.isEmpty());
}

TEST_F(AbstractCommentsTest, ACommentStartedInTheAbstractIsAnchoredInTheManuscript)
{
    openWithAbstract();
    QSignalSpy anchors(&controller, &EditorController::pendingCommentAnchorChanged);

    container->selection.reset();
    coordinator().comments().addCommentInAbstract(*container);
    EXPECT_EQ(anchors.count(), 0) << "no selection: a beep, nothing else";

    // "Comment on Selection" while the abstract's own editor has the focus.
    container->setFocusPolicy(Qt::StrongFocus);
    container->setFocus();
    // Asks the window for its focus widget, which does not depend on the window being the active
    // one. The command below goes to the abstract only if its view has the focus.
    ASSERT_EQ(editor->window()->focusWidget(), container.data());
    // 5 ..< 12 counts from the start of the abstract's body. With bodyStart at 13 the anchor in
    // the manuscript becomes 18 ..< 25.
    container->selection = AbstractCommentAnchor{5, 12, u"udy the"_s, QRect()};
    controller.send(EditorCommand::addComment());
    ASSERT_EQ(anchors.count(), 1);
    EXPECT_EQ(controller.pendingCommentAnchor(), (MarkdownRange{bodyStart + 5, bodyStart + 12}));
    EXPECT_EQ(controller.pendingCommentQuote(), u"udy the"_s);
    EXPECT_EQ(unicode::fromScalars(unicode::scalars(paper->manuscript()).mid(bodyStart + 5, 7)), u"udy the"_s)
        << "the anchor points into the manuscript the paper holds";

    // An abstract view that stands for no abstract of the text: nothing is
    // anchored.
    controller.setPendingCommentAnchor(std::nullopt);
    // This view was not made by the provider, so it belongs to no abstract in the text. It gets a
    // valid selection, which leaves that as the only reason for no anchor to be set.
    FakeAbstractContainer stray;
    stray.selection = container->selection;
    coordinator().comments().addCommentInAbstract(stray);
    EXPECT_EQ(controller.pendingCommentAnchor(), std::nullopt);
}

} // namespace
} // namespace lumivarka
