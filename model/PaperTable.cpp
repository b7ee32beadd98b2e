#include "model/PaperTable.h"

#include "platform/Json.h"
#include "platform/Unicode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

std::optional<QList<QStringList>> rowsFromJson(const QJsonValue& value)
{
    const auto row
        = [](const QJsonValue& rowValue) { return json::decodeStrictList<QString>(rowValue, &json::toString); };
    return json::decodeStrictList<QStringList>(value, row);
}

QJsonArray rowsToJson(const QList<QStringList>& rows)
{
    QJsonArray array;
    for (const QStringList& row : rows)
        array.append(QJsonArray::fromStringList(row));
    return array;
}

qsizetype firstRowWidth(const QList<QStringList>& rows)
{
    return rows.isEmpty() ? 0 : rows.first().size();
}

PaperTable normalized(const QList<QStringList>& rows)
{
    return PaperTable{.rows = PaperTable::normalizedRows(rows)};
}

// Characters that a cell cannot hold as they are: the pipe would end the
// cell, and the others would be read as emphasis, code, a link or image,
// inline HTML or an autolink, a character reference, strikethrough, inline
// math, or (quotes) turned typographic. Behind a backslash each is itself.
bool isSpecialInCell(QChar c)
{
    switch (c.unicode()) {
    case u'\\':
    case u'|':
    case u'`':
    case u'*':
    case u'_':
    case u'[':
    case u']':
    case u'<':
    case u'&':
    case u'~':
    case u'$':
    case u'"':
    case u'\'':
        return true;
    default:
        return false;
    }
}

QString escapedCell(const QString& cell)
{
    QString text;
    text.reserve(cell.size() + cell.size() / 8);
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const QChar c = cell[i];
        // "--", "---" and "..." would become dashes and an ellipsis; the
        // second and later of a run keep them apart.
        const bool repeatsPunctuation = (c == u'-' || c == u'.') && i > 0 && cell[i - 1] == c;
        if (isSpecialInCell(c) || repeatsPunctuation)
            text += u'\\';
        text += c;
    }
    // A carriage return ends a Markdown line as a line feed does; a Windows
    // line break becomes one space like a plain one.
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return unicode::trimmingSpacesAndTabs(text);
}

// Whether escapedCell would return `cell` as it is: nearly every cell of a
// captured data frame, which is then copied without a text of its own.
bool isWrittenAsItIs(QStringView cell)
{
    if (cell.isEmpty())
        return true;
    if (unicode::isSpaceOrTab(cell.front().unicode()) || unicode::isSpaceOrTab(cell.back().unicode()))
        return false;
    QChar previous;
    for (const QChar c : cell) {
        if (isSpecialInCell(c) || c == u'\n' || c == u'\r' || ((c == u'-' || c == u'.') && previous == c))
            return false;
        previous = c;
    }
    return true;
}

// Copies `text` to `out`, returning the end of the copy. A cell of a data
// frame is a few characters, which a call to copy memory costs several
// times: those go in fixed-size moves.
QChar* copyCharacters(QStringView text, QChar* out)
{
    qsizetype n = text.size();
    if (n > 16)
        return std::copy(text.cbegin(), text.cend(), out);
    const QChar* from = text.data();
    for (; n >= 4; n -= 4, from += 4, out += 4)
        std::memcpy(out, from, 4 * sizeof(QChar));
    if (n >= 2) {
        std::memcpy(out, from, 2 * sizeof(QChar));
        n -= 2;
        from += 2;
        out += 2;
    }
    if (n == 1)
        *out++ = *from;
    return out;
}

// Rows [from, to) of a table: their Markdown's length and the cells of
// theirs that need escaping, escaped, with their indices counted from the
// stretch's first cell; where they are written.
struct RowStretch {
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype length = 0;
    QStringList escaped;
    QList<qsizetype> escapedAt;
    QChar* out = nullptr;
};

// A table is written on several threads from this many cells on each.
constexpr qsizetype cellsPerThread = 1 << 16;

