/*
 * Feeds byte chunks to a framer and checks what each append returns, in what order, and how much
 * it keeps back. Wire lines are made with the message type's own JSON encoder, and the returned
 * items are reduced to short strings so that an expected result reads as a list. A framer carries
 * its unfinished tail, search position and skipping state from one append to the next, so the
 * order of appends within a case matters and table rows each start with a new one.
 */
#include "runtime/NativeMessageFramer.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

QByteArray line(const char* kind, const char* text)
{
    return ComputeMessage{.kind = QString::fromUtf8(kind), .id = u"R"_s, .text = QString::fromUtf8(text)}.toJsonText()
        + '\n';
}

// What a list of items reads as: a message's text, or "lost" for a lost line.
QStringList summary(const QList<NativeMessageFramer::Item>& items)
{
    QStringList out;
    for (const auto& item : items) {
        if (const auto* message = std::get_if<ComputeMessage>(&item))
            out << message->text.value_or(u"<none>"_s);
        else
            out << u"lost"_s;
    }
    return out;
}

} // namespace

TEST(NativeMessageFramerTest, ChunksBecomeMessagesInStreamOrder)
{
    const QByteArray one = line("stdout", "one");
    const QByteArray two = line("stdout", "two");
    const QByteArray three = line("stderr", "three");
    QByteArray crlf = line("stdout", "crlf");
    crlf.insert(crlf.size() - 1, '\r');
    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte, so only the encoding of
    // this line is broken; its newline still ends it.
    const QByteArray invalidUtf8 = QByteArray("{\"kind\":\"stdout\",\"text\":\"\xC3\x28\"}\n");

    struct Row {
        const char* name;
        QList<QByteArray> chunks;
        // Entry n belongs to chunk n; an empty list means that the chunk completed no message.
        QList<QStringList> expectedPerChunk;
        qsizetype bufferedAtEnd;
    };
    const Row rows[] = {
        {"two lines and half of a third", {one + two + three.left(10), three.mid(10)},
            {{u"one"_s, u"two"_s}, {u"three"_s}}, 0},
        {"a line cut into three chunks", {one.left(5), one.mid(5, 7), one.mid(12)}, {{}, {}, {u"one"_s}}, 0},
        {"a lone newline completes the buffered line", {one.chopped(1), "\n"}, {{}, {u"one"_s}}, 0},
        {"blank lines and spaces yield nothing", {"\n   \n\t\n" + one}, {{u"one"_s}}, 0},
        {"a carriage return before the newline", {crlf}, {{u"crlf"_s}}, 0},
        {"JSON that is not a message", {"{\"text\":\"no kind\"}\n[1,2]\nnot json\n" + one}, {{u"one"_s}}, 0},
        {"invalid UTF-8 between two lines is a lost line", {one + invalidUtf8 + two}, {{u"one"_s, u"lost"_s, u"two"_s}},
            0},
        {"an unfinished tail stays buffered", {one + "{\"kind\""}, {{u"one"_s}}, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NativeMessageFramer framer;
        for (qsizetype index = 0; index < row.chunks.size(); ++index)
            EXPECT_EQ(summary(framer.append(row.chunks[index])), row.expectedPerChunk[index]) << "chunk " << index;
        EXPECT_EQ(framer.bufferedBytes(), row.bufferedAtEnd);
        // A tail searched in full holds no newline, so the next append need look only at its new
        // bytes; the 7 bytes of {"kind" give 7 for both counts.
        EXPECT_EQ(framer.scannedCount(), row.bufferedAtEnd) << "what is left was searched once";
        EXPECT_FALSE(framer.isDiscardingLine());
    }
}

TEST(NativeMessageFramerTest, OverLongLinesAreDroppedAndTheNextLineReads)
{
    const QByteArray next = line("stdout", "next");
    constexpr qsizetype limit = 64;

    // Exactly the limit is kept; one byte more drops it and skips to the
    // newline, reporting the loss once.
    NativeMessageFramer framer(limit);
    EXPECT_TRUE(framer.append(QByteArray(limit, 'x')).isEmpty());
    EXPECT_EQ(framer.bufferedBytes(), limit);
    EXPECT_EQ(summary(framer.append("x")), QStringList{u"lost"_s});
    EXPECT_TRUE(framer.isDiscardingLine());
    EXPECT_EQ(framer.bufferedBytes(), 0);
    EXPECT_TRUE(framer.append(QByteArray(limit, 'y')).isEmpty()) << "the remainder is skipped quietly";
    // 65 bytes would count as a fresh loss if the size check ignored that a line is already being
    // skipped.
    EXPECT_TRUE(framer.append(QByteArray(limit + 1, 'z')).isEmpty()) << "dropped again, but the line was lost once";
    EXPECT_EQ(framer.bufferedBytes(), 0);
    EXPECT_EQ(summary(framer.append("tail of the long line\n" + next)), QStringList{u"next"_s});
    EXPECT_FALSE(framer.isDiscardingLine());

    // The limit applies only to what is left unfinished: a long line whose
    // newline comes in the same chunk decodes.
    const QByteArray longLine = line("stdout", QByteArray(3 * limit, 'a').constData());
    // 192 letters plus the JSON around them pass the limit of 64, yet nothing is left over once
    // the newline is found.
    NativeMessageFramer whole(limit);
    EXPECT_EQ(summary(whole.append(longLine)), QStringList{QString(3 * limit, u'a')});
}

TEST(NativeMessageFramerTest, LostLinesSayWhatWasLost)
{
    // 2 * 1024 * 1024 bytes are worded as "2 MiB", and the line has one byte more than that.
    NativeMessageFramer framer(2 * 1024 * 1024);
    const auto tooLong = framer.append(QByteArray(2 * 1024 * 1024 + 1, 'x'));
    ASSERT_EQ(tooLong.size(), 1);
    EXPECT_EQ(std::get<NativeMessageFramer::LostLine>(tooLong[0]).reason,
        u"The worker's reply was longer than 2 MiB and was dropped."_s);
    const auto notText = NativeMessageFramer().append("\xFF\xFE\n");
    ASSERT_EQ(notText.size(), 1);
    EXPECT_EQ(std::get<NativeMessageFramer::LostLine>(notText[0]).reason,
        u"The worker sent a reply that is not UTF-8 text; it was dropped."_s);
}
