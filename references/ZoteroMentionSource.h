#pragma once

// ZoteroMentionSource — offers items of the user's Zotero library to the
// @-mention panel. The panel opens it (refreshAvailability), tells it every
// query (search) and closes it (cancel); the source probes once per opening,
// waits for the typing to settle, sends one search per settled query and
// keeps only the answer to the newest one. Failures reach the panel only as
// an availability or an empty list. Main thread.

#include "references/ZoteroClient.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

namespace lumivarka {

class ZoteroMentionSource final : public QObject {
    Q_OBJECT
public:
    struct Answer {
        // Trimmed of spaces and tabs, as it was sent.
        QString query;
        QList<ZoteroLibraryItem> items;

        bool operator==(const Answer&) const = default;
    };

    static constexpr int searchLimit = 25;
    static constexpr qsizetype minimumQueryLength = 2;

    explicit ZoteroMentionSource(ZoteroClient client, QObject* parent = nullptr,
        std::chrono::milliseconds settleDelay = std::chrono::milliseconds(150));
    ~ZoteroMentionSource() override;

    // The user's own library; the only one searched.
    const ZoteroLibraryRef& library() const { return m_library; }
    // None until the probe of the current opening has answered.
    std::optional<ZoteroAvailability> availability() const { return m_availability; }
    // The newest accepted answer.
    const std::optional<Answer>& latest() const { return m_latest; }
    const std::optional<QString>& requestedQuery() const { return m_requestedQuery; }
    // The items of `latest` when it answers this query (trimmed first), else
    // none: an answer to an older query is never shown for a newer one.
    std::optional<QList<ZoteroLibraryItem>> itemsFor(const QString& query) const;

    // The panel opened: forgets everything, including the availability, and
    // probes again.
    void refreshAvailability();
    // The query changed. Starts a search only when Zotero is available, the
    // trimmed query has at least two characters and differs from the last
    // one requested.
    void search(const QString& query);
    // The panel closed: stops what runs and forgets the query and its answer;
    // the availability stays.
    void cancel();

Q_SIGNALS:
    // The availability or the latest answer was set.
    void updated();

private:
    ZoteroClient m_client;
    ZoteroLibraryRef m_library;
    std::chrono::milliseconds m_settleDelay;
    std::optional<ZoteroAvailability> m_availability;
    std::optional<Answer> m_latest;
    std::optional<QString> m_requestedQuery;
    // Each running task lives in its own object; deleting it drops the task's
    // timer, aborts its request and silences its answer.
    QPointer<QObject> m_searchTask;
    QPointer<QObject> m_availabilityTask;
};

} // namespace lumivarka
