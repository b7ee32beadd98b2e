#include "compute/ComputeMessageEncoder.h"
#include "platform/DisposableWork.h"

#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::spinUntil;

namespace {

ComputeMessage withCode(const QString& id, qsizetype length)
{
    return {.kind = u"run"_s, .id = id, .code = QString(length, u'x')};
}

} // namespace

// Large messages are encoded on another thread, small ones at once, and the
// results come back in the order the messages went in, whatever their sizes.
TEST(ComputeMessageEncoderTest, ResultsComeBackInTheOrderTheMessagesWentIn)
{
    ComputeMessageEncoder encoder;
    QStringList delivered;
    const auto push = [&](const ComputeMessage& message) {
        encoder.push<QByteArray>(
            message, [](const ComputeMessage& m) { return m.toJsonText(); },
            [&delivered](
                const QByteArray& json) { delivered.append(ComputeMessage::fromJsonBytes(json).value().id.value()); });
    };
    // Alone and small: delivered before push() returns.
    push(withCode(u"a"_s, 10));
    EXPECT_EQ(delivered, QStringList{u"a"_s});
    const qsizetype large = ComputeMessageEncoder::largeTextLength * 40;
    push(withCode(u"b"_s, large));
    push(withCode(u"c"_s, 10));
    push(withCode(u"d"_s, large / 4));
    push(withCode(u"e"_s, 10));
    EXPECT_EQ(delivered, QStringList{u"a"_s}) << "nothing overtakes the large message";
    ASSERT_TRUE(spinUntil([&] { return encoder.isIdle(); }));
    EXPECT_EQ(delivered, (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));

    // Cleared: what was waiting is never delivered.
    push(withCode(u"f"_s, large));
    push(withCode(u"g"_s, 10));
    encoder.clear();
    push(withCode(u"h"_s, 10));
    // The cleared encoding finishes and is handed back, and dropped.
    disposableWork::pool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"h"_s}));
}
