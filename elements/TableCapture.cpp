#include "elements/TableCapture.h"

#include "document/PrivateTemporaryFolder.h"
#include "platform/Unicode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcTableCapture, "lumivarka.elements")

// A double-quoted literal that Python and R both read back as `text`.
QString quotedLiteral(QStringView text)
{
    QString literal(u'"');
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            literal += u'\\';
        literal += c;
    }
    return literal + u'"';
}

// A data frame is written by pandas' own CSV writer: to the app's file when
// there is one, else with the capture's separators as one text. A frame it
// cannot write so (a cell holding a separator, several header rows) is
// turned into rows a column at a time: Python's own loops
// over a column (map, zip, join) cost a fraction of a loop over its rows.
const QString pythonFunction = uR"(def _lumivarka_fill(_x, _name, _path):
    try:
        import pandas as _pd
        if isinstance(_x, _pd.DataFrame):
            if _x.columns.nlevels == 1:
                if _path is not None:
                    try:
                        import os as _os
                        _x.to_csv(_path, index=False, encoding='utf-8')
                        return chr(29) + _os.path.basename(_path)
                    except Exception:
                        pass
                try:
                    import csv as _csv, io as _io
                    _b = _io.StringIO()
                    _x.to_csv(_b, sep=chr(31), lineterminator=chr(30), index=False, quoting=_csv.QUOTE_NONE)
                    return _b.getvalue()[:-1]
                except Exception:
                    pass
            _cols = []
            for _i in range(_x.shape[1]):
                _v = _x.iloc[:, _i].astype(object).tolist()
                _s = list(map(str, _v))
                if _x.dtypes.iloc[_i] == object:
                    _s = ['' if _o is None else _t for _o, _t in zip(_v, _s)]
                _cols.append(_s)
            return [[str(_c) for _c in _x.columns]] + list(zip(*_cols))
        if isinstance(_x, _pd.Series):
            return [[_name]] + [[str(_v)] for _v in _x.tolist()]
    except Exception:
        pass
    try:
        import numpy as _np
        if isinstance(_x, _np.ndarray):
            _l = _x.tolist()
            if len(_l) > 0 and isinstance(_l[0], list):
                return [[str(_v) for _v in _r] for _r in _l]
            return [[_name]] + [[str(_v)] for _v in _l]
    except Exception:
        pass
    if isinstance(_x, dict):
        _keys = list(_x.keys())
        _vals = list(_x.values())
        if len(_vals) > 0 and all(isinstance(_v, (list, tuple)) for _v in _vals):
            _n = max(len(_v) for _v in _vals)
            return [[str(_k) for _k in _keys]] + [[str(_v[_i]) if _i < len(_v) else '' for _v in _vals] for _i in range(_n)]
        return [[str(_k) for _k in _keys], [str(_v) for _v in _vals]]
    if isinstance(_x, (list, tuple)):
        if len(_x) > 0 and isinstance(_x[0], (list, tuple)):
            return [[str(_v) for _v in _r] for _r in _x]
        return [[_name]] + [[str(_v)] for _v in _x]
    return [[_name], [str(_x)]]
)"_s;

// A data frame or a matrix is written by R's own table writer, a column at a
// time and as fast as R writes it as CSV (to the app's file when there is
// one; write.csv quotes text, so commas and line breaks in cells survive,
// and writes numbers and NA as write.table does); building the rows in R code takes
// a call per row. The writer ends every row with the row separator, so the
// last one is left off.
const QString rBody = uR"(  .csv <- (is.data.frame(.x) || is.matrix(.x)) && !is.null(.path) &&
    isTRUE(tryCatch({ utils::write.csv(.x, .path, row.names = FALSE, na = "NA"); TRUE }, error = function(.e) FALSE))
  if (.csv) {
    invisible(cat(intToUtf8(29), basename(.path), sep = ""))
  } else if (is.data.frame(.x) || is.matrix(.x)) {
    .f <- tempfile()
    utils::write.table(.x, .f, sep = intToUtf8(31), eol = intToUtf8(30), quote = FALSE, row.names = FALSE, na = "NA")
    .n <- file.size(.f)
    .t <- if (.n > 1) readChar(.f, .n - 1L, useBytes = TRUE) else ""
    unlink(.f)
    invisible(cat(.t))
  } else {
    .rows <- if (is.list(.x)) {
      lapply(.x, as.character)
    } else {
      c(list(.name), lapply(.x, as.character))
    }
    invisible(cat(paste(vapply(.rows, function(.r) paste(.r, collapse = intToUtf8(31)), character(1)), collapse = intToUtf8(30))))
  }
})
)"_s;