// Rows after the first begin with the line feed that ends the one before.
void measureRows(const QList<QStringList>& rows, RowStretch& stretch)
{
    qsizetype cellIndex = 0;
    for (qsizetype r = stretch.from; r < stretch.to; ++r) {
        const QStringList& row = rows[r];
        stretch.length += (r > 0 ? 5 : 4) + 3 * std::max<qsizetype>(row.size() - 1, 0);
        for (const QString& cell : row) {
            if (isWrittenAsItIs(cell)) {
                stretch.length += cell.size();
            } else {
                stretch.escaped.append(escapedCell(cell));
                stretch.escapedAt.append(cellIndex);
                stretch.length += stretch.escaped.constLast().size();
            }
            ++cellIndex;
        }
    }
}

QChar* writeRows(const QList<QStringList>& rows, const RowStretch& stretch, QChar* out)
{
    qsizetype cellIndex = 0;
    qsizetype nextEscaped = 0;
    for (qsizetype r = stretch.from; r < stretch.to; ++r) {
        const QStringList& row = rows[r];
        out = copyCharacters(r > 0 ? QStringView(u"\n| ") : QStringView(u"| "), out);
        for (qsizetype c = 0; c < row.size(); ++c, ++cellIndex) {
            if (c > 0)
                out = copyCharacters(u" | ", out);
            const bool isEscaped
                = nextEscaped < stretch.escapedAt.size() && stretch.escapedAt[nextEscaped] == cellIndex;
            out = copyCharacters(isEscaped ? QStringView(stretch.escaped[nextEscaped++]) : QStringView(row[c]), out);
        }
        out = copyCharacters(u" |", out);
    }
    return out;
}

void appendMarkdownRow(QString& out, const QStringList& row)
{
    out += u"| "_s;
    for (qsizetype c = 0; c < row.size(); ++c) {
        if (c > 0)
            out += u" | "_s;
        const QString& cell = row[c];
        if (isWrittenAsItIs(cell))
            out += cell;
        else
            out += escapedCell(cell);
    }
    out += u" |"_s;
}

} // namespace

QList<QStringList> PaperTable::defaultRows()
{
    return {{u"Column 1"_s, u"Column 2"_s}, {QString(), QString()}};
}

QList<QStringList> PaperTable::normalizedRows(const QList<QStringList>& rows)
{
    qsizetype width = 1;
    for (const QStringList& row : rows)
        width = std::max(width, row.size());
    if (rows.isEmpty())
        return {QStringList(width)};
    // Rows all as wide are the rows themselves, shared: a captured frame's
    // hundred thousand rows are not listed again.
    if (std::ranges::all_of(rows, [&](const QStringList& row) { return row.size() == width; }))
        return rows;
    QList<QStringList> result;
    result.reserve(rows.size());
    for (const QStringList& row : rows) {
        // A row already as wide is shared, not copied: resizing a shared
        // list copies it even to its own size, a cost in a captured frame of
        // a hundred thousand rows.
        if (row.size() == width) {
            result.append(row);
            continue;
        }
        QStringList padded = row;
        padded.resize(width);
        result.append(std::move(padded));
    }
    return result;
}

PaperTable PaperTable::fromPayload(QStringView json)
{
    const std::expected<QJsonValue, json::ParseError> parsed = json::parseValue(json.toUtf8());
    if (parsed) {
        std::optional<QList<QStringList>> rows = rowsFromJson(*parsed);
        if (rows && !rows->isEmpty())
            return normalized(*rows);
    }
    return normalized(defaultRows());
}

QString PaperTable::payload() const
{
    return QString::fromUtf8(QJsonDocument(rowsToJson(rows)).toJson(QJsonDocument::Compact));
}

PaperTable PaperTable::appendingRow() const
{
    QList<QStringList> result = rows;
    result.append(QStringList(firstRowWidth(rows)));
    return normalized(result);
}

PaperTable PaperTable::appendingColumn() const
{
    QList<QStringList> result = rows;
    for (QStringList& row : result)
        row.append(QString());
    return normalized(result);
}

PaperTable PaperTable::insertingRow(qsizetype index) const
{
    QList<QStringList> result = rows;
    const qsizetype position = std::min(std::max(index, qsizetype(1)), result.size());
    result.insert(position, QStringList(firstRowWidth(rows)));
    return normalized(result);
}

