/*
 * Finds import statements in Python source by pattern, without parsing, and turns them into a
 * duplicate-free list of distribution names. Each source is scanned twice, once for "from" lines
 * and once for "import" lines, and the hits are sorted back into source order. A hit is cut to its
 * top-level module, dropped if that is a standard or excluded one, and then mapped to its
 * distribution name. The two lookup tables are built on first use and shared by later calls.
 */
#include "compute/PythonImports.h"

#include "platform/Unicode.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The modules of Python's standard library, and "__future__", which names no
// distribution either.
const QSet<QString>& pythonStandardModules()
{
    // Holds top-level names only, as the lookup is made after a dotted name is cut: "os.path" is
    // found as "os". Modules that newer Pythons dropped, such as asyncore and distutils, are in it
    // too, so older code that imports them adds no distribution.
    static const QSet<QString> names{u"__future__"_s, u"abc"_s, u"aifc"_s, u"annotationlib"_s, u"antigravity"_s,
        u"argparse"_s, u"array"_s, u"ast"_s, u"asynchat"_s, u"asyncio"_s, u"asyncore"_s, u"atexit"_s, u"audioop"_s,
        u"base64"_s, u"bdb"_s, u"binascii"_s, u"bisect"_s, u"builtins"_s, u"bz2"_s, u"cProfile"_s, u"calendar"_s,
        u"cgi"_s, u"cgitb"_s, u"chunk"_s, u"cmath"_s, u"cmd"_s, u"code"_s, u"codecs"_s, u"codeop"_s, u"collections"_s,
        u"colorsys"_s, u"compileall"_s, u"compression"_s, u"concurrent"_s, u"configparser"_s, u"contextlib"_s,
        u"contextvars"_s, u"copy"_s, u"copyreg"_s, u"crypt"_s, u"csv"_s, u"ctypes"_s, u"curses"_s, u"dataclasses"_s,
        u"datetime"_s, u"dbm"_s, u"decimal"_s, u"difflib"_s, u"dis"_s, u"distutils"_s, u"doctest"_s, u"email"_s,
        u"encodings"_s, u"ensurepip"_s, u"enum"_s, u"errno"_s, u"faulthandler"_s, u"fcntl"_s, u"filecmp"_s,
        u"fileinput"_s, u"fnmatch"_s, u"fractions"_s, u"ftplib"_s, u"functools"_s, u"gc"_s, u"genericpath"_s,
        u"getopt"_s, u"getpass"_s, u"gettext"_s, u"glob"_s, u"graphlib"_s, u"grp"_s, u"gzip"_s, u"hashlib"_s,
        u"heapq"_s, u"hmac"_s, u"html"_s, u"http"_s, u"idlelib"_s, u"imaplib"_s, u"imghdr"_s, u"imp"_s, u"importlib"_s,
        u"inspect"_s, u"io"_s, u"ipaddress"_s, u"itertools"_s, u"json"_s, u"keyword"_s, u"lib2to3"_s, u"linecache"_s,
        u"locale"_s, u"logging"_s, u"lzma"_s, u"mailbox"_s, u"mailcap"_s, u"marshal"_s, u"math"_s, u"mimetypes"_s,
        u"mmap"_s, u"modulefinder"_s, u"msilib"_s, u"msvcrt"_s, u"multiprocessing"_s, u"netrc"_s, u"nis"_s,
        u"nntplib"_s, u"nt"_s, u"ntpath"_s, u"nturl2path"_s, u"numbers"_s, u"opcode"_s, u"operator"_s, u"optparse"_s,
        u"os"_s, u"ossaudiodev"_s, u"pathlib"_s, u"pdb"_s, u"pickle"_s, u"pickletools"_s, u"pipes"_s, u"pkgutil"_s,
        u"platform"_s, u"plistlib"_s, u"poplib"_s, u"posix"_s, u"posixpath"_s, u"pprint"_s, u"profile"_s, u"pstats"_s,
        u"pty"_s, u"pwd"_s, u"py_compile"_s, u"pyclbr"_s, u"pydoc"_s, u"pydoc_data"_s, u"pyexpat"_s, u"queue"_s,
        u"quopri"_s, u"random"_s, u"re"_s, u"readline"_s, u"reprlib"_s, u"resource"_s, u"rlcompleter"_s, u"runpy"_s,
        u"sched"_s, u"secrets"_s, u"select"_s, u"selectors"_s, u"shelve"_s, u"shlex"_s, u"shutil"_s, u"signal"_s,
        u"site"_s, u"smtpd"_s, u"smtplib"_s, u"sndhdr"_s, u"socket"_s, u"socketserver"_s, u"spwd"_s, u"sqlite3"_s,
        u"sre_compile"_s, u"sre_constants"_s, u"sre_parse"_s, u"ssl"_s, u"stat"_s, u"statistics"_s, u"string"_s,
        u"stringprep"_s, u"struct"_s, u"subprocess"_s, u"sunau"_s, u"symtable"_s, u"sys"_s, u"sysconfig"_s, u"syslog"_s,
        u"tabnanny"_s, u"tarfile"_s, u"telnetlib"_s, u"tempfile"_s, u"termios"_s, u"textwrap"_s, u"this"_s,
        u"threading"_s, u"time"_s, u"timeit"_s, u"tkinter"_s, u"token"_s, u"tokenize"_s, u"tomllib"_s, u"trace"_s,
        u"traceback"_s, u"tracemalloc"_s, u"tty"_s, u"turtle"_s, u"turtledemo"_s, u"types"_s, u"typing"_s,
        u"unicodedata"_s, u"unittest"_s, u"urllib"_s, u"uu"_s, u"uuid"_s, u"venv"_s, u"warnings"_s, u"wave"_s,
        u"weakref"_s, u"webbrowser"_s, u"winreg"_s, u"winsound"_s, u"wsgiref"_s, u"xdrlib"_s, u"xml"_s, u"xmlrpc"_s,
        u"zipapp"_s, u"zipfile"_s, u"zipimport"_s, u"zlib"_s, u"zoneinfo"_s};
    return names;
}

