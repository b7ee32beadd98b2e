/*
 * Encodes messages and delivers the results in push order, even when the encodings finish out of
 * order. pushWork() encodes small messages on the spot and large ones on a pool thread, whose
 * result returns through the main event loop. A queue entry holds each waiting result's place, and
 * drain() releases ready entries from the front.
 */
#include "compute/ComputeMessageEncoder.h"

#include "platform/DisposableWork.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace lumivarka {

struct ComputeMessageEncoder::Entry {
    std::function<void()> deliver;
    bool ready = false;
};

struct ComputeMessageEncoder::Queue {
    std::deque<std::shared_ptr<Entry>> entries;

    // Stops at the first entry still being encoded. With large A, then small B, then large C,
    // nothing goes out if C finishes first; once A is ready, A, B and C go out in one pass.
    void drain()
    {
        // Taken off before delivery: a delivery may push or clear.
        while (!entries.empty() && entries.front()->ready) {
            const std::shared_ptr<Entry> entry = entries.front();
            entries.pop_front();
            entry->deliver();
        }
    }
};

ComputeMessageEncoder::ComputeMessageEncoder()
    : m_queue(std::make_shared<Queue>())
{
}

ComputeMessageEncoder::~ComputeMessageEncoder() = default;

bool ComputeMessageEncoder::isLarge(const ComputeMessage& message)
{
    // Counted in UTF-16 units over the four fields together: 65536 is still small, 65537 is large.
    qsizetype length = 0;
    for (const std::optional<QString>* text : {&message.code, &message.data, &message.text, &message.repr})
        if (*text)
            length += (*text)->size();
    return length > largeTextLength;
}

void ComputeMessageEncoder::pushWork(bool large, Work work)
{
    if (!large) {
        std::function<void()> deliver = work();
        if (m_queue->entries.empty()) {
            deliver();
            return;
        }
        auto entry = std::make_shared<Entry>();
        entry->deliver = std::move(deliver);
        entry->ready = true;
        m_queue->entries.push_back(std::move(entry));
        return;
    }
    auto entry = std::make_shared<Entry>();
    m_queue->entries.push_back(entry);
    // Weak, so that clear() or the encoder's end discards the entry even while its work still
    // runs.
    std::weak_ptr<Queue> queue = m_queue;
    std::weak_ptr<Entry> pending = entry;
    disposableWork::pool()->start([queue, pending, work = std::move(work)] {
        std::function<void()> deliver = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [queue, pending, deliver = std::move(deliver)] {
                // Keeps the queue alive through drain(), since a delivery may destroy the encoder.
                const std::shared_ptr<Queue> owner = queue.lock();
                const std::shared_ptr<Entry> waiting = pending.lock();
                // Cleared, or its encoder gone, meanwhile.
                if (owner == nullptr || waiting == nullptr)
                    return;
                waiting->deliver = deliver;
                waiting->ready = true;
                owner->drain();
            },
            Qt::QueuedConnection);
    });
}

void ComputeMessageEncoder::clear()
{
    m_queue->entries.clear();
}

bool ComputeMessageEncoder::isIdle() const
{
    return m_queue->entries.empty();
}

} // namespace lumivarka
