#pragma once

// PackageInstall — before a Python or R cell runs in a web engine, the
// packages the paper declares in that language are installed into it, once
// per list: while the list stays the one last handed to
// an install that did not fail, nothing happens. The cell shows what is
// being installed and why an install failed (cellOutputChanged(), which its
// owner hands to the editor); statusChanged() tells the package drawer each
// phase, and installed() tells the editor what went in. A failed install does
// not stop the run, except when the runtime itself could not start.
//
// One per editor. Main thread.

#include "codecells/PackageManagerMessages.h"
#include "compute/ComputeError.h"
#include "model/ComputeLanguage.h"
#include "model/PackageSpec.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lumivarka {

class CodeBlockTextAttachment;
class ComputeRuntime;

class PackageInstall final : public QObject {
    Q_OBJECT
public:
    explicit PackageInstall(QObject* parent = nullptr);

    using Done = std::function<void(std::optional<ComputeError>)>;

    // `specs`: what the language needs now; `repos`: where R takes them
    // from (see CranSnapshot.h); `external`: the language runs in an
    // environment on this computer, which is never installed into unasked. `cell`
    // may be gone by the time the install ends. `done` gets the error the
    // run must end with, if any.
    void installRequired(ComputeLanguage language, const QList<PackageSpec>& specs, const std::optional<QString>& repos,
        bool external, ComputeRuntime& runtime, const std::shared_ptr<CodeBlockTextAttachment>& cell, Done done);

    // The list last handed to an install of the language that did not fail.
    std::optional<QList<PackageSpec>> installedSpecs(ComputeLanguage language) const;
    void setInstalledSpecs(ComputeLanguage language, const QList<PackageSpec>& specs);
    void forget(ComputeLanguage language) { m_installedSpecs.remove(language); }
    void forgetAll() { m_installedSpecs.clear(); }

Q_SIGNALS:
    // A phase of an install before a run, as the drawer shows it.
    void statusChanged(const lumivarka::PackageStatusPayload& status);
    // An install before a run put `specs` into the language's environment.
    void installed(lumivarka::ComputeLanguage language, const QList<lumivarka::PackageSpec>& specs);
    // The cell's output now says what is being installed, or how it ended.
    void cellOutputChanged(const std::shared_ptr<lumivarka::CodeBlockTextAttachment>& cell);

private:
    void postStatus(ComputeLanguage language, const PackageInstallPhase& phase, const QStringList& installed);

    QMap<ComputeLanguage, QList<PackageSpec>> m_installedSpecs;
};

} // namespace lumivarka
