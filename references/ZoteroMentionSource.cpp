/*
 * Runs two cancellable tasks against the Zotero client: an availability probe and a delayed
 * search. Each is bound to a child object whose deletion silences it. A refresh forgets the
 * earlier state and probes, searches start only once that probe has answered available, and each
 * accepted answer is stored before updated() is emitted.
 */
#include "references/ZoteroMentionSource.h"

#include "platform/Unicode.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

QString trimmedQuery(const QString& query)
{
    return unicode::trimmingSpacesAndTabs(query);
}

void stop(QPointer<QObject>& task)
{
    delete task.data();
    task.clear();
}

// From inside the task's own answer, which must not delete its context.
void finish(QPointer<QObject>& task)
{
    // Deletion waits for the event loop, but the pointer is cleared now. A slot of updated() that
    // calls search or cancel therefore finds no task to delete under the running answer.
    if (task)
        task->deleteLater();
    task.clear();
}

} // namespace

ZoteroMentionSource::ZoteroMentionSource(ZoteroClient client, QObject* parent, std::chrono::milliseconds settleDelay)
    : QObject(parent)
    , m_client(std::move(client))
    , m_library{.kind = ZoteroLibraryRef::Kind::user, .id = 0, .name = u"My Library"_s}
    , m_settleDelay(settleDelay)
{
}

ZoteroMentionSource::~ZoteroMentionSource()
{
    // Stopped while the members still exist; QObject's destructor would delete the children only
    // after them.
    stop(m_searchTask);
    stop(m_availabilityTask);
}

std::optional<QList<ZoteroLibraryItem>> ZoteroMentionSource::itemsFor(const QString& query) const
{
    if (!m_latest || m_latest->query != trimmedQuery(query))
        return std::nullopt;
    return m_latest->items;
}

void ZoteroMentionSource::refreshAvailability()
{
    cancel();
    m_availability.reset();
    m_availabilityTask = new QObject(this);
    m_client.availability(m_availabilityTask, [this](ZoteroAvailability answer) {
        // Only reached while the task object, a child of this source, lives.
        finish(m_availabilityTask);
        m_availability = answer;
        Q_EMIT updated();
    });
}

void ZoteroMentionSource::search(const QString& query)
{
    const QString trimmed = trimmedQuery(query);
    // An unanswered probe is an empty optional and compares unequal to available, so it blocks the
    // search too.
    if (m_availability != ZoteroAvailability::available || unicode::graphemeCount(trimmed) < minimumQueryLength)
        return;
    if (m_requestedQuery == trimmed)
        return;
    m_requestedQuery = trimmed;
    // Replacing the task restarts the delay: "ab" followed by "abc" within 150 ms sends only
    // "abc".
    stop(m_searchTask);
    QObject* task = new QObject(this);
    m_searchTask = task;
    QTimer::singleShot(m_settleDelay, task, [this, task, trimmed] {
        m_client.search(trimmed, m_library, searchLimit, task,
            [this, trimmed](std::expected<QList<ZoteroLibraryItem>, ZoteroError> result) {
                if (m_requestedQuery != trimmed)
                    return;
                finish(m_searchTask);
                // A failed search is stored as an empty list, so itemsFor gives no items rather
                // than nullopt.
                m_latest = Answer{.query = trimmed, .items = result.value_or(QList<ZoteroLibraryItem>())};
                Q_EMIT updated();
            });
    });
}

void ZoteroMentionSource::cancel()
{
    stop(m_searchTask);
    stop(m_availabilityTask);
    m_requestedQuery.reset();
    m_latest.reset();
}

} // namespace lumivarka
