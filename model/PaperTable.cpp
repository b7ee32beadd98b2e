#include "model/PaperTable.h"

#include "platform/Json.h"
#include "platform/Unicode.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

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
    const QStringView special = u"\\|`*_[]<&~$\"'";
    return special.contains(c);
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
    QList<QStringList> result;
    result.reserve(rows.size());
    for (const QStringList& row : rows) {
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
    const QList<QStringList> written = rows.isEmpty() ? normalizedRows(rows) : rows;
    QStringList lines;
    lines.reserve(written.size() + 1);
    lines.append(markdownRow(written.first()));
    const QStringList separators(written.first().size(), u"---"_s);
    lines.append(u"| "_s + separators.join(u" | "_s) + u" |"_s);
    for (qsizetype i = 1; i < written.size(); ++i)
        lines.append(markdownRow(written[i]));
    return lines.join(u'\n');
}

QString PaperTable::markdownRow(const QStringList& row)
{
    QStringList cells;
    cells.reserve(row.size());
    for (const QString& cell : row)
        cells.append(escapedCell(cell));
    return u"| "_s + cells.join(u" | "_s) + u" |"_s;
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
