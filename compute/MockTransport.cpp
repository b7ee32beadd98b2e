/*
 * Plays the engine side in memory: send() records a message, runs the scripted responder and hands
 * each reply to the message handler before it returns. Handlers and responder are called through
 * copies, so they may replace themselves while running.
 */
#include "compute/MockTransport.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

void MockTransport::start(StartCompletion done)
{
    if (m_failToStart) {
        done(std::unexpected(ComputeError::engineLoadFailed(u"mock"_s)));
        return;
    }
    m_started = true;
    done({});
}

void MockTransport::send(const ComputeMessage& message)
{
    // Recorded before any reply runs, so a handler that sends again sees the
    // list in call order.
    m_sent.append(message);
    if (!m_responder)
        return;
    const Responder responder = m_responder;
    for (const ComputeMessage& reply : responder(message))
        deliver(reply);
}

void MockTransport::setMessageHandler(MessageHandler handler)
{
    m_handler = std::move(handler);
}

// Clears only the flag: the record of messages, the handlers and the open offers stay, and the end
// handler isn't run.
void MockTransport::stop()
{
    m_started = false;
}

void MockTransport::setUnexpectedEndHandler(std::function<void()> handler)
{
    m_unexpectedEnd = std::move(handler);
}

ComputeFetchOffers* MockTransport::fetchOffers()
{
    return m_fetchesOffers ? this : nullptr;
}

std::optional<QString> MockTransport::offer(QByteArray bytes)
{
    // The counter only rises, so an address isn't reused after withdraw(): the offers get 1, 2, 3
    // and so on.
    const QString address = u"mock://offers/"_s + QString::number(++m_offersMade);
    m_offers.insert(address, std::move(bytes));
    return address;
}

void MockTransport::withdraw(const QString& address)
{
    m_offers.remove(address);
}

void MockTransport::endUnexpectedly()
{
    m_started = false;
    if (const auto handler = m_unexpectedEnd)
        handler();
}

void MockTransport::setResponder(Responder responder)
{
    m_responder = std::move(responder);
}

void MockTransport::deliver(const ComputeMessage& message)
{
    // Read afresh for each reply: a reply may change who listens.
    if (const MessageHandler handler = m_handler)
        handler(message);
}

} // namespace lumivarka
