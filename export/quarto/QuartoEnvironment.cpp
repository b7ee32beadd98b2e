#include "export/quarto/QuartoEnvironment.h"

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
    return c.unicode() < 128 && c.isLetterOrNumber();
}

bool containsNonPackageNameCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(),
        [](QChar c) { return !isASCIIAlphanumeric(c) && c != u'.' && c != u'_' && c != u'-'; });
}

bool isPackageName(QStringView text)
{
    return !text.isEmpty() && isASCIIAlphanumeric(text.front()) && isASCIIAlphanumeric(text.back())
        && !containsNonPackageNameCharacter(text);
}

bool containsNonVersionCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return !isASCIIAlphanumeric(c) && c != u'.' && c != u'+' && c != u'!' && c != u'_' && c != u'-';
    });
}

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

std::optional<QString> normalizedLock(QStringView lock)
{
    const auto entries = lockEntries(lock);
    if (entries.isEmpty())
        return std::nullopt;
    QStringList lines;
    for (const auto& [name, version] : entries)
        lines.append(name + u"=="_s + version);
    return lines.join(u'\n');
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

const QSet<QString>& pythonStandardModules()
{
    static const QSet<QString> names{u"__future__"_s, u"abc"_s, u"argparse"_s, u"array"_s, u"ast"_s, u"asyncio"_s,
        u"base64"_s, u"bisect"_s, u"calendar"_s, u"collections"_s, u"concurrent"_s, u"contextlib"_s, u"copy"_s,
        u"csv"_s, u"ctypes"_s, u"dataclasses"_s, u"datetime"_s, u"decimal"_s, u"difflib"_s, u"email"_s, u"enum"_s,
        u"fractions"_s, u"functools"_s, u"gc"_s, u"glob"_s, u"gzip"_s, u"hashlib"_s, u"heapq"_s, u"html"_s, u"http"_s,
        u"importlib"_s, u"inspect"_s, u"io"_s, u"itertools"_s, u"json"_s, u"logging"_s, u"math"_s, u"multiprocessing"_s,
        u"operator"_s, u"os"_s, u"pathlib"_s, u"pickle"_s, u"platform"_s, u"pprint"_s, u"random"_s, u"re"_s,
        u"shutil"_s, u"signal"_s, u"socket"_s, u"sqlite3"_s, u"statistics"_s, u"string"_s, u"struct"_s, u"subprocess"_s,
        u"sys"_s, u"tempfile"_s, u"textwrap"_s, u"threading"_s, u"time"_s, u"timeit"_s, u"typing"_s, u"unicodedata"_s,
        u"unittest"_s, u"urllib"_s, u"uuid"_s, u"warnings"_s, u"weakref"_s, u"xml"_s, u"zipfile"_s, u"zlib"_s};
    return names;
}

// Modules whose distribution is published under another name.
const QMap<QString, QString>& distributionNames()
{
    static const QMap<QString, QString> names{{u"PIL"_s, u"Pillow"_s}, {u"bs4"_s, u"beautifulsoup4"_s},
        {u"cv2"_s, u"opencv-python"_s}, {u"sklearn"_s, u"scikit-learn"_s}, {u"skimage"_s, u"scikit-image"_s},
        {u"yaml"_s, u"PyYAML"_s}, {u"dateutil"_s, u"python-dateutil"_s}};
    return names;
}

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

bool isSafeRequirement(const QString& candidate)
{
    const auto spec = packageSpecFromRequirement(candidate);
    if (!spec || spec->name.isEmpty())
        return false;
    if (!isPackageName(spec->name))
        return false;
    static const QString allowed = u"._-=<>~!,* "_s;
    return std::all_of(
        candidate.begin(), candidate.end(), [](QChar c) { return isASCIIAlphanumeric(c) || allowed.contains(c); });
}

} // namespace

QList<std::pair<QString, QString>> lockEntries(QStringView lock)
{
    QList<std::pair<QString, QString>> entries;
    for (QStringView piece : lock.split(u'\n', Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        qsizetype end = piece.size();
        while (start < end && isHorizontalSpace(piece[start]))
            ++start;
        while (end > start && isHorizontalSpace(piece[end - 1]))
            --end;
        const QStringView line = piece.sliced(start, end - start);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto parts = line.split(u"=="_s);
        if (parts.size() != 2)
            continue;
        const QStringView name = parts[0];
        const QStringView version = parts[1];
        if (!isPackageName(name) || version.isEmpty() || !isASCIIAlphanumeric(version.front())
            || containsNonVersionCharacter(version))
            continue;
        entries.append({name.toString(), version.toString()});
    }
    return entries;
}

QStringList importedDistributions(const QStringList& sources)
{
    static const QRegularExpression fromPattern(u"(?m)^\\s*from\\s+([A-Za-z_][A-Za-z0-9_.]*)\\s+import\\b"_s);
    static const QRegularExpression importPattern(u"(?m)^\\s*import\\s+([^#\\n]+)"_s);
    QStringList result;
    for (const QString& source : sources) {
        QList<std::pair<qsizetype, QString>> candidates;
        for (auto it = fromPattern.globalMatch(source); it.hasNext();) {
            const auto match = it.next();
            candidates.append({match.capturedStart(0), match.captured(1)});
        }
        for (auto it = importPattern.globalMatch(source); it.hasNext();) {
            const auto match = it.next();
            for (const QString& piece : match.captured(1).split(u',', Qt::SkipEmptyParts)) {
                const QString word = unicode::trimmingWhitespaceAndNewlines(piece).section(u' ', 0, 0);
                candidates.append({match.capturedStart(0), word});
            }
        }
        std::stable_sort(
            candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& candidate : candidates) {
            QString module;
            for (const QString& piece : candidate.second.split(u'.'))
                if (!piece.isEmpty()) {
                    module = piece;
                    break;
                }
            if (module.isEmpty() || pythonStandardModules().contains(module))
                continue;
            const QString distribution = distributionNames().value(module, module);
            if (!result.contains(distribution))
                result.append(distribution);
        }
    }
    return result;
}

QStringList packageRequirements(
    ComputeLanguage language, const QStringList& python, const QStringList& r, const QList<CodeCell>& cells)
{
    if (language == ComputeLanguage::latex)
        return {};
    const QStringList declared = language == ComputeLanguage::python ? python : r;
    QSet<QString> declaredNames;
    for (const QString& text : declared)
        if (const auto spec = packageSpecFromRequirement(text))
            declaredNames.insert(spec->name.toLower());
    QStringList bodies;
    for (const CodeCell& cell : cells)
        if (cell.opening.language == language)
            bodies.append(cell.body);
    const QStringList detected
        = language == ComputeLanguage::python ? importedDistributions(bodies) : detectedRPackages(bodies);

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
        requirements = normalizedLock(*environment.pythonLock);
    if (!requirements)
        requirements = packageRequirements(ComputeLanguage::python, python, r, cells).join(u'\n');
    if (!requirements->isEmpty())
        files.insert(u"requirements.txt"_s, *requirements + u'\n');

    if (environment.pythonVersion)
        files.insert(u".python-version"_s, *environment.pythonVersion + u'\n');

    // A received paper carries its lock and package lists: every name and
    // version goes into install.R as a string literal, never as code.
    const auto locked = environment.rLock ? lockEntries(*environment.rLock) : QList<std::pair<QString, QString>>{};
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
