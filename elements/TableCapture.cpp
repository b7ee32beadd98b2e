#include "elements/TableCapture.h"

#include "platform/Unicode.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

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

// A data frame is written by pandas' own CSV writer with the capture's
// separators, as fast as it writes the frame as CSV, and comes back as one
// text; a frame it cannot write so (a cell holding a separator, several
// header rows) is turned into rows a column at a time: Python's own loops
// over a column (map, zip, join) cost a fraction of a loop over its rows.
const QString pythonFunction = uR"(def _lumivarka_fill(_x, _name):
    try:
        import pandas as _pd
        if isinstance(_x, _pd.DataFrame):
            if _x.columns.nlevels == 1:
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
// time and as fast as R writes it as CSV; building the rows in R code takes
// a call per row. The writer ends every row with the row separator, so the
// last one is left off.
const QString rBody = uR"(  if (is.data.frame(.x) || is.matrix(.x)) {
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

} // namespace

std::optional<QString> tableCaptureSnippet(QStringView variable, ComputeLanguage language)
{
    if (!isTableVariableName(variable, language))
        return std::nullopt;
    const QString name = variable.toString();
    if (language == ComputeLanguage::python) {
        return pythonFunction
            + u"print((lambda _t: _t if isinstance(_t, str) else chr(30).join(chr(31).join(_r) for _r in _t))"
              u"(_lumivarka_fill("_s
            + name + u", "_s + quotedLiteral(name) + u")))\ndel _lumivarka_fill\n"_s;
    }
    return u"local({\n  .x <- "_s + name + u"\n  .name <- "_s + quotedLiteral(name) + u"\n"_s + rBody;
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
    if (!anyCell)
        return std::nullopt;
    for (QStringList& row : rows)
        row.resize(width);
    return PaperTable{std::move(rows)};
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