// The rows read, each padded to the widest; nothing where every cell was empty.
std::optional<PaperTable> paddedTable(QList<QStringList> rows, qsizetype width, bool anyCell)
{
    if (!anyCell)
        return std::nullopt;
    for (QStringList& row : rows)
        row.resize(width);
    return PaperTable{std::move(rows)};
}

} // namespace

std::optional<QString> tableCaptureSnippet(QStringView variable, ComputeLanguage language, const QString& csvPath)
{
    if (!isTableVariableName(variable, language))
        return std::nullopt;
    const QString name = variable.toString();
    if (language == ComputeLanguage::python) {
        const QString path = csvPath.isEmpty() ? u"None"_s : quotedLiteral(csvPath);
        return pythonFunction
            + u"print((lambda _t: _t if isinstance(_t, str) else chr(30).join(chr(31).join(_r) for _r in _t))"
              u"(_lumivarka_fill("_s
            + name + u", "_s + quotedLiteral(name) + u", "_s + path + u")))\ndel _lumivarka_fill\n"_s;
    }
    const QString path = csvPath.isEmpty() ? u"NULL"_s : quotedLiteral(csvPath);
    return u"local({\n  .x <- "_s + name + u"\n  .name <- "_s + quotedLiteral(name) + u"\n  .path <- "_s + path
        + u"\n"_s + rBody;
}

std::optional<PaperTable> parseCapturedTable(QStringView output)
{
    // A captured frame runs to a million cells: one pass over the text, each
    // cell made once, and the rows padded in place.
    const QStringView text = unicode::trimmedWhitespaceAndNewlines(output);
    if (text.isEmpty())
        return std::nullopt;
    QList<QStringList> rows;
    QStringList cells;
    qsizetype width = 1;
    bool anyCell = false;
    qsizetype start = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        const bool rowEnds = at == text.size() || text[at] == QChar(0x1E);
        if (!rowEnds && text[at] != QChar(0x1F))
            continue;
        const QStringView cell = unicode::trimmedWhitespaceAndNewlines(text.sliced(start, at - start));
        anyCell = anyCell || !cell.isEmpty();
        cells.append(cell.toString());
        start = at + 1;
        if (rowEnds) {
            width = std::max(width, cells.size());
            rows.append(std::exchange(cells, QStringList()));
            if (at < text.size())
                cells.reserve(width);
        }
    }
    return paddedTable(std::move(rows), width, anyCell);
}

