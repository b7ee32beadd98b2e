#pragma once

// Reads the compute page's replies into messages, in the order they came.
// A large reply (a table, a figure) is read on the thread pool so that the
// window stays responsive; replies after it wait for it. Main thread only.

#include "compute/ComputeMessage.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace lumivarka {

class ComputeReplyDecoder {
public:
    // Replies from this size on are read off the main thread.
    static constexpr qsizetype offThreadLength = 256 * 1024;

    struct Reply {
        QString text;
        // Nothing when the text is not a message.
        std::optional<ComputeMessage> message;
    };
    using Deliver = std::function<void(const Reply&)>;

    // `deliver` runs on the main thread, never after `context` is gone.
    ComputeReplyDecoder(QObject* context, Deliver deliver);

    void append(const QString& text);
    // Drops the replies not yet delivered, and those still being read.
    void clear();
    bool isIdle() const { return m_waiting.isEmpty(); }

private:
    struct Pending {
        Reply reply;
        bool ready = false;
    };
    void flush();

    QPointer<QObject> m_context;
    Deliver m_deliver;
    QList<std::shared_ptr<Pending>> m_waiting;
    // Told apart from replies read before the last clear().
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
    bool m_delivering = false;
};

} // namespace lumivarka
