// A long paper read into the editor in steps while the writer already clicks
// in it: where the writer put the caret, or what they selected, stays as it
// was put while the rest of the text comes in, and a key typed once the text
// is in replaces nothing.

#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownLoads.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperDocumentLayout.h"
#include "editor/PaperInputs.h"
#include "richtext/TextStorage.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <optional>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// One paragraph of citations, long enough to be read in steps.
QString paragraphOfCitations()
{
    QString text;
    for (int i = 0; text.size() < PaperInputs::stepsLoadCharacters + 20'000; ++i)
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
    EXPECT_LT(layout->blockLayoutCount(), quint64(blocks + blocks / 10));
    EXPECT_EQ(view.selection().location, 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

} // namespace
} // namespace lumivarka
