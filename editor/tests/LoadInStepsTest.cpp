// A long paper read into the editor in steps while the writer already clicks
// in it: where the writer put the caret, or what they selected, stays as it
// was put while the rest of the text comes in, and a key typed once the text
// is in replaces nothing.

#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownLoads.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperDocumentLayout.h"
#include "editor/PaperInputs.h"
#include "editor/StyledRange.h"
#include "model/Reference.h"
#include "richtext/TextStorage.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <algorithm>

#include <functional>
#include <memory>
#include <optional>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// One paragraph of citations, long enough to be read in steps.
QString paragraphOfCitations(qsizetype atLeast = PaperInputs::stepsLoadCharacters + 20'000)
{
    QString text;
    for (int i = 0; text.size() < atLeast; ++i)
        text += u"Shown before [@key"_s + QString::number(i) + u"]. "_s;
    return text.trimmed() + u"\n"_s;
}

// The editor of a paper of `manuscript`, reading it in steps, shown at 900 by
// 700.
struct EditorReadingInSteps {
    explicit EditorReadingInSteps(const QString& manuscript)
        : paper(manuscript, PaperSettings{}, FileMap{}, FileMap{})
        , editor(&controller, inputsReadingInSteps(paper))
    {
        editor.followPaper(&paper);
        editor.resize(900, 700);
        editor.show();
    }

    static MarkdownTextViewInputs inputsReadingInSteps(PaperDocument& paper)
    {
        MarkdownTextViewInputs inputs = MarkdownTextViewInputs::forPaper(paper);
        inputs.loadsInSteps = true;
        return inputs;
    }

    EditorController controller;
    PaperDocument paper;
    MarkdownTextView editor;
};

struct PutWhileLoading {
    const char* name;
    bool selects = false;
    // Puts the caret or a selection in the text read so far; answers the
    // selection it expects to find once the text is in.
    std::function<TextRange(PaperColumnTextView&)> put;
};

TEST(EditorLoadInSteps, ACaretOrSelectionPutWhileTheTextComesInStaysAsItWasPut)
{
    const QString manuscript = paragraphOfCitations();
    const QList<PutWhileLoading> cases{
        {"a click below the text read so far, after a chip", false,
            [](PaperColumnTextView& view) {
                const QPoint below(view.viewport()->width() / 2, view.viewport()->height() - 4);
                QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, below);
                // A caret: the chip before it is not clicked on.
                return view.selection();
            }},
        {"a caret after the last chip read so far", false,
            [](PaperColumnTextView& view) {
                const TextRange end{textLength(*view.document()), 0};
                view.setSelection(end);
                return end;
            }},
        {"the text read so far selected", true,
            [](PaperColumnTextView& view) {
                const TextRange all{0, textLength(*view.document())};
                view.setSelection(all);
                return all;
            }},
    };
    for (const PutWhileLoading& put : cases) {
        SCOPED_TRACE(put.name);
        EditorReadingInSteps shown(manuscript);
        MarkdownTextView& editor = shown.editor;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        PaperColumnTextView& view = *editor.textView();
        const PaperInputs& loading = editor.coordinator()->inputs();
        ASSERT_TRUE(loading.isLoadingInSteps());

        // Once part of the text is in, ending in a chip, and more is still
        // to come.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const int length = textLength(*view.document());
                return !loading.isLoadingInSteps()
                    || (length > 2'000
                        && view.document()->characterAt(length - 1) == QChar::ObjectReplacementCharacter);
            },
            120'000));
        ASSERT_TRUE(loading.isLoadingInSteps()) << "the text came in before the writer could click";
        view.setFocus();
        const TextRange expected = put.put(view);
        ASSERT_EQ(expected.length > 0, put.selects);
        ASSERT_LE(expected.location + expected.length, textLength(*view.document()));

        ASSERT_TRUE(QTest::qWaitFor([&] { return !loading.isLoadingInSteps(); }, 240'000));
        const int loadedLength = textLength(*view.document());
        ASSERT_GT(loadedLength, expected.location + expected.length + 1'000);
        EXPECT_EQ(view.selection().location, expected.location);
        EXPECT_EQ(view.selection().length, expected.length);

        // A key replaces what the writer selected, and nothing else.
        QTest::keyClicks(&view, u"Z"_s);
        EXPECT_EQ(textLength(*view.document()), loadedLength - expected.length + 1);
        EXPECT_EQ(view.selection().location, expected.location + 1);
        EXPECT_EQ(view.selection().length, 0);
        EXPECT_EQ(view.document()->characterAt(expected.location), u'Z');
    }
}

// The text comes in at its end, where the caret of an empty editor is: each
// step puts the caret back at the top, and that must not lay out the text in
// so far (at a width the opening may not have settled yet); the text is laid
// out about once, screen by screen and then in slices.
TEST(EditorLoadInSteps, TheTextIsLaidOutOnceAsItComesIn)
{
    QString manuscript;
    for (int i = 0; manuscript.size() < PaperInputs::stepsLoadCharacters + 20'000; ++i)
        manuscript += u"Paragraph "_s + QString::number(i) + u" of a long paper, with words enough for two lines."_s
            + u" More words"_s.repeated(6) + u"\n\n"_s;
    EditorReadingInSteps shown(manuscript);
    MarkdownTextView& editor = shown.editor;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    PaperColumnTextView& view = *editor.textView();
    const PaperInputs& loading = editor.coordinator()->inputs();
    ASSERT_TRUE(loading.isLoadingInSteps());
    auto* layout = qobject_cast<PaperDocumentLayout*>(view.document()->documentLayout());
    ASSERT_NE(layout, nullptr);
    // What the first step that put text in left laid out.
    std::optional<double> laidOutAfterFirstStep;
    int blocksAfterFirstStep = 0;
    QObject::connect(&MarkdownLoads::of(*editor.coordinator()), &MarkdownLoads::stepEnded, layout, [&] {
        if (!laidOutAfterFirstStep && view.document()->blockCount() > 1) {
            laidOutAfterFirstStep = layout->layoutProgress();
            blocksAfterFirstStep = view.document()->blockCount();
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loading.isLoadingInSteps(); }, 240'000));
    ASSERT_TRUE(laidOutAfterFirstStep.has_value());
    // A screen of it at most; the slices lay out the rest.
    EXPECT_LT(*laidOutAfterFirstStep, 0.5) << blocksAfterFirstStep << " paragraphs in";
    layout->finishLayout();
    const int blocks = view.document()->blockCount();
    ASSERT_GT(blocks, 2'000);
    // Once, give or take the paragraphs laid out before the reading's closing passes restyled
    // them, which a busy machine leaves more of (1.15 times seen); laid out per step, it would
    // be a multiple.
    EXPECT_LT(layout->blockLayoutCount(), quint64(blocks + blocks / 4));
    EXPECT_EQ(view.selection().location, 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

enum class LoadPhase {
    reading, // some blocks read, more to come
    blocksRead, // every block read, the reader's passes over the text not run yet
    passing, // some of the passes run, more to come
    passesRun, // the passes run, nothing written into the text yet
    fillingIn, // part of the text written
};

// After the last block is read, the reader's passes over the whole text, the
// start of the filling in (with the citation suffixes) and the text's arrival
// come in steps of their own, the passes in as many as they need. A new text
// or new references given after any step start the reading again: what comes
// in is the new reading, as read in one go, the progress never goes back
// within a reading, and the arrival is told once.
TEST(EditorLoadInSteps, AReadingStartedAgainAfterAnyStepBringsTheNewReading)
{
    struct Case {
        const char* name;
        LoadPhase phase;
        bool newText; // otherwise new references, the same text
    };
    const Case cases[] = {
        {"a new text while reading", LoadPhase::reading, true},
        {"a new text once every block is read", LoadPhase::blocksRead, true},
        {"a new text while the passes run", LoadPhase::passing, true},
        {"new references while the passes run", LoadPhase::passing, false},
        {"a new text once the passes ran", LoadPhase::passesRun, true},
        {"new references once the passes ran", LoadPhase::passesRun, false},
        {"a new text while filling in", LoadPhase::fillingIn, true},
    };
    // Paragraphs, so that the reading takes steps, just enough of them to
    // be read in steps: each case reads twice.
    const auto paragraphs = [](const QString& words) {
        QString text;
        for (int i = 0; text.size() < PaperInputs::incrementalLayoutCharacters + 5'000; ++i)
            text += words + QString::number(i) + u" cites [@key"_s + QString::number(i % 50) + u"].\n\n"_s;
        return text;
    };
    const QString first = paragraphs(u"Paragraph "_s);
    const QString second = u"# A new text\n\n"_s + paragraphs(u"Another paragraph "_s);
    Reference cited;
    cited.key = u"key1"_s;
    cited.author = u"Ann Author"_s;
    cited.year = 2020;
    cited.title = u"Cited"_s;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorReadingInSteps shown(u"A short text.\n"_s);
        MarkdownTextViewCoordinator& coordinator = *shown.editor.coordinator();
        PaperInputs& inputs = coordinator.inputs();
        const QTextDocument& document = coordinator.core().document();
        inputs.loadMarkdownInSteps(first);
        ASSERT_TRUE(inputs.isLoadingInSteps());

        int loaded = 0;
        int lengthAtStepEnd = 0;
        std::optional<int> lengthInBeforeArrival;
        bool startedAgain = false;
        int passingSteps = 0;
        QList<double> progressBefore;
        QList<double> progressAfter;
        const QObject receiver;
        MarkdownLoads& loads = MarkdownLoads::of(coordinator);
        QObject::connect(&loads, &MarkdownLoads::loaded, &receiver, [&] {
            ++loaded;
            lengthInBeforeArrival = lengthAtStepEnd;
        });
        QObject::connect(&loads, &MarkdownLoads::stepEnded, &receiver, [&] {
            const std::optional<double> progress = inputs.stepsProgress();
            if (!progress.has_value())
                return;
            lengthAtStepEnd = textLength(document);
            (startedAgain ? progressAfter : progressBefore).append(*progress);
            if (startedAgain)
                return;
            const bool textIn = !document.isEmpty();
            std::optional<LoadPhase> phase;
            if (*progress > 0 && *progress < 0.6)
                phase = LoadPhase::reading;
            else if (*progress == 0.6 && !textIn)
                phase = LoadPhase::blocksRead;
            else if (*progress > 0.6 && *progress < 0.75)
                phase = LoadPhase::passing;
            else if (*progress == 0.75 && !textIn)
                phase = LoadPhase::passesRun;
            else if (textIn)
                phase = LoadPhase::fillingIn;
            if (phase == LoadPhase::passing)
                ++passingSteps;
            if (phase != c.phase)
                return;
            startedAgain = true;
            if (c.newText)
                inputs.reloadIfChanged(second);
            else
                inputs.applyReferences({cited});
        });

        ASSERT_TRUE(QTest::qWaitFor([&] { return !inputs.isLoadingInSteps(); }, 240'000));
        ASSERT_TRUE(startedAgain) << "the reading never came to that step";
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(lengthInBeforeArrival, textLength(document)) << "the text was all in a step before its arrival";
        EXPECT_TRUE(std::ranges::is_sorted(progressBefore));
        EXPECT_TRUE(std::ranges::is_sorted(progressAfter));
        if (c.phase == LoadPhase::passesRun) {
            EXPECT_GE(passingSteps, 1) << "the passes took steps of their own";
        }

        const QString& shownMarkdown = c.newText ? second : first;
        QTextDocument once;
        ASSERT_TRUE(replaceStyled(once, 0, 0, coordinator.core().renderedText(shownMarkdown)));
        EXPECT_EQ(document.toPlainText(), once.toPlainText());
        EXPECT_EQ(document.blockCount(), once.blockCount());
    }
}

} // namespace
} // namespace lumivarka
