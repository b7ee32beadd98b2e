/*
 * Turns the client's availability answers and the presence of a desktop entry into the settings
 * row's status, and carries out the row's action. Answers are kept in m_availability and announced
 * by changed(), while the installation is looked up whenever the status is asked for. Opening
 * Zotero runs from perform through finishOpening to probeAfterOpening, which repeats while Zotero
 * is not running.
 */
#include "references/ZoteroSettingsSection.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace lumivarka {

ZoteroSettingsSection::ZoteroSettingsSection(
    ZoteroClient client, ZoteroDesktop& desktop, QObject* parent, std::chrono::milliseconds probeInterval)
    : QObject(parent)
    , m_client(std::move(client))
    , m_desktop(&desktop)
    , m_probeInterval(probeInterval)
{
}

QUrl ZoteroSettingsSection::downloadPage()
{
    static const QUrl page(u"https://www.zotero.org/download/"_s);
    return page;
}

RuntimeStatus ZoteroSettingsSection::status(std::optional<ZoteroAvailability> availability, bool installed)
{
    if (!availability)
        return {.state = RuntimeStatus::Checking{}, .action = std::nullopt};
    switch (*availability) {
    case ZoteroAvailability::available:
        return {.state = RuntimeStatus::Ready{.title = u"Zotero is connected"_s,
                    .detail = u"Type @ in a paper to cite from your Zotero library."_s},
            .action = std::nullopt};
    case ZoteroAvailability::disabled:
        return {.state = RuntimeStatus::Attention{.message = u"Zotero doesn't let other apps read its library"_s,
                    .detail = u"In Zotero \u25B8 Settings \u25B8 Advanced, turn on \u201CAllow other applications on "
                              u"this computer to communicate with Zotero\u201D."_s},
            .action = RuntimeAction::openZotero};
    // The only answer for which `installed` matters: it decides below between opening Zotero and
    // getting it.
    case ZoteroAvailability::notRunning:
        break;
    }
    if (installed)
        return {.state = RuntimeStatus::WebFallback{.reason = u"Open Zotero to cite from your library."_s},
            .action = RuntimeAction::openZotero};
    return {.state = RuntimeStatus::WebFallback{.reason = u"Zotero isn't installed on this computer."_s},
        .action = RuntimeAction::getZotero};
}

bool ZoteroSettingsSection::isInstalled() const
{
    return m_desktop->applicationEntry().has_value();
}

RuntimeStatus ZoteroSettingsSection::status() const
{
    return status(m_availability, isInstalled());
}

void ZoteroSettingsSection::refresh(QObject* binding)
{
    // Overlapping probes are not ordered: the last to finish is shown.
    m_client.availability(binding ? binding : this, [self = QPointer(this)](ZoteroAvailability answer) {
        if (!self)
            return;
        self->m_availability = answer;
        Q_EMIT self->changed();
    });
}

void ZoteroSettingsSection::perform(RuntimeAction action)
{
    switch (action) {
    case RuntimeAction::getZotero:
        m_desktop->openUrl(downloadPage());
        return;
    case RuntimeAction::openZotero: {
        const std::optional<QString> entry = m_desktop->applicationEntry();
        if (!entry)
            return;
        const std::expected<void, QString> launched = m_desktop->launch(*entry);
        const std::optional<QString> error = launched ? std::nullopt : std::optional<QString>(launched.error());
        // The result is handled from the event loop, so changed() is not emitted while the caller
        // is still inside perform. The error is copied because `launched` is a local, and the
        // timer is dropped with the section.
        QTimer::singleShot(0, this, [this, error] { finishOpening(error); });
        return;
    }
    default:
        return;
    }
}

void ZoteroSettingsSection::finishOpening(const std::optional<QString>& error)
{
    if (error) {
        m_problem = u"Couldn't open Zotero: "_s + *error;
        Q_EMIT changed();
        return;
    }
    // The old failure is cleared as soon as the launch succeeds, before a probe has shown that
    // Zotero answers.
    m_problem.reset();
    Q_EMIT changed();
    probeAfterOpening(probesAfterOpening);
}

void ZoteroSettingsSection::probeAfterOpening(int remaining)
{
    if (remaining <= 0)
        return;
    // The next wait starts only after an answer, so the probes of one chain never overlap. With
    // the defaults the first goes out after 2 seconds, and a tenth notRunning answer calls this
    // with 0 and ends the chain. A disabled answer ends it as well, since Zotero is then running.
    QTimer::singleShot(m_probeInterval, this, [this, remaining] {
        m_client.availability(this, [this, remaining](ZoteroAvailability answer) {
            m_availability = answer;
            Q_EMIT changed();
            if (answer == ZoteroAvailability::notRunning)
                probeAfterOpening(remaining - 1);
        });
    });
}

} // namespace lumivarka
