#pragma once

// The paper's records of the script files its code cells are linked to. A
// cell knows its script by the record's name; the record holds a bookmark of
// the file. Two different files with the same file name (analysis.py from two
// folders) get records of different names, so that linking the second never
// turns the first cell into a copy of the other file: a record is replaced
// only by a link to the very file it resolves to.
//
// A record resolves only where its bookmark was made (this user on this
// machine, see platform/Bookmark.h): a received paper's links read as "not
// found" until linked again. Free functions on copies; any thread.

#include "model/ComputeLanguage.h"
#include "model/DataSourceRef.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace lumivarka {

// Records a link of `language` to the file at `path` and answers the name
// the cell is to keep. The name is the file's name, unless a record of that
// name and language resolves to another file (or to none here): then the
// parent folder's name is added before the extension, "analysis (other).py",
// and a number after that while the name is still taken by another file.
QString rememberScriptSource(
    QList<DataSourceRef>& sources, const QString& path, const QByteArray& bookmark, ComputeLanguage language);

// The path the first record of `name` and `language` resolves to here.
std::optional<QString> linkedScriptPath(
    const QList<DataSourceRef>& sources, const QString& name, ComputeLanguage language);

// The text of that file, when it reads as UTF-8.
std::optional<QString> readLinkedScriptText(
    const QList<DataSourceRef>& sources, const QString& name, ComputeLanguage language);

// Whether the file at `path` is a script of `language` by its extension:
// ".py" for Python, ".R" or ".r" for R; LaTeX has none.
bool isScriptOfLanguage(const QString& path, ComputeLanguage language);

// The file to hand to another program for editing: only a linked script of
// the cell's own language whose bookmark was made here.
std::optional<QString> openableScriptPath(
    const QList<DataSourceRef>& sources, const QString& name, ComputeLanguage language);

// Whether the linked file's text differs from the cell's source, as
// normalizedSourceHash() sees them (trailing spaces and empty lines do not
// count). A file that cannot be read counts as unchanged.
bool linkedScriptChanged(
    const QList<DataSourceRef>& sources, const QString& name, ComputeLanguage language, const QString& cellSourceHash);

} // namespace lumivarka
