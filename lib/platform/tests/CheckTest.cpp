/*
 * Pins down LUMIVARKA_CHECK: a condition that holds logs nothing, while one that fails logs a
 * warning with the expression and the place, then runs the given action in the caller's scope.
 * MessageCapture swaps in a Qt message handler that appends to its own list through a file-wide
 * pointer, so only one capture may be alive at a time.
 */
#include "platform/Check.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using namespace lumivarka;

namespace {

struct CapturedMessage {
    QtMsgType type;
    QString category;
    QString text;
};

// Qt's handler is a plain function without state of its own, so it finds the active list here;
// null means no capture is running.
QList<CapturedMessage>* capturedMessages = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (capturedMessages != nullptr)
        capturedMessages->append({type, QString::fromUtf8(context.category), text});
}

// Installs a message handler for its lifetime and collects what was logged.
class MessageCapture {
public:
    MessageCapture()
    {
        // Set before the handler goes in; the destructor undoes both in reverse order.
        capturedMessages = &m_messages;
        m_previous = qInstallMessageHandler(captureMessage);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        capturedMessages = nullptr;
    }
    const QList<CapturedMessage>& messages() const { return m_messages; }

private:
    QList<CapturedMessage> m_messages;
    QtMessageHandler m_previous = nullptr;
};

int halveEven(int value)
{
    LUMIVARKA_CHECK(value % 2 == 0, return -1);
    return value / 2;
}

} // namespace

TEST(PlatformCheck, HoldingConditionRunsOnAndLogsNothing)
{
    MessageCapture capture;
    EXPECT_EQ(halveEven(8), 4);
    EXPECT_TRUE(capture.messages().isEmpty());
}

TEST(PlatformCheck, FailedConditionLogsAWarningWithPlaceThenRecovers)
{
    MessageCapture capture;
    EXPECT_EQ(halveEven(7), -1);
    ASSERT_EQ(capture.messages().size(), 1);
    const CapturedMessage& message = capture.messages().first();
    EXPECT_EQ(message.type, QtWarningMsg);
    EXPECT_EQ(message.category, QStringLiteral("lumivarka.check"));
    EXPECT_TRUE(message.text.startsWith(QStringLiteral("Check failed: value % 2 == 0 (")))
        << message.text.toStdString();
    EXPECT_TRUE(message.text.contains(QStringLiteral("CheckTest.cpp:"))) << message.text.toStdString();
}

TEST(PlatformCheck, ActionCanMoveOnInTheEnclosingLoop)
{
    // The action runs in the caller's scope: continue and break act on the
    // caller's loop, not on anything inside the macro.
    MessageCapture capture;
    int visited = 0;
    for (const int value : {2, 4, 5, 6}) {
        LUMIVARKA_CHECK(value % 2 == 0, continue);
        ++visited;
    }
    // 2, 4 and 6 are counted, 5 is skipped.
    EXPECT_EQ(visited, 3);
    for (const int value : {2, 3, 4}) {
        LUMIVARKA_CHECK(value % 2 == 0, break);
        ++visited;
    }
    // 2 adds one, then 3 ends the loop before 4 is reached.
    EXPECT_EQ(visited, 4);
    // One warning for the 5 and one for the 3.
    EXPECT_EQ(capture.messages().size(), 2);
}
