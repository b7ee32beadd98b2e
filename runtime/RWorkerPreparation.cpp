/*
 * Prepares a paper's R library folder and builds the command that starts its worker, and lists the
 * packages in that library. Preparing first settles the worker script and Rscript, then, under a
 * per-paper lock, makes the folder fit that interpreter before describing the launch. An external
 * library chosen for the paper replaces only the package library; its data and source folders stay
 * in the paper's own folder. Listing uses the same choice of library but runs a short R script and
 * parses its tab-separated output.
 */
#include "runtime/RWorkerPreparation.h"

#include "runtime/PaperRuntimeChoices.h"
#include "runtime/RResolver.h"
#include "runtime/RuntimeInstalledPackages.h"
#include "runtime/RuntimeToolRun.h"
#include "runtime/StoredEnvironment.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace lumivarka {

QString RWorkerPreparation::libraryFolder(const QString& documentID) const
{
    return m_resolution.rLibsFolder() + u'/' + documentID;
}

std::expected<RuntimeWorkerLaunch, ComputeError> RWorkerPreparation::prepare(
    const QString& documentID, const ComputeEnvironment& environment) const
{
    const RResolver resolver(m_resolution);
    const auto worker = resolver.workerScript();
    if (!worker)
        return std::unexpected(ComputeError::unsupported(u"The native R runtime isn't available."_s));
    // Resolved before anything on disk changes, so a pin that isn't installed leaves the paper's
    // library untouched.
    const auto rscript = resolver.rscript(environment.rVersion);
    if (!rscript)
        return std::unexpected(rscript.error());
    const QString library = libraryFolder(documentID);
    std::optional<QString> external;
    if (m_resolution.preferences)
        external = PaperRuntimeChoices(*m_resolution.preferences).externalRLibrary(documentID);

    // Held until the function returns, so two preparations of one paper can't clear and fill the
    // folder at once. Other papers use other lock files.
    const RuntimePreparationLock lock(m_resolution.rLibsFolder() + u"/.lumivarka-prepare-"_s + documentID + u".lock"_s);
    // An external library is never cleared or given a marker, since it belongs to the user.
    if (!external) {
        const QString marker = library + u"/.lumivarka-interpreter.json"_s;
        const auto current = RuntimeInterpreterFingerprint::of(*rscript, environment.rVersion);
        // Packages built for one R may not load in another, so a change of Rscript or pin empties
        // the library.
        if (QFileInfo::exists(library) && RuntimeInterpreterFingerprint::read(marker) != current) {
            const auto entries
                = QDir(library).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QFileInfo& entry : entries) {
                // The paper's own data and sources don't depend on the interpreter and survive the
                // clearing.
                if (entry.fileName() == u"data" || entry.fileName() == u"src")
                    continue;
                // isDir follows links, so a link to a folder is removed as a link; removing it
                // recursively would delete the contents of its target.
                const bool removed = entry.isDir() && !entry.isSymLink()
                    ? QDir(entry.absoluteFilePath()).removeRecursively()
                    : QFile::remove(entry.absoluteFilePath());
                if (!removed)
                    return std::unexpected(
                        ComputeError::transport(u"“%1” couldn't be removed."_s.arg(entry.absoluteFilePath())));
            }
        }
        QDir().mkpath(library);
        // Written only after the clearing succeeded. If removal stops halfway, no marker vouches
        // for the new interpreter, and the next preparation clears again.
        if (!current.write(marker))
            return std::unexpected(ComputeError::transport(u"The library's fingerprint couldn't be written."_s));
    }
    // Needed with an external library too, where this also creates the paper's folder itself.
    QDir().mkpath(library + u"/data"_s);
    QDir().mkpath(library + u"/src"_s);
    StoredEnvironment::recordUse(library);

    QProcessEnvironment variables = filteredWorkerEnvironment(m_resolution.environment);
    // Set after the filtering, so these values replace any inherited ones.
    variables.insert(u"R_LIBS_USER"_s, external.value_or(library));
    variables.insert(u"LUMIVARKA_DATA_ROOT"_s, library + u"/data"_s);
    variables.insert(u"LUMIVARKA_SRC_ROOT"_s, library + u"/src"_s);
    // With --vanilla R skips the site and user startup files and Renviron, so they can't change
    // the library path set above.
    return RuntimeWorkerLaunch{*rscript, {u"--vanilla"_s, *worker}, variables, std::nullopt, std::nullopt};
}

// Expects name, version and a "1" or "0" per line: "ggplot2\t3.5.1\t1" gives a package with its
// flag set.
QList<InstalledPackage> RWorkerPreparation::parseListing(const QString& text)
{
    QList<InstalledPackage> packages;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        // Lines of any other shape, such as messages R prints, are dropped. Empty fields aren't
        // skipped in the split, so a missing version doesn't shift the flag.
        if (fields.size() != 3 || fields.at(0).isEmpty())
            continue;
        packages << InstalledPackage{fields.at(0), fields.at(1), fields.at(2) == u"1", std::nullopt};
    }
    sortInstalledPackages(packages);
    return packages;
}

QList<InstalledPackage> RWorkerPreparation::installedPackages(
    const QString& documentID, const ComputeEnvironment& environment) const
{
    std::optional<QString> library;
    if (m_resolution.preferences)
        library = PaperRuntimeChoices(*m_resolution.preferences).externalRLibrary(documentID);
    if (!library)
        library = libraryFolder(documentID);
    const RResolver resolver(m_resolution);
    auto rscript = resolver.rscript(environment.rVersion);
    // If the pinned R isn't installed, the default one does the listing; prepare would refuse
    // here.
    std::optional<QString> program = rscript ? std::optional(*rscript) : resolver.rscript();
    if (!program || !QFileInfo(*library).isDir())
        return {};
    QProcessEnvironment variables = m_resolution.environment;
    variables.insert(u"R_LIBS_USER"_s, *library);
    // Leaves out base and recommended packages, then marks with "1" those that no other listed
    // package depends on, imports or links to. If ggplot2 imports scales, scales prints "0" and
    // ggplot2 "1". The drop = FALSE keeps a single remaining row a matrix, so rownames still
    // works.
    const QString script = QStringList{
        uR"(ip <- installed.packages(lib.loc = Sys.getenv("R_LIBS_USER")))"_s,
        uR"(user <- ip[is.na(ip[,"Priority"]) | !(ip[,"Priority"] %in% c("base","recommended")), , drop = FALSE])"_s,
        uR"(deps <- unlist(lapply(rownames(user), function(p) {)"_s,
        uR"(  tools::package_dependencies(p, db = ip, which = c("Depends","Imports","LinkingTo"))[[1]] })))"_s,
        uR"(for (p in rownames(user)) {)"_s,
        uR"(  top <- if (p %in% deps) "0" else "1")"_s,
        uR"(  cat(p, as.character(user[p, "Version"]), top, sep = "\t"); cat("\n"))"_s,
        u"}"_s,
    }.join(u'\n');
    const auto output = runRuntimeTool(*program, {u"--vanilla"_s, u"-e"_s, script}, variables, 60s);
    // A failed or timed-out run gives the same empty list as a library without packages, so
    // callers can't tell them apart.
    if (output.timedOut || output.status != 0)
        return {};
    return parseListing(output.text);
}

} // namespace lumivarka
