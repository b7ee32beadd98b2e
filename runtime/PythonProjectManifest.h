#pragma once

// A light reading of a Python project's pyproject.toml: the [project] table's
// name, requires-python and how many dependencies it lists. Not a TOML
// parser; enough to offer the project's environment or its dependencies to a
// paper, and to tell whether the paper's Python is one the project admits.

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

struct PythonProjectManifest {
    std::optional<QString> name;
    std::optional<QString> requiresPython;
    int dependencyCount = 0;

    bool operator==(const PythonProjectManifest&) const = default;

    // Lines end at a line feed, with or without a carriage return before it.
    static PythonProjectManifest parse(QStringView text);
    // The quoted value of `key = "…"` at the start of a trimmed line.
    static std::optional<QString> value(QStringView key, QStringView line);
    // Whether `version` meets every clause of a requires-python text;
    // clauses this reading does not know (=== among them) are skipped.
    static bool allowsPython(QStringView version, QStringView requiresPython);
    static QList<int> versionParts(QStringView version);
    static int compareVersionParts(const QList<int>& a, const QList<int>& b);
};

// "3.12" of "3.12.4"; "3" of "3".
QString majorMinor(QStringView version);

// Text split into lines at line feeds; a carriage return before a line feed
// belongs to the line end. Empty lines are kept.
QList<QStringView> textLines(QStringView text);

} // namespace lumivarka
