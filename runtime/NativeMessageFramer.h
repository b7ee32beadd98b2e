#pragma once

// Cuts a native worker's protocol stream, which arrives in chunks of any
// size, back into one ComputeMessage per line. The memory held for an
// unfinished line is bounded; what cannot be used is dropped line by line
// with a line in the log, and the next line is read normally.

#include "compute/ComputeMessage.h"

#include <QByteArray>
#include <QList>

#include <variant>

namespace lumivarka {

class NativeMessageFramer {
public:
    static constexpr qsizetype defaultMaximumLineBytes = 134'217'728;

    // A reply line that was lost on the way: over the limit, or not UTF-8.
    // The transport fails the run in flight with `reason`, since the lost line
    // may have been that run's end.
    struct LostLine {
        QString reason;
        bool operator==(const LostLine&) const = default;
    };
    using Item = std::variant<ComputeMessage, LostLine>;

    explicit NativeMessageFramer(qsizetype maximumLineBytes = defaultMaximumLineBytes);

    // The messages and lost lines completed by this chunk, in stream order.
    QList<Item> append(const QByteArray& chunk);

    qsizetype maximumLineBytes() const { return m_maximumLineBytes; }
    qsizetype bufferedBytes() const { return m_buffer.size(); }
    qsizetype scannedCount() const { return m_scannedCount; }
    bool isDiscardingLine() const { return m_discardingLine; }

private:
    static std::optional<Item> decodeLine(QByteArrayView line);

    qsizetype m_maximumLineBytes;
    QByteArray m_buffer;
    qsizetype m_scannedCount = 0;
    bool m_discardingLine = false;
};

} // namespace lumivarka