namespace {

// The rows of one stretch of a CSV text.
struct CsvRows {
    QList<QStringList> rows;
    qsizetype width = 1;
    bool anyCell = false;
    // Where reading stopped: past the line feed of the last row read.
    qsizetype end = 0;
};

// Whether the byte ends an unquoted cell.
bool endsCsvCell(char c)
{
    return c == ',' || c == '\n';
}

// Past the quoted cell whose opening quote is at `at`: after its closing
// quote (doubled quotes inside it are its own), or at `size` when it never
// closes. The cell's text goes to `unquoted` when it is given.
qsizetype skipQuotedCsvCell(const char* begin, qsizetype size, qsizetype at, QByteArray* unquoted)
{
    ++at;
    while (at < size) {
        const char* const quote = static_cast<const char*>(std::memchr(begin + at, '"', size_t(size - at)));
        const qsizetype end = quote != nullptr ? quote - begin : size;
        if (unquoted != nullptr)
            unquoted->append(begin + at, end - at);
        at = end + 1;
        if (at < size && begin[at] == '"') {
            if (unquoted != nullptr)
                unquoted->append('"');
            ++at;
            continue;
        }
        break;
    }
    return std::min(at, size);
}

// Past the unquoted text from `at` to the comma or line feed that ends it.
qsizetype skipUnquotedCsv(const char* begin, qsizetype size, qsizetype at)
{
    while (at < size && !endsCsvCell(begin[at]))
        ++at;
    return at;
}

// One text that the ASCII cells of a stretch of a CSV are decoded into and
// share, each its own part of it: a frame's million cells would otherwise be
// a million allocations, and on a paper's first fill most of their time went
// to the system handing the reading threads fresh memory a page at a time.
// A cell is a string like any other: it is copied before it changes, since
// it shares its text, and, as a string's own text is, it is followed by a NUL.
class SharedCellText {
public:
    // Room for cells of `bytes` bytes in all, each with its NUL.
    explicit SharedCellText(qsizetype bytes)
        : m_text(std::max<qsizetype>(bytes, 0) + 1, Qt::Uninitialized)
        , m_next(m_text.data_ptr().data())
        , m_end(m_next + m_text.size())
    {
    }

    // The cell of the bytes, trimmed as any cell is; nothing when they are
    // not all ASCII, when it is empty, or when the text has no room left.
    std::optional<QString> cell(QByteArrayView bytes)
    {
        if (bytes.isEmpty() || bytes.size() >= m_end - m_next)
            return std::nullopt;
        char16_t* const start = m_next;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte >= 0x80)
                return std::nullopt;
            start[i] = byte;
        }
        const QStringView trimmed = unicode::trimmedWhitespaceAndNewlines(QStringView(start, bytes.size()));
        if (trimmed.isEmpty())
            return std::nullopt;
        char16_t* const cellStart = start + (trimmed.utf16() - start);
        cellStart[trimmed.size()] = u'\0';
        m_next = cellStart + trimmed.size() + 1;
        QString::DataPointer shared = m_text.data_ptr();
        shared.ptr = cellStart;
        shared.size = trimmed.size();
        return QString(std::move(shared));
    }

private:
    QString m_text;
    char16_t* m_next;
    char16_t* m_end;
};

// The rows of the CSV from `from`, the start of a row, up to `to`, the end
// of the text or the start of a later row.
CsvRows readCsvRows(QByteArrayView csv, qsizetype from, qsizetype to)
{
    // One pass over the bytes; a quoted cell is unescaped into a buffer, any
    // other one decoded straight from the text.
    const char* const begin = csv.data();
    const qsizetype size = csv.size();
    CsvRows read;
    QStringList cells;
    QByteArray unquoted;
    // A cell's text is at most as long as its bytes, and each cell's NUL
    // takes the place of the separator after it.
    SharedCellText shared(to - from);
    qsizetype at = from;
    const auto addCell = [&](QByteArrayView bytes) {
        if (std::optional<QString> ascii = shared.cell(bytes)) {
            read.anyCell = true;
            cells.append(*std::move(ascii));
            return;
        }
        const QString decoded = QString::fromUtf8(bytes);
        const QStringView cell = unicode::trimmedWhitespaceAndNewlines(decoded);
        read.anyCell = read.anyCell || !cell.isEmpty();
        cells.append(cell.size() == decoded.size() ? decoded : cell.toString());
    };
    while (at < to) {
        // One cell, then the comma or the line end after it.
        if (begin[at] == '"') {
            unquoted.clear();
            at = skipQuotedCsvCell(begin, size, at, &unquoted);
            // Anything between the closing quote and the separator belongs
            // to the cell, as lenient readers keep it.
            const qsizetype after = skipUnquotedCsv(begin, size, at);
            if (after > at)
                unquoted.append(begin + at, after - at);
            at = after;
            addCell(unquoted);
        } else {
            const qsizetype end = skipUnquotedCsv(begin, size, at);
            addCell(QByteArrayView(begin + at, end - at));
            at = end;
        }
        if (at < size && begin[at] == ',') {
            ++at;
            if (at < size)
                continue;
            // A comma at the very end still leaves one empty cell after it.
            addCell({});
        }
        ++at; // the line feed, or the end
        read.width = std::max(read.width, cells.size());
        read.rows.append(std::exchange(cells, QStringList()));
        cells.reserve(read.width);
    }
    read.end = at;
    return read;
}

