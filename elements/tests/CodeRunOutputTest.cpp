// How a run's events are stored on a code cell, with the caps, and the run
// state the header derives from the cell.

#include "editor/CodeCellChanges.h"
#include "elements/CodeBlockAttachment.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using Kind = CodeRunEvent::Kind;
using testing::pngBytes;

// Runs clearOutput, storeRunOutput and finishRun on bare code cells, without an editor or a view,
// and checks what each cell then holds. The events made here go into the cell one by one, and the
// cell itself carries the cap state from one call to the next. In the state rows a finished run is
// clearOutput, then stored events if there are some, then finishRun; runState is read from the
// cell afterwards. The tests about stored output leave out the start or the end of the run. A
// recorder passed in place of nullptr shows which calls announce a change.
CodeRunEvent text(Kind kind, const QString& value)
{
    return CodeRunEvent{kind, value, {}, std::nullopt};
}

TEST(CodeRunOutput, TextPastTheByteCapIsCutWithOneNote)
{
    auto cell = std::make_shared<CodeBlockTextAttachment>();
    clearOutput(cell, nullptr);
    // 999,999 bytes leave room for one more. The two bytes of the next text would make 1,000,001,
    // so half a character is kept and reads as U+FFFD, with the note right after it. The error
    // text then finds the cell already truncated and adds neither itself nor a second note.
    storeRunOutput(*cell, text(Kind::standardOutput, QString(999'999, u'a')));
    storeRunOutput(*cell, text(Kind::standardOutput, u"é"_s)); // two UTF-8 bytes, one fits
    storeRunOutput(*cell, text(Kind::standardError, u"later"_s));
    EXPECT_TRUE(cell->isOutputTruncated);
    EXPECT_EQ(cell->outputText, QString(999'999, u'a') + QChar(0xFFFD) + outputTruncationNote());
    // Both caps use this one note, so it has to name the plot limit even where text was cut.
    EXPECT_TRUE(outputTruncationNote().contains(u"50 plots"_s));
}

TEST(CodeRunOutput, ValuesAreJoinedByLineFeeds)
{
    CodeBlockTextAttachment cell;
    // The line feed goes between two values, not after each: the result is "1\n2" with nothing at
    // its end.
    storeRunOutput(cell, text(Kind::value, u"1"_s));
    storeRunOutput(cell, text(Kind::value, u"2"_s));
    EXPECT_EQ(cell.outputText, u"1\n2"_s);
}

TEST(CodeRunOutput, PlotsPastFiftyAreDroppedAndStopLaterText)
{
    CodeBlockTextAttachment cell;
    const QByteArray image = pngBytes(QSize(4, 3), Qt::red);
    // The 51st plot is the first past the cap. It is dropped and the note is written, which also
    // closes the cell to text, though no text was stored yet.
    for (int i = 0; i < 51; ++i)
        storeRunOutput(cell, CodeRunEvent{Kind::plot, {}, image, std::nullopt});
    storeRunOutput(cell, text(Kind::standardOutput, u"after"_s));
    // A further plot after the note must not write the note again.
    storeRunOutput(cell, CodeRunEvent{Kind::plot, {}, image, std::nullopt});
    EXPECT_EQ(cell.outputImageData.size(), 50);
    // These events carry no host figure, yet each stored plot takes an entry here, so both lists
    // keep the same length.
    EXPECT_EQ(cell.outputHostFigures.size(), 50);
    EXPECT_EQ(cell.outputText, outputTruncationNote());
}

TEST(CodeRunOutput, UndecodablePlotsAreKeptButNotShown)
{
    CodeBlockTextAttachment cell;
    // The bytes are stored as they came; only displayedImages leaves out what does not decode.
    storeRunOutput(cell, CodeRunEvent{Kind::plot, {}, QByteArray("not an image"), std::nullopt});
    storeRunOutput(cell, CodeRunEvent{Kind::plot, {}, pngBytes(QSize(4, 3), Qt::red), std::nullopt});
    EXPECT_EQ(cell.outputImageData.size(), 2);
    EXPECT_EQ(displayedImages(cell).size(), 1);
}

// One row of the state table: the steps take the shared pointer because clearOutput and finishRun
// want the shared cell, not a reference.
struct StateCase {
    const char* name;
    std::function<void(const std::shared_ptr<CodeBlockTextAttachment>&)> steps;
    CodeRunState expected;
};

class RunStates : public ::testing::TestWithParam<StateCase> { };

TEST_P(RunStates, FollowTheRun)
{
    auto cell = std::make_shared<CodeBlockTextAttachment>();
    // Set before the steps, since the state after a run depends on whether the source still equals
    // what ran.
    cell->source = u"x = 1"_s;
    GetParam().steps(cell);
    EXPECT_EQ(runState(*cell), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Rows, RunStates,
    ::testing::Values(StateCase{"never ran", [](const auto&) {}, CodeRunState::idle},
        StateCase{"queued", [](const auto& c) { c->isQueued = true; }, CodeRunState::queued},
        StateCase{"running", [](const auto& c) { clearOutput(c, nullptr); }, CodeRunState::running},
        StateCase{"succeeded",
            [](const auto& c) {
                clearOutput(c, nullptr);
                finishRun(c, true, nullptr);
            },
            CodeRunState::succeeded},
        StateCase{"edited after success",
            [](const auto& c) {
                clearOutput(c, nullptr);
                finishRun(c, true, nullptr);
                c->source = u"x = 2"_s;
            },
            CodeRunState::edited},
        StateCase{"edited back to what ran",
            [](const auto& c) {
                clearOutput(c, nullptr);
                finishRun(c, true, nullptr);
                c->source = u"x = 2"_s;
                // The state compares texts and keeps no mark that an edit took place, so restoring
                // "x = 1" brings succeeded back.
                c->source = u"x = 1"_s;
            },
            CodeRunState::succeeded},
        StateCase{"failed stays failed after an edit",
            [](const auto& c) {
                clearOutput(c, nullptr);
                // The failure comes from the event, not from finishRun: its true below does not
                // turn the run into a success, and the later edit does not turn failed into
                // edited.
                storeRunOutput(*c, CodeRunEvent{CodeRunEvent::Kind::failed, u"boom"_s, {}, std::nullopt});
                finishRun(c, true, nullptr);
                c->source = u"x = 3"_s;
            },
            CodeRunState::failed},
        StateCase{"cancelled run shows nothing",
            [](const auto& c) {
                clearOutput(c, nullptr);
                // With false the run leaves no result behind, so the cell reads as it did before
                // it ran.
                finishRun(c, false, nullptr);
            },
            CodeRunState::idle}),
    [](const auto& rowInfo) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "never
        // ran" becomes never_ran. Row names must also stay distinct after this.
        std::string name = rowInfo.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The editor that holds the cell hears of each change, once.
class ChangeRecorder final : public CodeCellChanges {
public:
    void cellOutputChanged(const std::shared_ptr<CodeBlockTextAttachment>& cell) override { outputs.append(cell); }
    void cellSourceReplaced(const std::shared_ptr<CodeBlockTextAttachment>& cell) override { sources.append(cell); }

    // Each call appends, so a cell told twice stands here twice; the pointers are compared, not
    // the cells' contents.
    QList<std::shared_ptr<CodeBlockTextAttachment>> outputs;
    QList<std::shared_ptr<CodeBlockTextAttachment>> sources;
};

TEST(CodeRunOutput, StartAndEndOfARunAreAnnouncedForTheCell)
{
    auto cell = std::make_shared<CodeBlockTextAttachment>();
    // Left over from an earlier run, so that the start has something to clear.
    cell->outputText = u"old"_s;
    cell->errorText = u"old error"_s;
    ChangeRecorder editor;
    clearOutput(cell, &editor);
    EXPECT_TRUE(cell->outputText.isEmpty());
    EXPECT_FALSE(cell->errorText.has_value());
    EXPECT_TRUE(hasOutputArea(*cell)) << "a running cell shows its output area";
    EXPECT_EQ(editor.outputs, (QList<std::shared_ptr<CodeBlockTextAttachment>>{cell})) << "told as the run starts";
    finishRun(cell, true, &editor);
    EXPECT_EQ(editor.outputs, (QList<std::shared_ptr<CodeBlockTextAttachment>>{cell, cell}));
    EXPECT_TRUE(editor.sources.isEmpty()) << "a run leaves the source as it is";
    // The run ended without output, and an area without content is shown only while the cell runs.
    EXPECT_FALSE(hasOutputArea(*cell));
}

} // namespace
} // namespace lumivarka
