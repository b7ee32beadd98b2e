#pragma once

// Filling a table from a variable of the paper's code: the capture program
// that prints the variable's value as rows, the reader of what it printed, the
// variables a code cell offers, and the test that a bound variable may be
// spliced into a program at all.
//
// The variable of a binding comes from a marker line of the manuscript, which
// anyone who sends a paper can write. It becomes code, so only a plain
// variable name of the language is ever accepted (isTableVariableName,
// TableBlock.h); the
// capture program is refused for anything else, and where the name stands in
// a string literal it is escaped as well.

#include "model/ComputeLanguage.h"
#include "model/PaperTable.h"
#include "richtext/TableBlock.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <QByteArrayView>

#include <memory>
#include <optional>

namespace lumivarka {

// The program that, run in the kernel where the variable exists, prints its
// value as rows joined by U+001E, cells joined by U+001F, and leaves nothing
// behind. Nothing for LaTeX and for a variable that is not a plain name.
//
// With `csvPath` (a file the app made, TableCaptureFile) a data frame is
// written there by the language's own CSV writer instead, and the program
// prints only U+001D and the file's name: a frame of a million cells then
// never passes through the worker's reply.
std::optional<QString> tableCaptureSnippet(
    QStringView variable, ComputeLanguage language, const QString& csvPath = QString());

// The rows a capture printed: the output trimmed, split at U+001E into rows
// and at U+001F into cells, each cell trimmed, normalised. Nothing when the
// output is empty or holds no non-empty cell.
std::optional<PaperTable> parseCapturedTable(QStringView output);

// The rows of a CSV text (RFC 4180: quoted cells may hold commas, doubled
// quotes and line breaks; lines end in LF or CRLF), UTF-8, each cell trimmed
// and the rows padded as parseCapturedTable does. Nothing when it holds no
// non-empty cell.
std::optional<PaperTable> parseCapturedCsv(QByteArrayView csv);

// An empty file of a new name in the app's private temporary folder, for
// one capture to write its CSV into; removed with this object, whether the
// capture worked or not.
class TableCaptureFile {
public:
    // Nothing when the private folder or the file cannot be made.
    static std::shared_ptr<const TableCaptureFile> make();
    ~TableCaptureFile();
    TableCaptureFile(const TableCaptureFile&) = delete;
    TableCaptureFile& operator=(const TableCaptureFile&) = delete;

    const QString& path() const { return m_path; }

private:
    explicit TableCaptureFile(QString path);
    QString m_path;
};

// The rows of a capture's output. Output that names a CSV file is read from
// `csvPath` only when the name is that file's own: the name comes from code
// the paper runs, so any other name, path or missing file is refused
// (nothing). Any other output is read by parseCapturedTable.
std::optional<PaperTable> readCapturedTable(QStringView output, const QString& csvPath);

// Whether a variable whose last captured value text is `cachedValue` is
// worth offering as a table: not a figure ("matplotlib", "Figure size",
// "AxesSubplot") and not an object printed with its address ("<... at 0x1f>").
// A missing or empty value is offered.
bool isTableFillCandidate(const std::optional<QString>& cachedValue);

// The language of a stored source text: "r" and "latex" as named, anything
// else Python.
ComputeLanguage tableSourceLanguage(QStringView languageRaw);

} // namespace lumivarka
