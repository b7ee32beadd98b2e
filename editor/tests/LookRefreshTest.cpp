// The editor's look refreshed at once when a brand is applied to its paper
// (paperRenderLookNow), on real editor views in the offscreen platform.

#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QUuid>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

class LookRefreshTest : public ::testing::Test {
protected:
    void open(const QString& manuscript, const PaperSettings& settings)
    {
        paper = std::make_unique<PaperDocument>(manuscript, settings, FileMap{}, FileMap{});
        editor = std::make_unique<MarkdownTextView>(&controller, MarkdownTextViewInputs::forPaper(*paper));
    }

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

void postRenderLookNow(const QVariant& documentID, const QVariant& settings)
{
    QVariantMap userInfo;
    if (documentID.isValid())
        userInfo.insert(notifications::keys::documentID, documentID);
    if (settings.isValid())
        userInfo.insert(notifications::keys::settings, settings);
    NotificationCenter::defaultCenter().post(notifications::paperRenderLookNow, QVariant(), userInfo);
}

TEST_F(LookRefreshTest, ALookAnnouncedForThisPaperIsAppliedAtOnce)
{
    PaperSettings settings = settingsWith(CitationStyle::apa, CrossReferenceStyle::automatic);
    open(u"Text"_s, settings);
    EditorController otherController;
    PaperDocument otherPaper(u"Other"_s, PaperSettings{}, FileMap{}, FileMap{});
    MarkdownTextView other(&otherController, MarkdownTextViewInputs::forPaper(otherPaper));
    ASSERT_FALSE(coordinator().inputs().appliedLook()->labels.abbreviated) << "APA writes references in full";

    PaperSettings changed = settings;
    changed.typeface = EditorTypeface::serif;
    changed.citationStyle = CitationStyle::mla;
    const quint64 version = coordinator().inputs().bufferVersion();
    postRenderLookNow(QVariant::fromValue(settings.id), QVariant::fromValue(changed));

    EXPECT_NE(coordinator().inputs().bufferVersion(), version) << "the text is rendered again";

    EXPECT_EQ(coordinator().inputs().appliedLook()->typeface, EditorTypeface::serif);
    EXPECT_TRUE(coordinator().inputs().appliedLook()->labels.abbreviated) << "MLA abbreviates with the automatic style";
    EXPECT_EQ(coordinator().core().theme.typeface, EditorTypeface::serif);
    EXPECT_EQ(other.coordinator()->inputs().appliedLook()->typeface, EditorTypeface::sans) << "another paper's editor";
}

TEST_F(LookRefreshTest, ALookAnnouncementThatChangesNothingOrIsNotOursRendersNothing)
{
    PaperSettings settings;
    open(u"Text"_s, settings);
    const quint64 version = coordinator().inputs().bufferVersion();
    postRenderLookNow(QVariant::fromValue(settings.id), QVariant::fromValue(settings));
    EXPECT_EQ(coordinator().inputs().bufferVersion(), version) << "the same look";

    PaperSettings serif = settings;
    serif.typeface = EditorTypeface::serif;
    postRenderLookNow(QVariant(), QVariant::fromValue(serif));
    postRenderLookNow(QVariant::fromValue(QUuid::createUuid()), QVariant::fromValue(serif));
    postRenderLookNow(QVariant::fromValue(settings.id), u"not settings"_s);
    EXPECT_EQ(coordinator().inputs().bufferVersion(), version);
    EXPECT_EQ(coordinator().inputs().appliedLook()->typeface, EditorTypeface::sans);
}

} // namespace
} // namespace lumivarka
