/*
 * Builds the Python or R program that reads values back out of a kernel and turns its output into
 * cache entries. valueCaptureList picks the expressions, valueCaptureSnippet writes them into the
 * program, parseCapturedValues splits the output, and storeCapturedValues pairs record i with
 * expression i. The output never names its expressions, so the snippet and the store must be given
 * the same list in the same order. Nothing is remembered between these calls.
 */
#include "codecells/ValueCapture.h"

#include "elements/TableCapture.h"

#include "inline/ValueSourceIndex.h"
#include "manuscript/CodeVariables.h"
#include "manuscript/SourceCell.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The capture programs write these same characters as the decimal codes 29, 30 and 31, so a change
// here must be made in both programs too.
const QChar groupSeparator(0x1D);
const QChar recordSeparator(0x1E);
const QChar unitSeparator(0x1F);

// An expression as a list of its character codes: no quote or backslash of
// it can reach the program's own text.
QString codePoints(const QString& expression)
{
    // Going through UCS-4 gives one code per character, even beyond U+FFFF, where UTF-16 would
    // give two surrogate halves. "x1" becomes "120, 49".
    QStringList codes;
    for (const char32_t code : expression.toUcs4())
        codes.append(QString::number(code));
    return codes.join(u", "_s);
}

// Compiling in eval mode accepts a single expression and rejects statements. pandas and numpy are
// looked up in sys.modules, not imported: a value can only be of their types if they are already
// loaded. Fields are all or nothing: more than 256 parts leave just the scalar. Nested sequences
// are flattened by 0-based path, so [[1, 2], [3]] gives "[0, 0]", "[0, 1]" and "[1, 0]".
const QString pythonFunctions = uR"(def _lumivarka_sequence_fields(value, path=(), limit=256):
    fields = []
    def walk(item, at):
        if isinstance(item, (list, tuple)):
            return all(walk(inner, at + (i,)) for i, inner in enumerate(item))
        if len(fields) >= limit:
            return False
        fields.append(("[" + ", ".join(str(i) for i in at) + "]", str(item)))
        return True
    return fields if walk(value, tuple(path)) else []
def _lumivarka_one(codes):
    import sys
    try:
        value = eval(compile("".join(map(chr, codes)), "<value>", "eval"), globals())
        scalar = str(value)
    except Exception:
        return ""
    fields = []
    pandas = sys.modules.get("pandas")
    numpy = sys.modules.get("numpy")
    try:
        if pandas is not None and isinstance(value, pandas.Series) and len(value) <= 256:
            fields = [(str(k), str(v)) for k, v in value.items()]
        elif pandas is not None and isinstance(value, pandas.DataFrame) and value.shape[1] == 1 and len(value) <= 256:
            fields = [(str(k), str(v)) for k, v in value.iloc[:, 0].items()]
        elif numpy is not None and isinstance(value, numpy.ndarray) and value.ndim >= 1 and value.size <= 256:
            fields = [("[" + ", ".join(str(i) for i in index) + "]", str(item)) for index, item in numpy.ndenumerate(value)]
        elif isinstance(value, dict) and len(value) <= 256:
            fields = [(str(k), str(v)) for k, v in value.items()]
        elif isinstance(value, (list, tuple)):
            fields = _lumivarka_sequence_fields(value)
    except Exception:
        fields = []
    return scalar + "".join(chr(30) + name + chr(31) + text for name, text in fields)
)"_s;

// Unnamed parts get 1-based names such as "[2]", or "[1, 2]" in a matrix, and a one-column data
// frame uses its row names. A single unnamed atomic value has no fields. A data frame of several
// columns gets none either, since its parts would be whole columns. With fields the scalar is the
// printed form, otherwise the elements joined by line feeds.
const QString rFunction = uR"(.lumivarka_one <- function(v) {
  capture_limit <- 256L
  nms <- tryCatch(names(v), error = function(e) NULL)
  vals <- v
  if (is.data.frame(v) && ncol(v) == 1L) {
    nms <- rownames(v)
    vals <- v[[1L]]
  } else if (is.array(v) && length(v) <= capture_limit) {
    idx <- arrayInd(seq_along(v), dim(v))
    nms <- apply(idx, 1L, function(r) paste0("[", paste(r, collapse = ", "), "]"))
    vals <- as.vector(v)
  } else if (is.null(nms) && (length(v) > 1L || is.list(v)) && length(v) <= capture_limit &&
             (is.atomic(v) || is.list(v))) {
    nms <- paste0("[", seq_along(v), "]")
  }
  has_fields <- !is.null(nms) && length(nms) == length(vals) && length(vals) <= capture_limit &&
    (is.atomic(vals) || is.list(vals)) && !is.data.frame(vals)
  scalar <- tryCatch(
    if (has_fields) paste(utils::capture.output(print(v)), collapse = "\n") else paste(as.character(v), collapse = "\n"),
    error = function(e) "")
  out <- scalar
  if (has_fields) for (i in seq_along(vals)) {
    field <- tryCatch(paste(as.character(vals[[i]]), collapse = " "), error = function(e) "")
    out <- paste0(out, intToUtf8(30), nms[[i]], intToUtf8(31), field)
  }
  out
}
)"_s;

} // namespace

