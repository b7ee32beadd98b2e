/*
 * Works out the list of packages to have in place for one language by adding to the manifest's
 * requirements what the cells' sources are seen to use. Python imports are mapped to package names
 * and cleared of the paper's own modules; R sources are searched for load calls and cleared of the
 * packages R brings along. Both give plain names in order of appearance, and
 * requiredPackageSpecs() appends those not yet in the list.
 */
#include "codecells/PackageDetection.h"

#include "codecells/DataFileSignature.h"
#include "compute/PythonImports.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// R's base packages and the recommended ones every R installation carries.
const QSet<QString>& rBundledPackages()
{
    static const QSet<QString> names{u"base"_s, u"compiler"_s, u"datasets"_s, u"graphics"_s, u"grDevices"_s, u"grid"_s,
        u"methods"_s, u"parallel"_s, u"splines"_s, u"stats"_s, u"stats4"_s, u"tcltk"_s, u"tools"_s, u"utils"_s,
        u"boot"_s, u"class"_s, u"cluster"_s, u"codetools"_s, u"foreign"_s, u"KernSmooth"_s, u"lattice"_s, u"MASS"_s,
        u"Matrix"_s, u"mgcv"_s, u"nlme"_s, u"nnet"_s, u"rpart"_s, u"spatial"_s, u"survival"_s};
    return names;
}

// The module names of the paper's own script files of `language`.
QStringList localModules(
    const QList<DataSourceRef>& dataSources, const QList<DataSourceRef>& scriptSources, ComputeLanguage language)
{
    QStringList modules;
    for (const QList<DataSourceRef>* list : {&dataSources, &scriptSources}) {
        for (const DataSourceRef& source : *list) {
            // A script counts as a module only when its project path lies under "/src/". Its name
            // loses the last extension, so "helpers.py" gives "helpers".
            if (dataSourceLanguage(source) == language && source.projectPath().startsWith(u"/src/"_s))
                modules.append(QFileInfo(source.name).completeBaseName());
        }
    }
    return modules;
}

QStringList importedPythonPackages(const QStringList& sources, const QStringList& modules)
{
    // A local module is excluded under the name its import would be reported
    // as, so that a script that shadows a mapped module is excluded too.
    QSet<QString> excluded;
    for (const QString& module : modules) {
        excluded.insert(normalizedPythonPackageName(module));
        // Passing a one-line import through the same function as the cells' sources yields the
        // very name a cell's import of this module would get.
        for (const QString& reported : importedPythonDistributions({u"import "_s + module}))
            excluded.insert(normalizedPythonPackageName(reported));
    }
    QStringList packages;
    for (const QString& name : importedPythonDistributions(sources)) {
        if (!excluded.contains(normalizedPythonPackageName(name)))
            packages.append(name);
    }
    return packages;
}

} // namespace

QStringList loadedRPackages(const QStringList& sources)
{
    // The name may stand bare or after a quote, so library(ggplot2) and library("ggplot2") both
    // capture ggplot2. The bracket must follow the word, apart from spaces, so requireNamespace(
    // does not match, and the word boundary keeps out mylibrary(.
    static const QRegularExpression call(uR"((?:\b(?:library|require)\s*\(\s*["']?([A-Za-z][A-Za-z0-9._]*)))"_s);
    QStringList names;
    for (const QString& source : sources) {
        QRegularExpressionMatchIterator matches = call.globalMatch(source);
        while (matches.hasNext()) {
            const QString name = matches.next().captured(1);
            if (!rBundledPackages().contains(name) && !names.contains(name))
                names.append(name);
        }
    }
    return names;
}

QList<PackageSpec> requiredPackageSpecs(const PackageManifest& manifest, const QList<DataSourceRef>& dataSources,
    const QList<DataSourceRef>& scriptSources, const QStringList& cellSources, ComputeLanguage language)
{
    // Declared requirements go in first and are not altered, so a version given in the manifest
    // wins over the bare name found in a cell. LaTeX matches neither branch below and gets the
    // manifest's answer alone.
    QList<PackageSpec> specs = manifest.requirements(language);
    QStringList detected;
    if (language == ComputeLanguage::python)
        detected = importedPythonPackages(cellSources, localModules(dataSources, scriptSources, language));
    else if (language == ComputeLanguage::r)
        detected = loadedRPackages(cellSources);
    for (const QString& name : detected) {
        // The search covers the growing list, so a detected name that equals one appended a moment
        // ago is skipped as well.
        const bool declared = std::ranges::any_of(
            specs, [&](const PackageSpec& spec) { return samePackageName(spec.name, name, language); });
        if (declared)
            continue;
        if (std::optional<PackageSpec> spec = packageSpecFromRequirement(name))
            specs.append(*spec);
    }
    return specs;
}

} // namespace lumivarka