// Modules whose distribution is published under another name.
const QHash<QString, QString>& distributionNames()
{
    // Keyed by the module's exact spelling, case included; a module without an entry is taken to
    // be published under its own name.
    static const QHash<QString, QString> names{{u"sklearn"_s, u"scikit-learn"_s}, {u"skimage"_s, u"scikit-image"_s},
        {u"cv2"_s, u"opencv-python"_s}, {u"PIL"_s, u"pillow"_s}, {u"bs4"_s, u"beautifulsoup4"_s},
        {u"yaml"_s, u"pyyaml"_s}, {u"dateutil"_s, u"python-dateutil"_s}, {u"dotenv"_s, u"python-dotenv"_s}};
    return names;
}

// The first word of one imported name: "numpy" of " numpy as np".
QString firstWord(const QString& piece)
{
    const QString trimmed = unicode::trimmingWhitespaceAndNewlines(piece);
    // Only a space or tab ends the word, so a dotted name stays whole here. A blank piece gives an
    // empty word, which the caller drops.
    const auto end = std::ranges::find_if(trimmed, [](QChar c) { return c == u' ' || c == u'\t'; });
    return trimmed.first(end - trimmed.begin());
}

} // namespace

QStringList importedPythonDistributions(const QStringList& sources, const QSet<QString>& excluding)
{
    // Leading blanks are allowed, so imports inside functions and try blocks count. The name must
    // start with a letter or underscore, which leaves out relative imports such as "from .utils
    // import x".
    static const QRegularExpression fromPattern(u"(?m)^\\s*from\\s+([A-Za-z_][A-Za-z0-9_.]*)\\s+import\\b"_s);
    // Takes the rest of the line up to a comment: "import numpy, scipy # fft" gives "numpy,
    // scipy", later split at the comma.
    static const QRegularExpression importPattern(u"(?m)^\\s*import\\s+([^#\\n]+)"_s);
    QStringList result;
    // Lives across all sources, so a distribution imported by several of them is listed once.
    QSet<QString> returned;
    for (const QString& source : sources) {
        QList<std::pair<qsizetype, QString>> candidates;
        for (auto it = fromPattern.globalMatch(source); it.hasNext();) {
            const auto match = it.next();
            candidates.append({match.capturedStart(0), match.captured(1)});
        }
        for (auto it = importPattern.globalMatch(source); it.hasNext();) {
            const auto match = it.next();
            for (const QString& piece : match.captured(1).split(u',', Qt::SkipEmptyParts))
                candidates.append({match.capturedStart(0), firstWord(piece)});
        }
        // The "from" hits were all added first, so the offsets restore the order. For "import b,
        // a" followed by "from c import d" the list is c at 12, b at 0, a at 0, and becomes b, a,
        // c; the sort has to be stable because b and a share an offset.
        std::ranges::stable_sort(candidates, {}, [](const auto& candidate) { return candidate.first; });
        for (const auto& candidate : candidates) {
            QString module;
            for (const QString& piece : candidate.second.split(u'.'))
                if (!piece.isEmpty()) {
                    module = piece;
                    break;
                }
            if (module.isEmpty() || pythonStandardModules().contains(module) || excluding.contains(module))
                continue;
            const QString distribution = distributionNames().value(module, module);
            // Compared after mapping, so two modules that lead to the same distribution give one
            // entry.
            if (!returned.contains(distribution)) {
                returned.insert(distribution);
                result.append(distribution);
            }
        }
    }
    return result;
}

} // namespace lumivarka
