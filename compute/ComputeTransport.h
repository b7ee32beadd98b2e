#pragma once

// The pipe between one kernel and the engine that runs its code. It knows
// nothing of runs or languages: it starts the engine side, carries messages
// both ways and stops. Main thread only.

#include "compute/ComputeError.h"
#include "compute/ComputeFetchOffers.h"
#include "compute/ComputeMessage.h"

#include <expected>
#include <functional>

namespace lumivarka {

class ComputeTransport {
public:
    using StartCompletion = std::function<void(std::expected<void, ComputeError>)>;
    using MessageHandler = std::function<void(const ComputeMessage&)>;

    virtual ~ComputeTransport() = default;

    // Calls `done` once the engine side can take messages, or with the reason
    // it cannot. `done` may run before start() returns.
    virtual void start(StartCompletion done) = 0;
    // Fire and forget: a message that cannot be delivered is lost.
    virtual void send(const ComputeMessage& message) = 0;
    // Called once for every message from the engine, in arrival order.
    virtual void setMessageHandler(MessageHandler handler) = 0;
    virtual void stop() = 0;
    // Called when the engine side ended on its own (a worker process exited,
    // the web view's process died while its page was ready). Transports that
    // cannot end on their own ignore it.
    virtual void setUnexpectedEndHandler(std::function<void()> handler) { (void)handler; }
    // Where the engine side can fetch bytes from, while it can; nothing for
    // engines that take bytes only inside messages.
    virtual ComputeFetchOffers* fetchOffers() { return nullptr; }
};

} // namespace lumivarka
