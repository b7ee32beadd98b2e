#include "codecells/PackageManagerListing.h"

#include "codecells/PackageManagerMessages.h"
#include "platform/Json.h"
#include "runtime/PaperRuntimeChoices.h"
#include "runtime/PythonResolver.h"
#include "runtime/RWorkerPreparation.h"
#include "runtime/RuntimeToolRun.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <chrono>

namespace lumivarka {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

PackageManagerListing::PackageManagerListing(
    QUuid paperID, RuntimeResolution resolution, NotificationCenter& center, QObject* parent)
    : QObject(parent)
    , m_paperID(paperID)
    , m_resolution(std::move(resolution))
    , m_center(center)
{
    m_requests = m_center.addObserver(notifications::paperRequestPackageStatus, [this](const Notification& n) {
        const std::optional<PackageStatusRequest> request = notifications::PackageStatusNotice::decode(n).request;
        // A request without a known language is answered for every paper.
        const bool known = request.has_value()
            && (request->languageRaw == u"python" || request->languageRaw == u"r" || request->languageRaw == u"latex");
        if (known && request->documentID.has_value() && *request->documentID != m_paperID)
            return;
        if (request.has_value() && (request->languageRaw == u"python" || request->languageRaw == u"r")) {
            answer(request->languageRaw, request->force);
            return;
        }
        if (!known) {
            answer(u"python"_s, false);
            answer(u"r"_s, false);
        }
    });
}

QString PackageManagerListing::pythonListingScript()
{
    return uR"(import importlib.metadata as m, json, re
norm = lambda s: re.sub(r"[-_.]+", "-", s).lower()
dists = {}
for d in m.distributions():
    name = d.metadata["Name"]
    if name and norm(name) not in dists:
        dists[norm(name)] = d
required = set()
for d in dists.values():
    for r in d.requires or []:
        if "extra ==" in r:
            continue
        required.add(norm(re.split(r"[ ;<>=!~\[(]", r.strip(), maxsplit=1)[0]))
for key, d in sorted(dists.items()):
    editable = ""
    try:
        info = json.loads(d.read_text("direct_url.json") or "{}")
        if info.get("dir_info", {}).get("editable"):
            editable = info.get("url", "").removeprefix("file://")
    except Exception:
        pass
    print("\t".join([d.metadata["Name"], d.version, "0" if key in required else "1", editable]))
)"_s;
}

QList<InstalledPackage> PackageManagerListing::parsePythonListing(const QString& text)
{
    QList<InstalledPackage> packages;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 3 || fields[0].trimmed().isEmpty())
            continue;
        InstalledPackage package{fields[0].trimmed(), fields[1].trimmed(), fields[2].trimmed() == u"1", std::nullopt};
        if (fields.size() >= 4 && !fields[3].trimmed().isEmpty())
            package.editableLocation = fields[3].trimmed();
        packages.append(package);
    }
    return packages;
}

void PackageManagerListing::answer(const QString& languageRaw, bool forced)
{
    if (forced)
        m_forced.insert(languageRaw);
    if (m_running.contains(languageRaw))
        return;
    m_running.insert(languageRaw);
    const QString paper = json::uuidString(m_paperID);
    std::optional<QString> python;
    if (languageRaw == u"python") {
        python = m_resolution.preferences != nullptr
            ? PaperRuntimeChoices(*m_resolution.preferences).externalEnvironmentPath(ComputeLanguage::python, paper)
            : std::nullopt;
        if (!python.has_value())
            python = PythonResolver(m_resolution).python();
    }
    QPointer<PackageManagerListing> self(this);
    const RuntimeResolution resolution = m_resolution;
    QThreadPool::globalInstance()->start([self, languageRaw, python, paper, resolution] {
        QList<InstalledPackage> packages;
        if (languageRaw == u"r") {
            packages = RWorkerPreparation(resolution).installedPackages(paper, ComputeEnvironment{});
        } else if (python.has_value()) {
            const RuntimeToolOutput output
                = runRuntimeTool(*python, {u"-c"_s, pythonListingScript()}, std::nullopt, 60s);
            if (!output.timedOut && output.status == 0)
                packages = parsePythonListing(output.text);
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, languageRaw, packages] {
                if (self == nullptr)
                    return;
                self->m_running.remove(languageRaw);
                const bool wasForced = self->m_forced.remove(languageRaw);
                const notifications::PackageStatusPayload payload{
                    self->m_paperID, languageRaw, PackageInstallPhase::done(), {}, packages};
                self->m_center.post(notifications::paperPackageStatus, payload.object());
                if (self != nullptr)
                    Q_EMIT self->listed(languageRaw, packages, wasForced);
            },
            Qt::QueuedConnection);
    });
}

} // namespace lumivarka
