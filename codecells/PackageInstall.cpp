/*
 * Puts a language's packages into its runtime before a cell runs and remembers, per language, the
 * list last handed over. installRequired() either finds nothing to do and calls done at once, or
 * records the list, tells the cell and the status listeners, and starts the runtime's install. The
 * outcome handler then keeps or drops the record, reports, and calls done last, so that the caller
 * goes on with the cell's text already settled.
 */
#include "codecells/PackageInstall.h"

#include "compute/ComputeRuntime.h"
#include "platform/NotificationCenter.h"
#include "richtext/CodeBlockTextAttachment.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

QStringList namesOf(const QList<PackageSpec>& specs)
{
    QStringList names;
    for (const PackageSpec& spec : specs)
        names.append(spec.name);
    return names;
}

} // namespace

PackageInstall::PackageInstall(QObject* parent)
    : QObject(parent)
{
}

std::optional<QList<PackageSpec>> PackageInstall::installedSpecs(ComputeLanguage language) const
{
    // An absent entry and an empty list are different answers: the first means that no list is
    // recorded for the language.
    if (!m_installedSpecs.contains(language))
        return std::nullopt;
    return m_installedSpecs.value(language);
}

void PackageInstall::setInstalledSpecs(ComputeLanguage language, const QList<PackageSpec>& specs)
{
    m_installedSpecs.insert(language, specs);
}

void PackageInstall::postStatus(
    ComputeLanguage language, const PackageInstallPhase& phase, const QStringList& installed)
{
    Q_EMIT statusChanged(PackageStatusPayload{rawValue(language), phase, installed, std::nullopt});
}

void PackageInstall::installRequired(ComputeLanguage language, const QList<PackageSpec>& specs,
    const std::optional<QString>& repos, bool external, ComputeRuntime& runtime,
    const std::shared_ptr<CodeBlockTextAttachment>& cell, Done done)
{
    // Lists are compared whole and in order, so a changed version, an added package or another
    // order leads to a new install.
    if (external || specs.isEmpty()
        || (m_installedSpecs.contains(language) && m_installedSpecs.value(language) == specs)) {
        done(std::nullopt);
        return;
    }
    // Set before the install, so that a second run while it goes on does
    // not install the same list again.
    m_installedSpecs.insert(language, specs);
    const QStringList names = namesOf(specs);
    const QString shown = names.join(u", "_s);
    if (cell != nullptr) {
        cell->outputText = u"Installing "_s + shown + u"…"_s;
        Q_EMIT cellOutputChanged(cell);
    }
    postStatus(language, PackageInstallPhase::installing(), {});
    QPointer<PackageInstall> self(this);
    // The handler holds the cell weakly, so a long install does not keep a deleted cell alive;
    // each use of the cell below is guarded for that.
    std::weak_ptr<CodeBlockTextAttachment> weakCell = cell;
    runtime.install(specs, language, repos,
        [self, language, specs, names, shown, weakCell, done](std::expected<void, ComputeError> outcome) {
            const std::shared_ptr<CodeBlockTextAttachment> target = weakCell.lock();
            // The caller's run still waits for done when this object has gone, so it is called
            // here too, without touching any member.
            if (!self) {
                done(std::nullopt);
                return;
            }
            if (outcome.has_value()) {
                // The "Installing…" text goes before the signal is sent, so a view that reads the
                // cell on cellOutputChanged() finds it empty for the run's own output.
                if (target != nullptr)
                    target->outputText.clear();
                self->postStatus(language, PackageInstallPhase::done(), names);
                if (target != nullptr)
                    Q_EMIT self->cellOutputChanged(target);
                Q_EMIT self->installed(language, specs);
                done(std::nullopt);
                return;
            }
            // Dropping the record lets the next run try the same list again, after a cancelled
            // install as well as a failed one.
            self->m_installedSpecs.remove(language);
            const ComputeError& error = outcome.error();
            if (error.kind == ComputeError::Kind::cancelled) {
                if (target != nullptr)
                    Q_EMIT self->cellOutputChanged(target);
                done(std::nullopt);
                return;
            }
            const QString message = error.message();
            if (target != nullptr)
                target->outputText = u"⚠︎ Couldn't install "_s + shown + u": "_s + message + u'\n';
            self->postStatus(language, PackageInstallPhase::failed(message), {});
            if (target != nullptr)
                Q_EMIT self->cellOutputChanged(target);
            // Other errors end here as text in the cell and a failed status; the run then goes on
            // and shows by itself whether the package was needed.
            if (error.kind == ComputeError::Kind::engineLoadFailed)
                done(error);
            else
                done(std::nullopt);
        });
}

} // namespace lumivarka