PaperTable PaperTable::insertingColumn(qsizetype index) const
{
    const qsizetype position = std::min(std::max(index, qsizetype(0)), firstRowWidth(rows));
    QList<QStringList> result = rows;
    for (QStringList& row : result)
        row.insert(std::min(position, row.size()), QString());
    return normalized(result);
}

PaperTable PaperTable::removingColumn(qsizetype index) const
{
    const qsizetype width = firstRowWidth(rows);
    if (width < 2 || index < 0 || index >= width)
        return *this;
    QList<QStringList> result = rows;
    for (QStringList& row : result) {
        if (index < row.size())
            row.removeAt(index);
    }
    return normalized(result);
}

PaperTable PaperTable::settingCell(qsizetype row, qsizetype column, const QString& text) const
{
    if (row < 0 || row >= rows.size() || column < 0 || column >= firstRowWidth(rows))
        return *this;
    // Padding first gives a short row the cell to set.
    PaperTable result = normalized(rows);
    result.rows[row][column] = text;
    return result;
}

QString PaperTable::markdown() const
{
    QString text;
    appendMarkdown(text);
    return text;
}

void PaperTable::appendMarkdown(QString& text) const
{
    const QList<QStringList> written = rows.isEmpty() ? normalizedRows(rows) : rows;
    // A captured frame's million cells are written straight into the text,
    // grown once to its final length: appending them one by one costs several
    // times the copying. The rows after the header are measured (the few
    // cells that need escaping escaped on the way), then written, in
    // stretches on several threads for a frame: each writes its own part.
    const qsizetype width = written.first().size();
    const qsizetype body = written.size() - 1;
    const qsizetype threads
        = std::clamp<qsizetype>(std::min<qsizetype>(QThread::idealThreadCount(), body * width / cellsPerThread), 1, 8);
    std::vector<RowStretch> stretches(static_cast<size_t>(threads));
    for (qsizetype t = 0; t < threads; ++t) {
        stretches[size_t(t)].from = 1 + body * t / threads;
        stretches[size_t(t)].to = 1 + body * (t + 1) / threads;
    }
    const auto inParallel = [&](const auto& work) {
        std::vector<std::jthread> workers;
        for (size_t t = 1; t < stretches.size(); ++t)
            workers.emplace_back([&, t] { work(stretches[t]); });
        work(stretches.front());
    };
    inParallel([&](RowStretch& stretch) { measureRows(written, stretch); });
    RowStretch header{0, 1};
    measureRows(written, header);
    qsizetype length = header.length + 5 + (width > 0 ? 3 + 6 * (width - 1) : 0);
    for (const RowStretch& stretch : stretches)
        length += stretch.length;
    const qsizetype start = text.size();
    // Grown to just what it needs: growing leaves room for as much again.
    if (text.capacity() < start + length)
        text.reserve(start + length);
    text.resize(start + length);
    QChar* out = text.data() + start;
    out = writeRows(written, header, out);
    out = copyCharacters(u"\n| ", out);
    for (qsizetype c = 0; c < width; ++c)
        out = copyCharacters(c > 0 ? u" | ---" : u"---", out);
    out = copyCharacters(u" |", out);
    for (RowStretch& stretch : stretches) {
        stretch.out = out;
        out += stretch.length;
    }
    Q_ASSERT(out == text.constData() + text.size());
    inParallel([&](const RowStretch& stretch) { writeRows(written, stretch, stretch.out); });
}

QString PaperTable::markdownRow(const QStringList& row)
{
    QString text;
    appendMarkdownRow(text, row);
    return text;
}

std::optional<PaperTable> PaperTable::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    std::optional<QList<QStringList>> decoded = rowsFromJson(value.toObject().value(u"rows"_s));
    if (!decoded)
        return std::nullopt;
    return PaperTable{.rows = std::move(*decoded)};
}

QJsonObject PaperTable::toJson() const
{
    return QJsonObject{{u"rows"_s, rowsToJson(rows)}};
}

} // namespace lumivarka
