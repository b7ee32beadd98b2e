/*
 * Lists an interpreter's installed packages by having that interpreter run an embedded Python
 * script and parsing the tab-separated lines it prints. The script's print statement and the
 * parser must agree on field order, so change them together.
 */
#include "codecells/PackageManagerListing.h"

#include "runtime/RuntimeToolRun.h"

#include <chrono>

namespace lumivarka {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

QString PackageManagerListing::pythonListingScript()
{
    // Names are compared in normalised form, so "Foo_Bar" and "foo-bar" are one package, and the
    // first distribution found wins. A requirement such as "numpy>=1.20" is cut to "numpy", and
    // those tied to an extra do not count. Finding a placeholder's real version imports the
    // module, with its output swallowed so that it cannot mix into the listing. The script must
    // not contain a closing parenthesis directly followed by a double quote, which would end this
    // raw string.
    return uR"(import contextlib, importlib.metadata as m, io, json, re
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
def version(d):
    # Some distributions (Debian's kiwisolver, mpmath) are packaged with
    # the placeholder 0.0.0; their modules know the real version.
    found = d.version or ""
    if found not in ("", "0.0.0"):
        return found
    tops = (d.read_text("top_level.txt") or "").split() or [d.metadata["Name"]]
    for top in tops:
        try:
            with contextlib.redirect_stdout(io.StringIO()):
                own = getattr(__import__(top), "__version__", None)
        except BaseException:
            continue
        if isinstance(own, str) and own:
            return own
    return found
for key, d in sorted(dists.items()):
    editable = ""
    try:
        info = json.loads(d.read_text("direct_url.json") or "{}")
        if info.get("dir_info", {}).get("editable"):
            editable = info.get("url", "").removeprefix("file://")
    except Exception:
        pass
    print("\t".join([d.metadata["Name"], version(d), "0" if key in required else "1", editable]))
)"_s;
}

QList<InstalledPackage> PackageManagerListing::parsePythonListing(const QString& text)
{
    QList<InstalledPackage> packages;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        // Empty fields are kept here, so a package without a version still has its flag in field
        // 2.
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

QList<InstalledPackage> PackageManagerListing::listPython(const QString& interpreter)
{
    const RuntimeToolOutput output = runRuntimeTool(interpreter, {u"-c"_s, pythonListingScript()}, std::nullopt, 60s);
    // Partial output is discarded too, so callers cannot tell a failed run from an interpreter
    // with no packages.
    if (output.timedOut || output.status != 0)
        return {};
    return parsePythonListing(output.text);
}

} // namespace lumivarka
