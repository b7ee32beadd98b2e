#pragma once

#include "references/ZoteroDesktop.h"
#include "testing/Waiting.h"

#include <QList>
#include <QUrl>

#include <chrono>

namespace lumivarka::testing {

// Records what would have been handed to the desktop, and answers as told.
class FakeZoteroDesktop final : public ZoteroDesktop {
public:
    std::optional<QString> applicationEntry() const override { return m_entry; }
    std::expected<void, QString> launch(const QString& entry) override
    {
        m_launched.append(entry);
        if (m_launchError)
            return std::unexpected(*m_launchError);
        return {};
    }
    bool openUrl(const QUrl& url) override
    {
        m_opened.append(url);
        return m_opens;
    }

    std::optional<QString> m_entry;
    std::optional<QString> m_launchError;
    bool m_opens = true;
    QList<QString> m_launched;
    QList<QUrl> m_opened;
};

// Runs the event loop until the condition holds or the time is up; whether it
// holds.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout = patience)
{
    return spinUntil(condition, timeout);
}

// Runs the event loop for a while, so that what should not happen has had its
// chance.
inline void spin(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, duration);
}

} // namespace lumivarka::testing
