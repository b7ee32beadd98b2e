#include "platform/NotificationCenter.h"

#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace lumivarka {

// One registration. `active` and `callsInFlight` are guarded by `mutex`; the
// handler is only read while the entry is active, and only destroyed once no
// other thread is inside it.
struct NotificationCenter::Entry {
    explicit Entry(Handler h)
        : handler(std::move(h))
    {
    }

    std::mutex mutex;
    std::condition_variable idle;
    bool active = true;
    int callsInFlight = 0;
    Handler handler;
};

struct NotificationCenter::Registry {
    std::mutex mutex;
    QHash<QString, std::vector<std::shared_ptr<Entry>>> observers;

    void remove(const QString& name, const Entry* entry)
    {
        const std::lock_guard lock(mutex);
        auto found = observers.find(name);
        if (found == observers.end())
            return;
        std::erase_if(found.value(), [&](const std::shared_ptr<Entry>& candidate) { return candidate.get() == entry; });
        if (found.value().empty())
            observers.erase(found);
    }
};

namespace {

// The entries whose handlers run on this thread right now, innermost last. A
// reset() from inside a handler must not wait for that handler to return.
thread_local std::vector<const void*> handlersRunningHere;

int callsOnThisThread(const void* entry)
{
    return static_cast<int>(std::count(handlersRunningHere.begin(), handlersRunningHere.end(), entry));
}

} // namespace

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::NotificationCenter()
    : m_registry(std::make_shared<Registry>())
{
}

NotificationCenter::~NotificationCenter() = default;

bool NotificationCenter::hasObservers(const QString& name) const
{
    const std::lock_guard lock(m_registry->mutex);
    return m_registry->observers.contains(name);
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo)
{
    // Deliver to the observers registered when the post began, without holding
    // the registry lock, so handlers may post, add and remove freely.
    std::vector<std::shared_ptr<Entry>> recipients;
    {
        const std::lock_guard lock(m_registry->mutex);
        const auto found = m_registry->observers.constFind(name);
        if (found == m_registry->observers.cend())
            return;
        recipients = found.value();
    }

    const Notification notification{name, object, userInfo};
    for (const std::shared_ptr<Entry>& entry : recipients) {
        {
            const std::lock_guard lock(entry->mutex);
            if (!entry->active)
                continue;
            ++entry->callsInFlight;
        }
        handlersRunningHere.push_back(entry.get());
        struct LeaveCall {
            Entry& entry;
            ~LeaveCall()
            {
                handlersRunningHere.pop_back();
                const std::lock_guard lock(entry.mutex);
                --entry.callsInFlight;
                entry.idle.notify_all();
            }
        } leave{*entry};
        entry->handler(notification);
    }
}

NotificationCenter::Observation NotificationCenter::addObserver(const QString& name, Handler handler)
{
    if (!handler)
        return {};
    auto entry = std::make_shared<Entry>(std::move(handler));
    {
        const std::lock_guard lock(m_registry->mutex);
        m_registry->observers[name].push_back(entry);
    }
    return Observation(m_registry, std::move(entry), name);
}

NotificationCenter::Observation::Observation(
    std::weak_ptr<Registry> registry, std::shared_ptr<Entry> entry, const QString& name)
    : m_registry(std::move(registry))
    , m_entry(std::move(entry))
    , m_name(name)
{
}

NotificationCenter::Observation::Observation(Observation&& other) noexcept
    : m_registry(std::move(other.m_registry))
    , m_entry(std::move(other.m_entry))
    , m_name(std::move(other.m_name))
{
}

NotificationCenter::Observation& NotificationCenter::Observation::operator=(Observation&& other) noexcept
{
    if (this != &other) {
        reset();
        m_registry = std::move(other.m_registry);
        m_entry = std::move(other.m_entry);
        m_name = std::move(other.m_name);
    }
    return *this;
}

NotificationCenter::Observation::~Observation()
{
    reset();
}

void NotificationCenter::Observation::reset()
{
    const std::shared_ptr<Entry> entry = std::move(m_entry);
    m_entry.reset();
    if (!entry)
        return;

    Handler retired;
    {
        std::unique_lock lock(entry->mutex);
        entry->active = false;
        // Calls on other threads finish before the handler may be destroyed;
        // calls on this thread are further up this very stack.
        const int ownCalls = callsOnThisThread(entry.get());
        entry->idle.wait(lock, [&] { return entry->callsInFlight == ownCalls; });
        if (ownCalls == 0)
            retired = std::move(entry->handler);
    }
    // `retired` takes the handler's captures with it at the end of this scope,
    // outside every lock. A handler still running on this thread (the observer
    // resetting itself) is destroyed with the entry once it has returned.

    if (const std::shared_ptr<Registry> registry = m_registry.lock())
        registry->remove(m_name, entry.get());
    m_registry.reset();
}

} // namespace lumivarka