// A CSV this long is read in stretches on several threads: making a
// frame's million cells is most of the time between the language's writing
// it and the table.
constexpr qsizetype csvBytesPerThread = qsizetype(256) << 10;

// Where `threads` stretches of the CSV start: after a line feed outside
// quotes, the quotes before it counted as a CSV writer doubles them in its
// quoted cells. A quote the reader takes otherwise (one inside an unquoted
// cell) can mislead the count, which readInStretches() tells.
QList<qsizetype> countedRowStarts(const char* begin, qsizetype size, qsizetype threads)
{
    // The quotes before each stretch's nominal start, counted a stretch per
    // thread: the count is the first to read the capture's freshly mapped
    // file, and each page read first costs the system a fault, which took
    // the main thread longer than the count itself.
    std::vector<qsizetype> quotesBefore(size_t(std::max<qsizetype>(threads, 1)), 0);
    {
        const auto countStretch = [&](qsizetype piece) {
            quotesBefore[size_t(piece) + 1]
                = std::count(begin + size * piece / threads, begin + size * (piece + 1) / threads, '"');
        };
        std::vector<std::jthread> workers;
        for (qsizetype piece = 1; piece + 1 < threads; ++piece)
            workers.emplace_back(countStretch, piece);
        if (threads > 1)
            countStretch(0);
    }
    std::partial_sum(quotesBefore.begin(), quotesBefore.end(), quotesBefore.begin());
    QList<qsizetype> starts{0};
    qsizetype quotes = 0;
    for (qsizetype at = 0, piece = 1; piece < threads && at < size; ++piece) {
        const qsizetype target = size * piece / threads;
        if (at < target) {
            quotes = quotesBefore[size_t(piece)];
            at = target;
        }
        while (at < size) {
            const char c = begin[at++];
            if (c == '"')
                ++quotes;
            else if (c == '\n' && quotes % 2 == 0)
                break;
        }
        if (at < size && at > starts.constLast())
            starts.append(at);
    }
    starts.append(size);
    return starts;
}

// The rows of the stretches between `starts`, each read on a thread of its
// own; nothing when a stretch's rows do not end where the next one starts,
// which then does not start a row.
std::optional<std::vector<CsvRows>> readInStretches(QByteArrayView csv, const QList<qsizetype>& starts)
{
    std::vector<CsvRows> pieces(size_t(starts.size() - 1));
    {
        std::vector<std::jthread> workers;
        for (size_t piece = 1; piece < pieces.size(); ++piece) {
            workers.emplace_back([&, piece] {
                pieces[piece] = readCsvRows(csv, starts[qsizetype(piece)], starts[qsizetype(piece) + 1]);
            });
        }
        if (!pieces.empty())
            pieces[0] = readCsvRows(csv, starts[0], starts[1]);
    }
    for (size_t piece = 0; piece + 1 < pieces.size(); ++piece) {
        if (pieces[piece].end != starts[qsizetype(piece) + 1])
            return std::nullopt;
    }
    return pieces;
}

} // namespace

