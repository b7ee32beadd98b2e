#pragma once

// The Quarto project export: the paper as a folder that Quarto renders on
// another machine. Line-level helpers for the manuscript's code, the folder
// assembly and the gathering of the files behind the paper's data sources.
//
// Everything but linkedFiles() is a pure function; any thread.

#include "manuscript/CodeFence.h"
#include "manuscript/ExportValidator.h"
#include "markdown/Document.h"
#include "model/PaperSettings.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <optional>

namespace lumivarka::QuartoSource {

// 0-based line indices of a parsed text.
struct Layout {
    QSet<qsizetype> codeBlockOpenings; // the first line of every code block
    QSet<qsizetype> codeBlockLines; // every line a code block spans
    QSet<qsizetype> htmlLines; // every line an HTML block spans
};

// The layout of `text` as the Markdown parser sees it; blocks inside lists
// and quotes count too.
Layout layout(QStringView text);

// Line ends made "\n"; HTML comments outside code blocks removed, except the
// app's own "lumivarka-" markers.
QString stripComments(QStringView text);

// The manuscript as the Quarto project writes it: without its comments
// (stripComments()) and with the layout of that text, read once per export.
struct Source {
    QString text;
    Layout layout;
    // The parse the layout was read from, spans protected as every export
    // reads them, for the steps that need the blocks; null where that
    // pre-pass would move lines (a formula across lines).
    std::shared_ptr<markdown::Document> parse;
};
Source strippedSource(QStringView manuscript);

struct CodeCell {
    CodeFence::Opening opening;
    QString body; // the lines between opening and closing, no final line feed
};

// The Python and R cells of the manuscript, in order.
QList<CodeCell> codeCells(QStringView manuscript);
QList<CodeCell> codeCells(const Source& source);

// Whether a linked file's last path component can be a file of the project's
// "src/" folder: the names media files may have ("", ".", ".." and names
// with a slash or a backslash cannot).
bool isExportableScriptName(QStringView name);

// Last path component of each cell's linked file -> the cell's body and a line
// feed; a later cell replaces an earlier one of the same name. Cells whose
// name isExportableScriptName() refuses are left out: paper.qmd holds their
// code (codeCellLines()).
QMap<QString, QString> linkedScripts(QStringView manuscript);
QMap<QString, QString> linkedScripts(const QList<CodeCell>& cells);

// One "script-name-" + linked name warning per distinct linked file name
// (not empty) that isExportableScriptName() refuses, in manuscript order.
QList<ExportWarning> linkedScriptWarnings(QStringView manuscript);

// The app's runtimes reach data and scripts at "/data/..." and "/src/...";
// inside the project they are relative. Only quoted paths change.
QString relativizeProjectPaths(QStringView text);

// The lines of one executable cell in paper.qmd; a linked file whose name can
// be a project file is included from "src/" instead of repeating its body.
QStringList codeCellLines(const QString& fence, ComputeLanguage language, const std::optional<QString>& linkedFileName,
    const QStringList& bodyLines);

// A hidden cell that puts "src" on Python's module path, when a Python-side
// data source is a script.
std::optional<QString> pythonPathCell(const PaperSettings& settings);

// The last path component of a linked file name.
QString lastPathComponent(QStringView name);

} // namespace lumivarka::QuartoSource
