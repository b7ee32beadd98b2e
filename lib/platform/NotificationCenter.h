#pragma once

// In-process notifications.
//
// A notification has a name, an optional object (usually the id of the paper or
// element it is about) and a map of user info. post() hands it to every
// observer registered for that name, synchronously on the posting thread, in
// the order the observers were added; observers registered while a post is
// being delivered see the next post, not that one.
//
// addObserver() returns an Observation, a move-only token that owns the
// registration: destroying it or calling reset() removes the observer. Keep the
// token next to whatever the handler captures, so the two die together.
//
// Threads: any thread may add, remove and post. A handler runs on the thread
// that posts, so a handler that touches main-thread state must only observe
// notifications posted on the main thread. Once reset() returns, the handler
// will not be called again: if another thread is inside the handler at that
// moment, reset() waits for it to leave. A handler may post, add observers and
// reset observations (its own included) from inside itself; it must not wait for
// a thread that is resetting that very observation.
//
// Lifetime: an Observation may outlive its NotificationCenter; resetting it then
// does nothing.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace lumivarka {

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    class Observation;

    // The process-wide centre that the app's notifications travel through.
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});

    // An empty handler registers nothing and gives an empty token.
    [[nodiscard]] Observation addObserver(const QString& name, Handler handler);

    // Whether anything observes `name` now: a command that would post it to
    // nobody shows disabled instead.
    bool hasObservers(const QString& name) const;

private:
    struct Entry;
    struct Registry;

    std::shared_ptr<Registry> m_registry;
};

class NotificationCenter::Observation {
public:
    Observation() = default;
    Observation(Observation&& other) noexcept;
    Observation& operator=(Observation&& other) noexcept;
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    ~Observation();

    // Removes the observer; afterwards this token is empty.
    void reset();
    bool isActive() const { return m_entry != nullptr; }

private:
    friend class NotificationCenter;
    Observation(std::weak_ptr<Registry> registry, std::shared_ptr<Entry> entry, const QString& name);

    std::weak_ptr<Registry> m_registry;
    std::shared_ptr<Entry> m_entry;
    QString m_name;
};

} // namespace lumivarka
