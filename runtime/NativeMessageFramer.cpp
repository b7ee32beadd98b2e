#include "runtime/NativeMessageFramer.h"

#include "runtime/NativeProcessTransportLog.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

QString sizeText(qsizetype bytes)
{
    constexpr qsizetype mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return u"%1 MiB"_s.arg(bytes / mebibyte);
    return u"%1 bytes"_s.arg(bytes);
}

} // namespace

NativeMessageFramer::NativeMessageFramer(qsizetype maximumLineBytes)
    : m_maximumLineBytes(maximumLineBytes)
{
}

QList<NativeMessageFramer::Item> NativeMessageFramer::append(const QByteArray& chunk)
{
    QList<Item> items;
    m_buffer.append(chunk);
    qsizetype lineStart = 0;
    qsizetype searchFrom = m_scannedCount;
    for (;;) {
        const qsizetype newline = m_buffer.indexOf('\n', searchFrom);
        if (newline < 0)
            break;
        if (m_discardingLine) {
            m_discardingLine = false;
        } else if (auto item = decodeLine(QByteArrayView(m_buffer).sliced(lineStart, newline - lineStart))) {
            items.append(std::move(*item));
        }
        lineStart = newline + 1;
        searchFrom = lineStart;
    }
    // Consumed lines leave the buffer once per chunk, not once per line.
    m_buffer.remove(0, lineStart);
    m_scannedCount = m_buffer.size();
    if (m_buffer.size() > m_maximumLineBytes) {
        qCWarning(lcNativeProcess).noquote()
            << u"[Lumivarka native] dropped a protocol line longer than %1 bytes."_s.arg(m_maximumLineBytes);
        // Reported once per crossing; the rest of the line is skipped quietly.
        if (!m_discardingLine)
            items.append(LostLine{
                u"The worker's reply was longer than %1 and was dropped."_s.arg(sizeText(m_maximumLineBytes))});
        m_buffer.clear();
        m_scannedCount = 0;
        m_discardingLine = true;
    }
    return items;
}

std::optional<NativeMessageFramer::Item> NativeMessageFramer::decodeLine(QByteArrayView line)
{
    // Checked and parsed as the bytes they are: a reply of ten megabytes
    // turned into text and back into bytes cost more than its parsing.
    if (!line.isValidUtf8()) {
        qCWarning(lcNativeProcess).noquote()
            << u"[Lumivarka native] dropped a %1-byte non-UTF-8 line from the protocol pipe."_s.arg(line.size());
        return LostLine{u"The worker sent a reply that is not UTF-8 text; it was dropped."_s};
    }
    const QByteArrayView trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (auto message = ComputeMessage::fromJsonBytes(QByteArray::fromRawData(trimmed.data(), trimmed.size())))
        return Item{std::move(*message)};
    qCWarning(lcNativeProcess).noquote() << u"[Lumivarka native] dropped an undecodable protocol line: %1"_s.arg(
        QString::fromUtf8(trimmed.first(std::min<qsizetype>(trimmed.size(), 200))));
    return std::nullopt;
}

} // namespace lumivarka
