#pragma once

// A transport that stays in memory: it records every message it is sent and
// answers from a scripted engine, synchronously inside send(), so a kernel
// receives the replies while it is still sending. Tests of the kernels, the
// runtime and the code cells drive engines with it.

#include "compute/ComputeTransport.h"

#include <QList>
#include <QMap>

namespace lumivarka {

class MockTransport : public ComputeTransport, public ComputeFetchOffers {
public:
    // The scripted engine: the replies to one sent message.
    using Responder = std::function<QList<ComputeMessage>(const ComputeMessage&)>;

    void start(StartCompletion done) override;
    void send(const ComputeMessage& message) override;
    void setMessageHandler(MessageHandler handler) override;
    void stop() override;
    void setUnexpectedEndHandler(std::function<void()> handler) override;
    // Only once setFetchesOffers(true): the engine side then fetches bytes,
    // each offer at an address of its own.
    ComputeFetchOffers* fetchOffers() override;
    std::optional<QString> offer(QByteArray bytes) override;
    void withdraw(const QString& address) override;

    const QList<ComputeMessage>& sent() const { return m_sent; }
    bool isStarted() const { return m_started; }
    void setResponder(Responder responder);
    // From now on start() fails with engineLoadFailed("mock").
    void setFailToStart(bool fail) { m_failToStart = fail; }

    void setFetchesOffers(bool fetches) { m_fetchesOffers = fetches; }
    // Offered and not yet withdrawn, by address.
    const QMap<QString, QByteArray>& openOffers() const { return m_offers; }

    // Hands `message` to the handler as if the engine had sent it.
    void deliver(const ComputeMessage& message);
    // The engine side ends as a crashed worker would.
    void endUnexpectedly();

private:
    MessageHandler m_handler;
    std::function<void()> m_unexpectedEnd;
    QList<ComputeMessage> m_sent;
    bool m_started = false;
    Responder m_responder;
    bool m_failToStart = false;
    bool m_fetchesOffers = false;
    QMap<QString, QByteArray> m_offers;
    int m_offersMade = 0;
};

} // namespace lumivarka