std::optional<PaperTable> parseCapturedCsv(QByteArrayView csv)
{
    const char* const begin = csv.data();
    const qsizetype size = csv.size();
    const qsizetype threads
        = std::clamp<qsizetype>(std::min<qsizetype>(QThread::idealThreadCount(), size / csvBytesPerThread), 1, 8);
    // The stretches are found by counting quotes, a scan of the text at
    // memory's pace: stepping over the rows cell by cell took the main thread
    // as long as reading a stretch, before any other thread started. A text
    // the count misleads is read again in one stretch.
    std::optional<std::vector<CsvRows>> stretches = readInStretches(csv, countedRowStarts(begin, size, threads));
    if (!stretches.has_value()) {
        qCDebug(lcTableCapture) << "A captured CSV is read again in one stretch: a quote stands inside a cell";
        stretches = readInStretches(csv, {0, size});
    }
    std::vector<CsvRows>& pieces = *stretches;
    if (pieces.size() == 1) {
        CsvRows& read = pieces.front();
        return paddedTable(std::move(read.rows), read.width, read.anyCell);
    }
    QList<QStringList> rows;
    qsizetype count = 0;
    for (const CsvRows& piece : pieces)
        count += piece.rows.size();
    rows.reserve(count);
    qsizetype width = 1;
    bool anyCell = false;
    for (CsvRows& piece : pieces) {
        width = std::max(width, piece.width);
        anyCell = anyCell || piece.anyCell;
        for (QStringList& row : piece.rows)
            rows.append(std::move(row));
    }
    return paddedTable(std::move(rows), width, anyCell);
}

std::shared_ptr<const TableCaptureFile> TableCaptureFile::make()
{
    const std::expected<QString, FileError> base = privateTemporaryFolder();
    if (!base.has_value())
        return nullptr;
    const std::expected<QString, FileError> folder = makePrivateFolder(*base, u"Table Captures"_s);
    if (!folder.has_value())
        return nullptr;
    // Made here and new, so the capture writes into a file of ours and never
    // follows one someone else put in its place.
    QFile file(QDir(*folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + u".csv"_s));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return nullptr;
    file.close();
    return std::shared_ptr<const TableCaptureFile>(new TableCaptureFile(file.fileName()));
}

TableCaptureFile::TableCaptureFile(QString path)
    : m_path(std::move(path))
{
}

TableCaptureFile::~TableCaptureFile()
{
    QFile::remove(m_path);
}

std::optional<PaperTable> readCapturedTable(QStringView output, const QString& csvPath)
{
    const QStringView text = unicode::trimmedWhitespaceAndNewlines(output);
    if (!text.startsWith(QChar(0x1D)))
        return parseCapturedTable(output);
    if (csvPath.isEmpty() || text.sliced(1) != QFileInfo(csvPath).fileName()) {
        qCWarning(lcTableCapture).noquote()
            << "A table capture named a file it was not given:" << text.sliced(1).left(80);
        return std::nullopt;
    }
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Mapped rather than read: a frame's CSV runs to tens of megabytes.
    const qint64 size = file.size();
    if (size == 0)
        return std::nullopt;
    if (const uchar* mapped = file.map(0, size))
        return parseCapturedCsv(QByteArrayView(reinterpret_cast<const char*>(mapped), size));
    return parseCapturedCsv(file.readAll());
}

bool isTableFillCandidate(const std::optional<QString>& cachedValue)
{
    static const QRegularExpression address(u"<[^>]* at 0x[0-9a-fA-F]+>"_s);
    if (!cachedValue.has_value() || cachedValue->isEmpty())
        return true;
    const QString& text = *cachedValue;
    if (text.contains(u"matplotlib"_s) || text.contains(u"Figure size"_s) || text.contains(u"AxesSubplot"_s))
        return false;
    return !address.match(text).hasMatch();
}

ComputeLanguage tableSourceLanguage(QStringView languageRaw)
{
    if (languageRaw == u"r")
        return ComputeLanguage::r;
    if (languageRaw == u"latex")
        return ComputeLanguage::latex;
    return ComputeLanguage::python;
}

} // namespace lumivarka
