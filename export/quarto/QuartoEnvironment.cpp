/*
 * Works out what a paper's code needs installed and writes it as text files keyed by name.
 * environmentFiles drives the work: a stored lock is preferred for each language, and
 * packageRequirements is the fallback when there is none to use. That fallback starts from the
 * declared requirements, adds packages found by scanning the cell bodies, and drops entries that
 * fail a character check. The functions share no changing state; the static tables are built once
 * and then only read.
 */
#include "export/quarto/QuartoEnvironment.h"

#include "compute/PythonImports.h"
#include "model/PackageSpec.h"
#include "platform/Unicode.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::QuartoSource {

namespace {

bool isASCIIAlphanumeric(QChar c)
{
    // The cutoff is needed because isLetterOrNumber alone also accepts letters such as é.
    return c.unicode() < 128 && c.isLetterOrNumber();
}

// R's base and recommended packages: they come with every R installation.
const QSet<QString>& rBuiltinPackages()
{
    static const QSet<QString> names{u"base"_s, u"compiler"_s, u"datasets"_s, u"grDevices"_s, u"graphics"_s, u"grid"_s,
        u"methods"_s, u"parallel"_s, u"splines"_s, u"stats"_s, u"stats4"_s, u"tcltk"_s, u"tools"_s, u"utils"_s,
        u"KernSmooth"_s, u"MASS"_s, u"Matrix"_s, u"boot"_s, u"class"_s, u"cluster"_s, u"codetools"_s, u"foreign"_s,
        u"lattice"_s, u"mgcv"_s, u"nlme"_s, u"nnet"_s, u"rpart"_s, u"spatial"_s, u"survival"_s};
    return names;
}

// Returns each name once, in order of first use. The optional quote in the pattern makes
// library("dplyr") and library(dplyr) both give dplyr, while library(stats) is left out as built
// in. A use written dplyr::filter is not searched for.
QStringList detectedRPackages(const QStringList& bodies)
{
    static const QRegularExpression pattern(u"(?:\\b(?:library|require)\\s*\\(\\s*[\"']?([A-Za-z][A-Za-z0-9._]*))"_s);
    QStringList names;
    for (const QString& body : bodies) {
        for (auto it = pattern.globalMatch(body); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (!rBuiltinPackages().contains(name) && !names.contains(name))
                names.append(name);
        }
    }
    return names;
}

// Requirements are later joined one per line, so a line break inside one would start another
// entry. The character list shuts that out, along with brackets, semicolons, slashes and quotes:
// "pandas>=2.0,<3" uses only listed characters, "pandas[excel]" does not and is dropped.
bool isSafeRequirement(const QString& candidate)
{
    const auto spec = packageSpecFromRequirement(candidate);
    if (!spec || spec->name.isEmpty())
        return false;
    if (!PackageSpec::isValidName(spec->name))
        return false;
    static const QString allowed = u"._-=<>~!,* "_s;
    return std::all_of(
        candidate.begin(), candidate.end(), [](QChar c) { return isASCIIAlphanumeric(c) || allowed.contains(c); });
}

} // namespace

QStringList packageRequirements(
    ComputeLanguage language, const QStringList& python, const QStringList& r, const QList<CodeCell>& cells)
{
    if (language == ComputeLanguage::latex)
        return {};
    const QStringList declared = language == ComputeLanguage::python ? python : r;
    // Names are compared in lower case, so with "NumPy>=1.26" declared, an imported numpy is not
    // listed again. A declared text that does not parse blocks nothing: the detected name is still
    // added.
    QSet<QString> declaredNames;
    for (const QString& text : declared)
        if (const auto spec = packageSpecFromRequirement(text))
            declaredNames.insert(spec->name.toLower());
    QStringList bodies;
    for (const CodeCell& cell : cells)
        if (cell.opening.language == language)
            bodies.append(cell.body);
    const QStringList detected
        = language == ComputeLanguage::python ? importedPythonDistributions(bodies) : detectedRPackages(bodies);

    QStringList candidates = declared;
    for (const QString& name : detected)
        if (!declaredNames.contains(name.toLower()))
            candidates.append(name);
    QStringList kept;
    for (const QString& candidate : candidates)
        if (isSafeRequirement(candidate))
            kept.append(candidate);
    return kept;
}

QString rStringLiteral(QStringView text)
{
    QString result = u"\""_s;
    // A line feed becomes the four characters \x0A, and the continue keeps the raw character out.
    // A quote or backslash gets a backslash in front and is then copied.
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            result += u'\\';
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            result += QString::asprintf("\\x%02X", unsigned(c.unicode()));
            continue;
        }
        result += c;
    }
    return result + u'"';
}

QMap<QString, QString> environmentFiles(const ComputeEnvironment& environment, const QStringList& python,
    const QStringList& r, const QList<CodeCell>& cells)
{
    QMap<QString, QString> files;
    std::optional<QString> requirements;
    if (environment.pythonLock)
        requirements = ComputeEnvironment::normalizedLock(*environment.pythonLock);
    // The fallback depends on whether there is a value, not on its length: a lock that normalizes
    // to an empty text still counts, and then no requirements.txt is written.
    if (!requirements)
        requirements = packageRequirements(ComputeLanguage::python, python, r, cells).join(u'\n');
    if (!requirements->isEmpty())
        files.insert(u"requirements.txt"_s, *requirements + u'\n');

    if (environment.pythonVersion)
        files.insert(u".python-version"_s, *environment.pythonVersion + u'\n');

    // A received paper carries its lock and package lists: every name and
    // version goes into install.R as a string literal, never as code.
    const auto locked = environment.rLock ? ComputeEnvironment::lockEntries(*environment.rLock)
                                          : QList<std::pair<QString, QString>>{};
    // An absent R lock and a lock without entries look the same here, so both fall through to the
    // package list.
    if (!locked.isEmpty()) {
        QStringList lines{u"# The R packages this paper last ran with, at their exact versions."_s,
            u"if (!requireNamespace(\"remotes\", quietly = TRUE)) install.packages(\"remotes\")"_s};
        for (const auto& [name, version] : locked)
            lines.append(
                u"remotes::install_version("_s + rStringLiteral(name) + u", "_s + rStringLiteral(version) + u")"_s);
        files.insert(u"install.R"_s, lines.join(u'\n') + u'\n');
    } else if (const QStringList packages = packageRequirements(ComputeLanguage::r, python, r, cells);
               !packages.isEmpty()) {
        QStringList literals;
        for (const QString& package : packages)
            literals.append(rStringLiteral(package));
        files.insert(u"install.R"_s,
            u"# The R packages this paper uses.\ninstall.packages(c("_s + literals.join(u", "_s) + u"))\n"_s);
    }
    return files;
}

} // namespace lumivarka::QuartoSource
