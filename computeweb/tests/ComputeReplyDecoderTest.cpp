/*
 * Checks that decoded replies reach the callback in the order they were appended, even when a long
 * one is read on another thread while short ones queue behind it. It also checks that clearing or
 * destroying the decoder drops a reading still under way. The tests feed JSON text to the decoder
 * in a Received, whose list collects what is handed on, and spin the event loop for results that
 * come late.
 */
#include "computeweb/ComputeReplyDecoder.h"

#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QThreadPool>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::spinUntil;

namespace {

QString stdoutReply(const QString& id, const QString& text)
{
    return QString::fromUtf8(ComputeMessage{.kind = u"stdout"_s, .id = id, .text = text}.toJsonText());
}

struct Received {
    QObject context;
    QList<ComputeReplyDecoder::Reply> replies;
    // Declared last so that it is destroyed first, while the context and the list its callback
    // appends to still exist.
    ComputeReplyDecoder decoder{&context, [this](const ComputeReplyDecoder::Reply& reply) { replies.append(reply); }};
};

} // namespace

TEST(ComputeReplyDecoderTest, RepliesArriveInOrderAndLargeOnesAreReadOffTheMainThread)
{
    Received received;
    const QString large(ComputeReplyDecoder::offThreadLength, u'x');
    received.decoder.append(stdoutReply(u"A"_s, u"small"_s));
    ASSERT_EQ(received.replies.size(), 1) << "a small reply is handed on at once";

    received.decoder.append(stdoutReply(u"B"_s, large));
    received.decoder.append(u"not a message"_s);
    received.decoder.append(stdoutReply(u"C"_s, u"after"_s));
    EXPECT_EQ(received.replies.size(), 1) << "the large reply is still being read, and the later ones wait for it";
    ASSERT_TRUE(spinUntil([&] { return received.replies.size() == 4; }));
    EXPECT_TRUE(received.decoder.isIdle());

    EXPECT_EQ(received.replies[1].message->id, u"B"_s);
    EXPECT_EQ(received.replies[1].message->text, large);
    EXPECT_EQ(received.replies[2].text, u"not a message"_s);
    EXPECT_FALSE(received.replies[2].message);
    EXPECT_EQ(received.replies[3].message->text, u"after"_s);
}

TEST(ComputeReplyDecoderTest, ClearedOrOrphanedRepliesAreNeverHandedOn)
{
    const QString large(ComputeReplyDecoder::offThreadLength * 2, u'y');
    {
        Received received;
        received.decoder.append(stdoutReply(u"old"_s, large));
        received.decoder.append(stdoutReply(u"old too"_s, u"small"_s));
        received.decoder.clear();
        received.decoder.append(stdoutReply(u"new"_s, u"fresh"_s));
        ASSERT_EQ(received.replies.size(), 1);
        EXPECT_EQ(received.replies[0].message->id, u"new"_s);
        // Waiting for the pool makes sure the old reading has ended; spinning afterwards gives a
        // result posted to this thread the chance to arrive before the count is checked again.
        QThreadPool::globalInstance()->waitForDone();
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(received.replies.size(), 1) << "the old reply's late reading is dropped";
    }
    // Gone while its reply was being read.
    auto received = std::make_unique<Received>();
    received->decoder.append(stdoutReply(u"late"_s, large));
    received.reset();
    QThreadPool::globalInstance()->waitForDone();
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
}
