// The chrome of drawers and sheets: header badge and subtitle, Escape on the
// dismiss button, and the empty state's wrapping explanation.

#include "formkit/EditorDismissButton.h"
#include "formkit/EditorEmptyState.h"
#include "formkit/EditorSurfaceHeader.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

TEST(SurfaceChromeTest, HeaderShowsACountOfZeroAndNoEmptySubtitle)
{
    // A count of 0 is given here and none at all to the header below: zero is a count to show, and
    // only a missing one leaves out the badge.
    EditorSurfaceHeader zero(u"References"_s, u""_s, QIcon(), 0);
    ASSERT_NE(zero.countBadge(), nullptr);
    EXPECT_EQ(zero.countBadge()->text(), u"0"_s);
    EXPECT_EQ(zero.subtitleLine(), nullptr) << "an empty subtitle draws no second line";

    const QString longSubtitle = u"A subtitle far too long for the narrow header it has to fit on one line"_s;
    EditorSurfaceHeader plain(u"Packages"_s, longSubtitle);
    EXPECT_EQ(plain.countBadge(), nullptr);
    plain.resize(220, 80);
    plain.show();
    // The shortened text depends on the width the line is given, so the header must be laid out
    // and on screen before it is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    const QString shown = plain.shownSubtitle();
    EXPECT_TRUE(shown.contains(u'\u2026')) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(u"A sub"_s) && shown.endsWith(u"line"_s)) << "shortened in its middle";
}

TEST(SurfaceChromeTest, EscapeDismissesOnceAndTheEmptyStateWraps)
{
    QWidget surface;
    auto* column = new QVBoxLayout(&surface);
    auto* header = new EditorSurfaceHeader(u"Setup"_s);
    auto* done = new EditorDismissButton(u"Done"_s);
    header->addAction(done);
    column->addWidget(header);
    auto* empty = new EditorEmptyState(u"No files"_s,
        u"Drop data files here, or add them with the button above, to read them from code cells."_s, QIcon());
    column->addWidget(empty);
    surface.resize(260, 400);
    surface.show();
    // Qt's window shortcuts fire only in an active window, so the key press waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&surface));

    QSignalSpy clicked(done, &QAbstractButton::clicked);
    // The key goes to the surface and not to the button, so Escape must work without the button
    // having been addressed, and must click it just once.
    QTest::keyClick(&surface, Qt::Key_Escape);
    EXPECT_EQ(clicked.size(), 1);

    ASSERT_NE(empty->detailLabel(), nullptr);
    // At a width of 260 the long text needs several lines. Beside a title 20 high the detail must
    // be more than 30 high.
    EXPECT_GT(empty->detailLabel()->height(), empty->titleLabel()->height() * 1.5) << "the detail wraps";
    EXPECT_GE(empty->height(), 180);
    // Without a detail text no label is made, so callers must expect null here.
    EXPECT_EQ(EditorEmptyState(u"No files"_s, QString(), QIcon()).detailLabel(), nullptr);
}

} // namespace
} // namespace lumivarka
