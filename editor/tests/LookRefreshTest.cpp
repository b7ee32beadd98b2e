// The editor's look refreshed at once when a brand is applied to its paper
// (the paper's lookApplied), on real editor views in the offscreen platform.

#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// The members are destroyed in reverse order, so the editor goes before the paper and the
// controller it was built on. Keep the editor declared last.
class LookRefreshTest : public ::testing::Test {
protected:
    void open(const QString& manuscript, const PaperSettings& settings)
    {
        paper = std::make_unique<PaperDocument>(manuscript, settings, FileMap{}, FileMap{});
        // The view is built from the paper's inputs first and follows the paper second. The tests
        // rely on that second call for the paper's signals to reach the view.
        editor = std::make_unique<MarkdownTextView>(&controller, MarkdownTextViewInputs::forPaper(*paper));
        editor->followPaper(paper.get());
    }

    // It reads through the editor pointer, so a test may call it only after open().
    MarkdownTextViewCoordinator& coordinator() const { return *editor->coordinator(); }

    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
};

PaperSettings settingsWith(CitationStyle style, CrossReferenceStyle references)
{
    PaperSettings settings;
    settings.citationStyle = style;
    settings.crossReferenceStyle = references;
    return settings;
}

TEST_F(LookRefreshTest, ALookAnnouncedForThisPaperIsAppliedAtOnce)
{
    PaperSettings settings = settingsWith(CitationStyle::apa, CrossReferenceStyle::automatic);
    open(u"Text"_s, settings);
    // A second editor on a paper of its own serves as the control: its look must stay sans while
    // the first one turns serif.
    EditorController otherController;
    PaperDocument otherPaper(u"Other"_s, PaperSettings{}, FileMap{}, FileMap{});
    MarkdownTextView other(&otherController, MarkdownTextViewInputs::forPaper(otherPaper));
    other.followPaper(&otherPaper);
    ASSERT_FALSE(coordinator().inputs().appliedLook()->labels.abbreviated) << "APA writes references in full";

    PaperSettings changed = settings;
    changed.typeface = EditorTypeface::serif;
    changed.citationStyle = CitationStyle::mla;
    // The version is read before the signal, because the test tells a new rendering only by the
    // number having changed.
    const quint64 version = coordinator().inputs().bufferVersion();
    // The signal is emitted by hand and the checks follow without a turn of the event loop, so a
    // refresh that was merely queued would fail them.
    Q_EMIT paper->lookApplied(changed);

    EXPECT_NE(coordinator().inputs().bufferVersion(), version) << "the text is rendered again";

    EXPECT_EQ(coordinator().inputs().appliedLook()->typeface, EditorTypeface::serif);
    EXPECT_TRUE(coordinator().inputs().appliedLook()->labels.abbreviated) << "MLA abbreviates with the automatic style";
    // The look has to arrive in two places, the applied look kept with the inputs and the theme
    // the core renders with.
    EXPECT_EQ(coordinator().core().theme.typeface, EditorTypeface::serif);
    EXPECT_EQ(other.coordinator()->inputs().appliedLook()->typeface, EditorTypeface::sans) << "another paper's editor";
}

TEST_F(LookRefreshTest, ALookAnnouncementThatChangesNothingOrIsNotOursRendersNothing)
{
    PaperSettings settings;
    open(u"Text"_s, settings);
    const quint64 version = coordinator().inputs().bufferVersion();
    Q_EMIT paper->lookApplied(settings);
    EXPECT_EQ(coordinator().inputs().bufferVersion(), version) << "the same look";

    PaperSettings serif = settings;
    serif.typeface = EditorTypeface::serif;
    // No editor follows this paper, so its signal must leave both the version and the typeface of
    // ours alone.
    PaperDocument otherPaper(u"Other"_s, PaperSettings{}, FileMap{}, FileMap{});
    Q_EMIT otherPaper.lookApplied(serif);
    EXPECT_EQ(coordinator().inputs().bufferVersion(), version);
    EXPECT_EQ(coordinator().inputs().appliedLook()->typeface, EditorTypeface::sans);
}

} // namespace
} // namespace lumivarka
