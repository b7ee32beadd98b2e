#include "compute/PythonImports.h"

#include "platform/Unicode.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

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

} // namespace

QStringList importedPythonDistributions(const QStringList& sources)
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

} // namespace lumivarka