CapturedValue CapturedValue::fromRecord(QStringView record)
{
    CapturedValue value;
    // Splitting yields at least one piece even for an empty record, so front() is valid.
    const QList<QStringView> pieces = record.split(recordSeparator);
    value.scalar = pieces.front().toString();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QList<QStringView> parts = pieces[i].split(unitSeparator);
        // A piece that does not hold exactly one unit separator is dropped, and the other fields
        // are kept.
        if (parts.size() == 2)
            value.fields.append(ComputeValueField{parts[0].toString(), parts[1].toString()});
    }
    return value;
}

QStringList capturedAssignedNames(QStringView source, ComputeLanguage language)
{
    // The same names a table's "Connect to Code…" offers and the export binds.
    return assignedVariableNames(source, language);
}

QStringList valueCaptureList(const QStringList& names, const QStringList& pillExpressions, ComputeLanguage language)
{
    QStringList list = names;
    if (names.isEmpty())
        return list;
    for (const QString& expression : pillExpressions) {
        // The check runs against the growing list, so an expression shared by several pills is
        // added once, and a pill that is just an assigned name is not added again.
        if (!list.contains(expression) && names.contains(valueRootName(expression, language).toString()))
            list.append(expression);
    }
    return list;
}

QString valueCaptureSnippet(const QStringList& expressions, ComputeLanguage language)
{
    if (expressions.isEmpty() || language == ComputeLanguage::latex)
        return {};
    QStringList items;
    // Each item rebuilds its text in the kernel: "x1" is sent as [120, 49] to Python and as
    // intToUtf8(c(120, 49)) to R.
    for (const QString& expression : expressions)
        items.append((language == ComputeLanguage::python ? u"["_s : u"intToUtf8(c("_s) + codePoints(expression)
            + (language == ComputeLanguage::python ? u"]"_s : u"))"_s));
    if (language == ComputeLanguage::python) {
        // Written without a line feed of its own; the last line is a
        // statement so that the run shows no value.
        return pythonFunctions + u"__import__(\"sys\").stdout.write(chr(29).join(_lumivarka_one(e) for e in ["_s
            + items.join(u", "_s) + u"]))\ndel _lumivarka_one, _lumivarka_sequence_fields\n"_s;
    }
    // Text that parses to no expression or to several, such as "a; b", reaches stop() and becomes
    // an empty record. vapply requires exactly one string per item, which .lumivarka_one ensures
    // by collapsing its result. The helper is removed at the end so that it does not stay in the
    // global environment.
    return rFunction + u"cat(paste(vapply(list("_s + items.join(u", "_s)
        + u"), function(e) tryCatch({\n"
          u"  p <- parse(text = e, keep.source = FALSE)\n"
          u"  if (length(p) != 1L) stop(\"one expression\")\n"
          u"  .lumivarka_one(eval(p[[1L]], envir = globalenv()))\n"
          u"}, error = function(err) \"\"), \"\"), collapse = intToUtf8(29)))\n"
          u"rm(.lumivarka_one)\n"_s;
}

QList<CapturedValue> parseCapturedValues(QStringView output)
{
    QList<CapturedValue> values;
    // Empty pieces are kept, so a failed expression still holds its place: three expressions whose
    // second fails give three records, the middle one empty.
    for (const QStringView record : output.split(groupSeparator))
        values.append(CapturedValue::fromRecord(record));
    return values;
}

void storeCapturedValues(ComputeCache& cache, ComputeLanguage language, const QStringList& expressions,
    const QList<CapturedValue>& values, const CodeSourceIndex& index)
{
    const qsizetype count = std::min(expressions.size(), values.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString& expression = expressions[i];
        const QString key = ComputeCache::valueKey(language, expression);
        const QString scalar = values[i].scalar.trimmed();
        // A failed capture removes the old value instead of leaving it, and the pill then falls
        // back to showing its expression.
        if (scalar.isEmpty())
            cache.values.remove(key);
        else
            cache.values.insert(key, scalar);
        if (values[i].fields.isEmpty())
            cache.fields.remove(key);
        else
            cache.fields.insert(key, values[i].fields);
        const TextAttachment* definer = index.definingCell(expression, language);
        const std::optional<QString> sourceHash = definer ? index.currentSourceHash(definer) : std::nullopt;
        const std::optional<QString> dependencyHash = definer ? index.dependencyHash(definer) : std::nullopt;
        // The two hashes are written or removed as a pair, so an entry never mixes one new hash
        // with one from an earlier capture.
        if (sourceHash && dependencyHash) {
            cache.sourceHashes.insert(key, *sourceHash);
            cache.dependencyHashes.insert(key, *dependencyHash);
        } else {
            cache.sourceHashes.remove(key);
            cache.dependencyHashes.remove(key);
        }
    }
}

} // namespace lumivarka
