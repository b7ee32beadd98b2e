// How a chip popover's outcome is decided: a dismissal from inside it never
// commits; any other close commits once; the keyboard goes back to the text.

#include "bibliography/ChipPopoverSession.h"
#include "bibliography/ChipPopoverHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// An open popover over a window with one text field, counting how often the session commits. The
// commit callback holds this object's address, so it has to stay where it was built.
struct Popover {
    QWidget window;
    QLineEdit* text = new QLineEdit(&window);
    ChipPopoverHost* host = nullptr;
    int commits = 0;

    Popover()
    {
        window.resize(300, 200);
        window.show();
        // A constructor can't use the ASSERT macros, so a window that never appears is only
        // recorded as a failure.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        host = new ChipPopoverHost(&window);
        host->setContent(new QLineEdit);
        // The return target and the commit callback are in place before the popover opens, so any
        // close after that finds both.
        host->session().setFocusReturnTarget(text);
        host->session().setCommitOnDismiss([this] { ++commits; });
        host->showBelow(QRect(window.mapToGlobal(QPoint(10, 10)), QSize(40, 16)));
    }
};

TEST(ChipPopoverSession, ADismissalFromInsideNeverCommits)
{
    Popover popover;
    ChipPopoverSession& session = popover.host->session();
    session.dismiss();
    EXPECT_TRUE(session.isSettled());
    // Runs what the dismissal may have posted, so that a late commit would be counted too.
    QApplication::processEvents();
    EXPECT_EQ(popover.commits, 0);
}

TEST(ChipPopoverSession, AnyOtherCloseCommitsExactlyOnce)
{
    Popover popover;
    ChipPopoverSession& session = popover.host->session();
    // Closing may delete the host, and the guarded pointer then turns null instead of dangling.
    QPointer<ChipPopoverHost> host = popover.host;
    EXPECT_FALSE(session.isSettled());
    session.close();
    // Read with no event processing in between: the commit happens within close() itself.
    EXPECT_EQ(popover.commits, 1);
    session.settle();
    if (host != nullptr)
        host->session().popoverClosed();
    EXPECT_EQ(popover.commits, 1) << "a second close notice commits no more";
    QApplication::processEvents();
    EXPECT_EQ(popover.window.focusWidget(), popover.text) << "the keyboard is back in the text";
}

} // namespace
} // namespace lumivarka
