#include "computeweb/ComputeReplyDecoder.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace lumivarka {

ComputeReplyDecoder::ComputeReplyDecoder(QObject* context, Deliver deliver)
    : m_context(context)
    , m_deliver(std::move(deliver))
{
}

void ComputeReplyDecoder::append(const QString& text)
{
    auto pending = std::make_shared<Pending>();
    pending->reply.text = text;
    m_waiting.append(pending);
    if (text.size() < offThreadLength) {
        pending->reply.message = ComputeMessage::fromJsonText(text);
        pending->ready = true;
        flush();
        return;
    }
    QPointer<QObject> context = m_context;
    const int generation = *m_generation;
    std::weak_ptr<int> current = m_generation;
    QThreadPool::globalInstance()->start([this, context, pending, generation, current] {
        std::optional<ComputeMessage> message = ComputeMessage::fromJsonText(pending->reply.text);
        // The context may be gone by now: the answer goes through the
        // application object and looks at it on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, context, pending, generation, current, message = std::move(message)]() mutable {
                // The decoder lives as long as its context; a clear() since
                // the read began has dropped this reply.
                const auto alive = current.lock();
                if (!context || !alive || *alive != generation)
                    return;
                pending->reply.message = std::move(message);
                pending->ready = true;
                flush();
            },
            Qt::QueuedConnection);
    });
}

void ComputeReplyDecoder::flush()
{
    // A reply handed on may lead to more replies or to clear(); the outer
    // call goes on delivering.
    if (m_delivering)
        return;
    m_delivering = true;
    while (!m_waiting.isEmpty() && m_waiting.constFirst()->ready) {
        const std::shared_ptr<Pending> next = m_waiting.takeFirst();
        m_deliver(next->reply);
    }
    m_delivering = false;
}

void ComputeReplyDecoder::clear()
{
    m_waiting.clear();
    ++*m_generation;
}

} // namespace lumivarka
