#pragma once

// Turns messages into what a transport writes (a JSON line, a script call)
// on a pool thread, and hands the results back on the main thread in the
// order the messages were given. A message can carry megabytes (a piece of a
// data file, a long cell's code); encoding it on the main thread would hold
// the window for as long. A small message with nothing waiting before it is
// encoded at once: a hop to another thread would cost more than the work.
// Main thread only.

#include "compute/ComputeMessage.h"

#include <deque>
#include <functional>
#include <memory>

namespace lumivarka {

class ComputeMessageEncoder {
public:
    // The text a message carries above which it is encoded off the main
    // thread.
    static constexpr qsizetype largeTextLength = 64 * 1024;

    ComputeMessageEncoder();
    ~ComputeMessageEncoder();
    ComputeMessageEncoder(const ComputeMessageEncoder&) = delete;
    ComputeMessageEncoder& operator=(const ComputeMessageEncoder&) = delete;

    // `encode` runs on a pool thread (here, for a small message with nothing
    // waiting); `deliver` runs here with its result, after the deliveries of
    // everything pushed before. Both may run before push() returns.
    template <typename Encoded>
    void push(const ComputeMessage& message, std::function<Encoded(const ComputeMessage&)> encode,
        std::function<void(Encoded)> deliver)
    {
        pushWork(isLarge(message),
            [message, encode = std::move(encode), deliver = std::move(deliver)]() -> std::function<void()> {
                return [encoded = encode(message), deliver] { deliver(encoded); };
            });
    }

    // Drops everything not delivered yet.
    void clear();
    bool isIdle() const;

    static bool isLarge(const ComputeMessage& message);

private:
    struct Entry;
    struct Queue;
    using Work = std::function<std::function<void()>()>;
    void pushWork(bool large, Work work);

    std::shared_ptr<Queue> m_queue;
};

} // namespace lumivarka
