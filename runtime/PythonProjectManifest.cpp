/*
 * Reads a manifest line by line with regular expressions, and separately decides whether a Python
 * version meets a requires-python text. parse walks the lines from textLines, tracking the current
 * table and an open dependencies array in two flags. allowsPython turns versions into integer
 * lists and compares those, so 3.9 sorts below 3.12. It all works on text alone; reading the file
 * is the caller's part.
 */
#include "runtime/PythonProjectManifest.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Strips tabs and Unicode space separators but not line breaks.
QStringView trimHorizontal(QStringView text)
{
    auto isHorizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontal(text[start]))
        ++start;
    while (end > start && isHorizontal(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Counts the quoted strings that open and close on this line, before the first "#". The part
// `"numpy", 'pandas>=2', # "scipy"` counts 2.
int countQuoted(QStringView part)
{
    static const QRegularExpression quoted(uR"("[^"]*"|'[^']*')"_s);
    const qsizetype comment = part.indexOf(u'#');
    const QStringView counted = comment < 0 ? part : part.left(comment);
    int count = 0;
    for (auto match = quoted.globalMatch(counted); match.hasNext(); match.next())
        ++count;
    return count;
}

} // namespace

// The result points into the given text, which must outlive it. "a\r\nb\n" gives "a", "b" and a
// last empty line; a carriage return at the very end of the text, with no line feed after it, is
// kept.
QList<QStringView> textLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(u'\n', start);
        QStringView line = text.mid(start, (end < 0 ? text.size() : end) - start);
        if (end >= 0 && line.endsWith(u'\r'))
            line.chop(1);
        lines << line;
        if (end < 0)
            break;
        start = end + 1;
    }
    return lines;
}

PythonProjectManifest PythonProjectManifest::parse(QStringView text)
{
    static const QRegularExpression dependenciesStart(uR"(^dependencies\s*=\s*\[)"_s);
    PythonProjectManifest manifest;
    bool inProject = false;
    bool inDependencies = false;
    for (QStringView rawLine : textLines(text)) {
        const QStringView line = trimHorizontal(rawLine);
        // A table header also closes an array left open. The match is exact, so the keys under
        // [project.urls] aren't taken for the project's own.
        if (line.startsWith(u'[')) {
            inDependencies = false;
            inProject = line == u"[project]";
            continue;
        }
        if (!inProject)
            continue;
        if (inDependencies) {
            manifest.dependencyCount += countQuoted(line);
            if (line.contains(u']'))
                inDependencies = false;
            continue;
        }
        // If a key appears twice in the table, the later value wins.
        if (auto found = value(u"name", line))
            manifest.name = found;
        if (auto found = value(u"requires-python", line))
            manifest.requiresPython = found;
        if (const auto match = dependenciesStart.match(line); match.hasMatch()) {
            // Counting starts after the opening bracket. `dependencies = ["a", "b"]` is done on
            // this line with 2, while a bare `dependencies = [` leaves the array open for the
            // following lines.
            const QStringView rest = line.mid(match.capturedEnd());
            manifest.dependencyCount += countQuoted(rest);
            inDependencies = !rest.contains(u']');
        }
    }
    return manifest;
}

std::optional<QString> PythonProjectManifest::value(QStringView key, QStringView line)
{
    // Only spaces and "=" may follow the key, so "name" doesn't match `names = "x"`.
    const QRegularExpression pattern(
        u"^"_s + QRegularExpression::escape(key.toString()) + uR"(\s*=\s*["']([^"']*)["'])"_s);
    const auto match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QList<int> PythonProjectManifest::versionParts(QStringView version)
{
    QList<int> parts;
    for (QStringView piece : version.split(u'.', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = piece.toInt(&ok);
        // A piece that isn't a whole number becomes 0, which keeps the later pieces in their
        // positions.
        parts << (ok ? value : 0);
    }
    return parts;
}

int PythonProjectManifest::compareVersionParts(const QList<int>& a, const QList<int>& b)
{
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        // Missing parts count as 0, so 3.12 equals 3.12.0 and is below 3.12.4.
        const int left = a.value(i, 0);
        const int right = b.value(i, 0);
        if (left != right)
            return left < right ? -1 : 1;
    }
    return 0;
}

// Clauses are joined by "and", and the first that fails decides. For 3.12.4 against ">=3.9,<3.13",
// {3,12,4} is above {3,9} and below {3,13}, so the version is allowed.
bool PythonProjectManifest::allowsPython(QStringView version, QStringView requiresPython)
{
    const QList<int> tested = versionParts(version);
    auto startsWithParts = [&](const QList<int>& target) {
        return tested.size() >= target.size() && tested.mid(0, target.size()) == target;
    };
    for (QStringView rawClause : requiresPython.split(u',', Qt::SkipEmptyParts)) {
        const QStringView clause = trimHorizontal(rawClause);
        if (clause.isEmpty())
            continue;
        QStringView op;
        // Two-character operators come first; otherwise "<=3.12" would be read as "<" with the
        // operand "=3.12".
        for (QStringView candidate : {u"~=", u"==", u"!=", u"<=", u">=", u"<", u">"})
            if (clause.startsWith(candidate)) {
                op = candidate;
                break;
            }
        if (op.isEmpty())
            continue;
        const QStringView operand = trimHorizontal(clause.mid(op.size()));
        // "===" has matched as "==" with one "=" left over.
        if (op == u"==" && operand.startsWith(u'='))
            continue;
        const bool wildcard = operand.endsWith(u".*");
        // "==3.11.*" becomes {3,11} and is tested as a prefix, so 3.11.4 passes. Without the
        // wildcard the whole version must be equal: "==3.11" refuses 3.11.4.
        const QList<int> target = versionParts(operand.toString().remove(u".*"_s));
        const int order = compareVersionParts(tested, target);
        // "~=" needs at least the target and the same parts before its last one: "~=3.9" admits
        // 3.12 but not 4.0, and "~=3.9.2" admits 3.9.7 but not 3.10. With a single part only the
        // lower bound applies.
        bool holds = true;
        if (op == u">=")
            holds = order >= 0;
        else if (op == u">")
            holds = order > 0;
        else if (op == u"<=")
            holds = order <= 0;
        else if (op == u"<")
            holds = order < 0;
        else if (op == u"==")
            holds = wildcard ? startsWithParts(target) : order == 0;
        else if (op == u"!=")
            holds = wildcard ? !startsWithParts(target) : order != 0;
        else if (op == u"~=")
            holds = order >= 0 && (target.size() <= 1 || startsWithParts(target.mid(0, target.size() - 1)));
        if (!holds)
            return false;
    }
    // An empty text, or one whose clauses were all skipped, admits every version.
    return true;
}

QString majorMinor(QStringView version)
{
    const auto parts = version.split(u'.', Qt::SkipEmptyParts);
    QStringList kept;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, parts.size()); ++i)
        kept << parts[i].toString();
    return kept.join(u'.');
}

} // namespace lumivarka
