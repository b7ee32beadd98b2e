// Fuzzes reading what a code engine sends back: a native worker's protocol
// stream, cut into lines by the framer from chunks of any size, and a reply
// of the web page's engines, as JSON text and as the map the web channel
// hands over. Reading must never crash, hang or grow without bound; a message
// that reads is written back by this program in a form that reads again to
// the same text, and what it means for a run is decided without failing.
//
// The first byte chooses the chunk sizes the stream arrives in and the
// framer's line limit; the rest is the stream.

#include "compute/ComputeMessage.h"
#include "runtime/NativeMessageFramer.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUuid>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <variant>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

const QUuid runID = QUuid::fromString(u"{0C5F3A0E-5B7A-4C55-9E5E-2D9B0C1A7F10}"_s);

void fail(const char* what, const QByteArray& text)
{
    std::fprintf(stderr, "%s: %s\n", what, text.left(2000).constData());
    __builtin_trap();
}

void checkMessage(const ComputeMessage& message)
{
    // Text that is not valid UTF-16 (an escaped lone surrogate) is written
    // with a replacement, so the fixed point is the first writing.
    const QByteArray written = message.toJsonText();
    const std::optional<ComputeMessage> again = ComputeMessage::fromJsonBytes(written);
    if (!again)
        fail("A message this program wrote does not read back", written);
    if (again->toJsonText() != written)
        fail("A message reads back as another", written);
    if (again->classifiedKind() != message.classifiedKind())
        fail("A message's kind changed on the way back", written);
    if (const std::optional<ComputeEvent> event = message.event(runID)) {
        if (event->kind == ComputeEvent::Kind::failed && event->error.message().isEmpty())
            fail("A failed run without a message", written);
    }
    (void)message.event(QUuid());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every dropped line is logged; the log is not what is tested.
    QLoggingCategory::setFilterRules(u"*.warning=false"_s);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t shape = data[0];
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // A small line limit lets the fuzzer reach the dropping of long lines.
    const qsizetype limit = (shape & 0x80) ? 64 + (shape & 0x3f) * 8 : NativeMessageFramer::defaultMaximumLineBytes;
    NativeMessageFramer framer(limit);
    const qsizetype chunk = 1 + (shape & 0x0f) * (shape & 0x40 ? 61 : 1);
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        for (const NativeMessageFramer::Item& item : framer.append(stream.mid(at, chunk))) {
            if (const auto* message = std::get_if<ComputeMessage>(&item))
                checkMessage(*message);
            else if (std::get<NativeMessageFramer::LostLine>(item).reason.isEmpty())
                fail("A lost line without a reason", stream);
        }
        if (framer.bufferedBytes() > limit)
            fail("The framer holds more than its limit", stream);
    }

    // The web page's engines: the reply as text, and as the object the web
    // channel delivers as a map.
    if (const std::optional<ComputeMessage> message = ComputeMessage::fromJsonBytes(stream)) {
        checkMessage(*message);
        const QVariant asText = QVariant(QString::fromUtf8(stream));
        (void)ComputeMessage::fromScriptMessageBody(asText);
        const QVariant asMap = QJsonDocument::fromJson(stream).object().toVariantMap();
        if (const std::optional<ComputeMessage> fromMap = ComputeMessage::fromScriptMessageBody(asMap))
            checkMessage(*fromMap);
    }
    return 0;
}
