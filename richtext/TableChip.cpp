#include "richtext/TableChip.h"

#include "model/PaperTable.h"
#include "platform/MarkupEscaping.h"
#include "richtext/ElementCaption.h"
#include "richtext/PictureAttachment.h"
#include "richtext/StyledTextBox.h"
#include "richtext/TableCellText.h"
#include "richtext/TextAttributes.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextDocumentFragment>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

double sum(const QList<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0);
}

double wrappedHeight(const QString& text, const QFont& font, double width)
{
    return QFontMetricsF(font)
        .boundingRect(QRectF(0, 0, width, std::numeric_limits<double>::max() / 4), Qt::TextWordWrap, text)
        .height();
}

QStringList words(const QString& text)
{
    QStringList result;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                result.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

// A cell with formulas set as the body sets them; nothing for plain text.
std::optional<TableCellText> cellWithFormulas(const QString& cell, const QFont& font)
{
    // Asked of every cell of a captured frame: the colour, a palette looked
    // up, only for a cell that may hold a formula at all.
    if (!cell.contains(u'$'))
        return std::nullopt;
    return TableCellText::withFormulas(cell, font, PlatformColors::labelColor());
}

// The rows [first, last) that fall where the painter can draw: a table of a
// hundred thousand rows is a picture far taller than any window or page. A
// device whose bounds are not known while it records draws every row.
std::pair<qsizetype, qsizetype> drawnRows(const QPainter& painter, const QList<double>& rowTops, double height)
{
    const qsizetype count = rowTops.size();
    const QPaintDevice* device = painter.device();
    if (device == nullptr || count == 0)
        return {0, count};
    const int type = device->devType();
    if (type != QInternal::Widget && type != QInternal::Image && type != QInternal::Pixmap)
        return {0, count};
    QRectF shown = painter.worldTransform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping())
        shown &= painter.clipBoundingRect();
    if (shown.isEmpty() || shown.bottom() < 0 || shown.top() > height)
        return {0, 0};
    // The row holding the top edge, then every row that starts above the bottom edge.
    const auto firstAfter = std::upper_bound(rowTops.begin(), rowTops.end(), shown.top());
    const qsizetype first = std::max<qsizetype>(0, (firstAfter - rowTops.begin()) - 1);
    const qsizetype last = std::upper_bound(rowTops.begin(), rowTops.end(), shown.bottom()) - rowTops.begin();
    return {first, std::max(first, last)};
}

ParagraphStyle piecePargraphStyle(bool isFirst, bool isLast)
{
    ParagraphStyle style = PaperTheme::centeredTitleParagraphStyle();
    if (isFirst && isLast)
        return style;
    if (!isFirst)
        style.paragraphSpacingBefore = 0;
    if (!isLast)
        style.paragraphSpacing = 6;
    return style;
}

// A cell the JSON holds as it is, between quotes; any other is written by
// the script-safe string writer.
bool needsJsonEscape(const QString& cell)
{
    return std::any_of(
        cell.cbegin(), cell.cend(), [](QChar ch) { return ch.unicode() < 0x20 || ch == u'"' || ch == u'\\'; });
}

// The JSON of the rows [first, last): each row after the table's first
// behind a comma. Measured first, so that the whole text is made once at its
// final length, then written into its place in it.
struct JsonStretch {
    struct Escaped {
        qsizetype row;
        qsizetype column;
        QString literal;
    };

    qsizetype first = 0;
    qsizetype last = 0;
    qsizetype length = 0;
    // Where the stretch is written in the whole text.
    qsizetype offset = 0;
    // The cells that need escaping, in the order they are written.
    std::vector<Escaped> escaped;

    void measure(const TableRows& rows)
    {
        length = 0;
        escaped.clear();
        for (qsizetype r = first; r < last; ++r) {
            const QStringList& row = rows[r];
            length += (r > 0 ? 1 : 0) + 2 + std::max<qsizetype>(row.size() - 1, 0);
            for (qsizetype c = 0; c < row.size(); ++c) {
                if (needsJsonEscape(row[c])) {
                    escaped.push_back(Escaped{r, c, scriptStringLiteral(row[c])});
                    length += escaped.back().literal.size();
                } else {
                    length += row[c].size() + 2;
                }
            }
        }
    }

    // Returns the end of what was written at `out`: `length` characters.
    QChar* write(const TableRows& rows, QChar* out) const
    {
        const auto put = [&out](QStringView text) { out = std::copy(text.begin(), text.end(), out); };
        auto nextEscaped = escaped.cbegin();
        for (qsizetype r = first; r < last; ++r) {
            if (r > 0)
                *out++ = u',';
            *out++ = u'[';
            const QStringList& row = rows[r];
            for (qsizetype c = 0; c < row.size(); ++c) {
                if (c > 0)
                    *out++ = u',';
                if (nextEscaped != escaped.cend() && nextEscaped->row == r && nextEscaped->column == c) {
                    put(nextEscaped->literal);
                    ++nextEscaped;
                    continue;
                }
                *out++ = u'"';
                put(row[c]);
                *out++ = u'"';
            }
            *out++ = u']';
        }
        return out;
    }
};

// A table of more cells than this has its JSON measured and written in
// stretches of rows on several threads: a captured frame's is tens of
// megabytes, written into memory the process has not touched before.
constexpr qsizetype jsonCellsPerThread = 100'000;

} // namespace

QString compactRowsJson(const TableRows& rows)
{
    // Written by hand, into one text of the length it ends with: a manuscript
    // holds many tables, the JSON document classes are slow for this little,
    // and a captured frame's million cells would cost more appended piece by
    // piece than copied. A cell with nothing to escape (nearly every cell of
    // a captured data frame) is copied whole; the few others are escaped
    // while the length is counted, and taken in the same order.
    const qsizetype cells = rows.isEmpty() ? 0 : rows.size() * rows.first().size();
    const qsizetype threads = cells < 2 * jsonCellsPerThread
        ? 1
        : std::clamp<qsizetype>(std::min<qsizetype>(QThread::idealThreadCount(), cells / jsonCellsPerThread), 1, 8);
    std::vector<JsonStretch> stretches(size_t(std::min(threads, std::max<qsizetype>(rows.size(), 1))));
    for (size_t piece = 0; piece < stretches.size(); ++piece) {
        stretches[piece].first = rows.size() * qsizetype(piece) / qsizetype(stretches.size());
        stretches[piece].last = rows.size() * qsizetype(piece + 1) / qsizetype(stretches.size());
    }
    const auto onEachStretch = [&stretches](const auto& work) {
        std::vector<std::jthread> workers;
        for (size_t piece = 1; piece < stretches.size(); ++piece)
            workers.emplace_back([&work, &stretches, piece] { work(stretches[piece]); });
        work(stretches.front());
    };
    onEachStretch([&rows](JsonStretch& stretch) { stretch.measure(rows); });
    qsizetype length = 2;
    for (const JsonStretch& stretch : stretches)
        length += stretch.length;
    QString json(length, Qt::Uninitialized);
    QChar* const text = json.data();
    qsizetype at = 0;
    text[at++] = u'[';
    for (JsonStretch& stretch : stretches) {
        stretch.offset = at;
        at += stretch.length;
    }
    text[at] = u']';
    onEachStretch([&rows, text](JsonStretch& stretch) {
        [[maybe_unused]] const QChar* const end = stretch.write(rows, text + stretch.offset);
        Q_ASSERT(end == text + stretch.offset + stretch.length);
    });
    return json;
}

void setTableAttributes(QTextCharFormat& format, const TableRows& rows, const std::optional<TableSource>& source,
    qint64 number, const QString& caption, const std::optional<QString>& elementID)
{
    setTableElementAttributes(format, source, number, caption, elementID);
    setAttribute(format, TextAttribute::paperTableData, compactRowsJson(rows));
}

void setTableElementAttributes(QTextCharFormat& format, const std::optional<TableSource>& source, qint64 number,
    const QString& caption, const std::optional<QString>& elementID)
{
    setAttribute(format, TextAttribute::paperTableData, QString());
    setAttribute(format, TextAttribute::paperTableNumber, number);
    if (source)
        setAttribute(format, TextAttribute::paperTableSource, source->comment());
    if (!caption.isEmpty())
        setAttribute(format, TextAttribute::paperTableCaption, caption);
    if (elementID)
        setAttribute(format, TextAttribute::paperElementID, *elementID);
}

QFont tableCellFont(qsizetype row, const PaperTheme& theme, double fontSize)
{
    const bool header = row == 0;
    if (theme.explicitFontName) {
        if (SystemFonts::hasFamily(*theme.explicitFontName)) {
            QFont font = SystemFonts::namedFont(*theme.explicitFontName, fontSize);
            font.setBold(header);
            return font;
        }
        return SystemFonts::systemFont(fontSize, header ? QFont::Bold : QFont::Normal);
    }
    QFont font = SystemFonts::systemFont(fontSize, header ? QFont::DemiBold : QFont::Normal);
    if (theme.typeface == EditorTypeface::serif)
        font = SystemFonts::withSerifDesign(font);
    return font;
}

bool holdsManyTableCells(const TableRows& rows)
{
    static constexpr qsizetype manyCells = 20'000;
    return !rows.isEmpty() && rows.size() * rows.constFirst().size() >= manyCells;
}

TableCellAdvances::TableCellAdvances(const QFont& font, bool summed)
    : m_metrics(font)
    , m_summed(summed)
{
    m_ascii.fill(-1);
}

double TableCellAdvances::width(const QString& text) const
{
    if (!m_summed)
        return m_metrics.horizontalAdvance(text);
    double total = 0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20 || code >= 0x7F)
            return m_metrics.horizontalAdvance(text);
        double& advance = m_ascii[code];
        if (advance < 0)
            advance = m_metrics.horizontalAdvance(c);
        total += advance;
    }
    return total;
}

std::optional<double> TableCellAdvances::widthWithoutFormulas(const QString& text) const
{
    // One pass over the text, which in a captured frame lies apart from its
    // row's other cells: the dollar sign looked for as the advances are summed.
    double total = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t code = text[i].unicode();
        if (code == u'$')
            return std::nullopt;
        if (!m_summed || code < 0x20 || code >= 0x7F) {
            if (text.indexOf(u'$', i) >= 0)
                return std::nullopt;
            return m_metrics.horizontalAdvance(text);
        }
        double& advance = m_ascii[code];
        if (advance < 0)
            advance = m_metrics.horizontalAdvance(QChar(code));
        total += advance;
    }
    return total;
}

void TableCellAdvances::readAsciiAdvances()
{
    for (char16_t code = 0x20; code < 0x7F; ++code) {
        if (m_ascii[code] < 0)
            m_ascii[code] = m_metrics.horizontalAdvance(QChar(code));
    }
}

std::optional<double> TableCellAdvances::asciiWidth(QStringView text) const
{
    double total = 0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20 || code >= 0x7F || code == u'$')
            return std::nullopt;
        total += m_ascii[code];
    }
    return total;
}

namespace {

// A table of more cells than this has its cells' advances summed in
// stretches of rows on several threads.
constexpr qsizetype measuredCellsPerThread = 100'000;

// The natural widths of the columns at each of `fontSizes`, with what
// fitColumnWidths hands on to renderTablePiece; the cells are read once
// for all the sizes.
QList<FittedColumns> naturalColumns(const TableRows& rows, const PaperTheme& theme, const QList<double>& fontSizes)
{
    const qsizetype columns = rows.isEmpty() ? 1 : std::max<qsizetype>(rows.constFirst().size(), 1);
    const bool many = holdsManyTableCells(rows);
    // Only the header row has a font of its own.
    struct Measure {
        QFont headerFont;
        QFont bodyFont;
        TableCellAdvances header;
        TableCellAdvances body;
        FittedColumns columns;
    };
    std::vector<Measure> measures;
    measures.reserve(size_t(fontSizes.size()));
    for (const double fontSize : fontSizes) {
        const QFont headerFont = tableCellFont(0, theme, fontSize);
        const QFont bodyFont = tableCellFont(1, theme, fontSize);
        measures.push_back(
            Measure{headerFont, bodyFont, TableCellAdvances(headerFont, many), TableCellAdvances(bodyFont, many),
                FittedColumns{QList<double>(columns, 0), fontSize, QList<double>(many ? columns : 0, 0)}});
    }
    const auto measureCell = [&measures, many](qsizetype r, qsizetype c, const QString& cell) {
        for (Measure& measure : measures) {
            const TableCellAdvances& advances = r == 0 ? measure.header : measure.body;
            const std::optional<double> plain = advances.widthWithoutFormulas(cell);
            const auto formulas
                = plain ? std::nullopt : cellWithFormulas(cell, r == 0 ? measure.headerFont : measure.bodyFont);
            const double width = plain ? *plain : formulas ? formulas->naturalWidth() : advances.width(cell);
            FittedColumns& fitted = measure.columns;
            fitted.widths[c] = std::max(fitted.widths[c], width);
            if (many) {
                double& widest = fitted.widestLines[c];
                widest = formulas || widest < 0 ? -1 : std::max(widest, width);
            }
        }
    };
    const qsizetype cells = rows.size() * columns;
    const qsizetype threads = !many || cells < 2 * measuredCellsPerThread
        ? 1
        : std::clamp<qsizetype>(std::min<qsizetype>(QThread::idealThreadCount(), cells / measuredCellsPerThread), 1, 8);
    if (threads == 1) {
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QStringList& row = rows[r];
            for (qsizetype c = 0; c < columns && c < row.size(); ++c)
                measureCell(r, c, row[c]);
        }
    } else {
        // The body's cells of printable ASCII are summed on the threads from
        // the advances read here; the header and the few other cells
        // (formulas, other scripts) are measured here afterwards, as above.
        for (Measure& measure : measures)
            measure.body.readAsciiAdvances();
        struct Stretch {
            qsizetype first = 0;
            qsizetype last = 0;
            // Per size, the widest summed cell of each column.
            std::vector<QList<double>> widest;
            std::vector<std::pair<qsizetype, qsizetype>> others;
        };
        std::vector<Stretch> stretches{size_t(threads)};
        const qsizetype bodyRows = rows.size() - 1;
        const auto sumStretch = [&rows, &measures, columns](Stretch& stretch) {
            stretch.widest.assign(measures.size(), QList<double>(columns, 0));
            for (qsizetype r = stretch.first; r < stretch.last; ++r) {
                const QStringList& row = rows[r];
                for (qsizetype c = 0; c < columns && c < row.size(); ++c) {
                    const QString& cell = row[c];
                    for (size_t m = 0; m < measures.size(); ++m) {
                        const std::optional<double> width = measures[m].body.asciiWidth(cell);
                        if (!width) {
                            stretch.others.emplace_back(r, c);
                            break;
                        }
                        stretch.widest[m][c] = std::max(stretch.widest[m][c], *width);
                    }
                }
            }
        };
        {
            std::vector<std::jthread> workers;
            for (size_t piece = 0; piece < stretches.size(); ++piece) {
                stretches[piece].first = 1 + bodyRows * qsizetype(piece) / threads;
                stretches[piece].last = 1 + bodyRows * qsizetype(piece + 1) / threads;
                if (piece > 0)
                    workers.emplace_back(sumStretch, std::ref(stretches[piece]));
            }
            sumStretch(stretches.front());
        }
        const QStringList& header = rows.constFirst();
        for (qsizetype c = 0; c < columns && c < header.size(); ++c)
            measureCell(0, c, header[c]);
        for (const Stretch& stretch : stretches) {
            for (size_t m = 0; m < measures.size(); ++m) {
                FittedColumns& fitted = measures[m].columns;
                for (qsizetype c = 0; c < columns; ++c) {
                    fitted.widths[c] = std::max(fitted.widths[c], stretch.widest[m][c]);
                    if (fitted.widestLines[c] >= 0)
                        fitted.widestLines[c] = std::max(fitted.widestLines[c], stretch.widest[m][c]);
                }
            }
            for (const auto& [r, c] : stretch.others)
                measureCell(r, c, rows[r][c]);
        }
    }
    QList<FittedColumns> result;
    for (Measure& measure : measures) {
        for (double& width : measure.columns.widths)
            width = std::clamp(width + 22, 50.0, 240.0);
        result.append(std::move(measure.columns));
    }
    return result;
}

FittedColumns naturalColumns(const TableRows& rows, const PaperTheme& theme, double fontSize)
{
    return naturalColumns(rows, theme, QList<double>{fontSize}).takeFirst();
}

} // namespace

QList<double> naturalColumnWidths(const TableRows& rows, const PaperTheme& theme, double fontSize)
{
    return naturalColumns(rows, theme, fontSize).widths;
}

QList<double> minimumColumnWidths(const TableRows& rows, const PaperTheme& theme, double fontSize)
{
    const qsizetype columns = rows.isEmpty() ? 1 : std::max<qsizetype>(rows.constFirst().size(), 1);
    QList<double> widths(columns, 36);
    const bool many = holdsManyTableCells(rows);
    const QFont headerFont = tableCellFont(0, theme, fontSize);
    const QFont bodyFont = tableCellFont(1, theme, fontSize);
    const TableCellAdvances header(headerFont, many);
    const TableCellAdvances body(bodyFont, many);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QFont& font = r == 0 ? headerFont : bodyFont;
        const TableCellAdvances& advances = r == 0 ? header : body;
        const double cap = r == 0 ? 110 : 150;
        for (qsizetype c = 0; c < columns && c < rows[r].size(); ++c) {
            double widest = 0;
            if (const auto formulas = cellWithFormulas(rows[r][c], font)) {
                widest = formulas->widestPiece();
            } else {
                for (const QString& word : words(rows[r][c]))
                    widest = std::max(widest, advances.width(word));
            }
            if (widest > 0)
                widths[c] = std::max(widths[c], std::min(std::ceil(widest) + 14, cap));
        }
    }
    return widths;
}

std::optional<FittedColumns> fitColumnWidths(const TableRows& rows, const PaperTheme& theme, double maxWidth)
{
    // A table of many cells is read once for both sizes: its cells lie
    // scattered over memory, and reading them is most of measuring them.
    QList<FittedColumns> natural12
        = naturalColumns(rows, theme, holdsManyTableCells(rows) ? QList<double>{12, 10.5} : QList<double>{12});
    if (sum(natural12.constFirst().widths) <= maxWidth)
        return natural12.takeFirst();
    FittedColumns fitted = natural12.size() > 1 ? natural12.takeLast() : naturalColumns(rows, theme, 10.5);
    const QList<double> natural = fitted.widths;
    const double total = sum(natural);
    if (total <= maxWidth)
        return fitted;
    const QList<double> minimum = minimumColumnWidths(rows, theme, 10.5);
    if (sum(minimum) > maxWidth)
        return std::nullopt;
    QList<double> widths(natural.size());
    for (qsizetype c = 0; c < natural.size(); ++c)
        widths[c] = std::max(minimum.value(c), natural[c] * maxWidth / total);
    const double scaled = sum(widths);
    if (scaled > maxWidth) {
        double slack = 0;
        for (qsizetype c = 0; c < widths.size(); ++c)
            slack += std::max(widths[c] - minimum.value(c), 0.0);
        if (slack > 0) {
            for (qsizetype c = 0; c < widths.size(); ++c)
                widths[c] -= std::max(widths[c] - minimum.value(c), 0.0) * (scaled - maxWidth) / slack;
        }
    }
    return FittedColumns{widths, 10.5};
}

QList<TableRows> splitTableColumns(const TableRows& rows, const PaperTheme& theme, double maxWidth)
{
    const qsizetype columns = rows.isEmpty() ? 0 : rows.constFirst().size();
    if (columns <= 2 || fitColumnWidths(rows, theme, maxWidth))
        return {rows};
    const QList<double> minimum = minimumColumnWidths(rows, theme, 10.5);
    QList<QList<qsizetype>> groups;
    QList<qsizetype> group{1};
    double running = minimum[0] + minimum[1];
    for (qsizetype c = 2; c < columns; ++c) {
        if (maxWidth < running + minimum[c]) {
            groups.append(group);
            group.clear();
            running = minimum[0];
        }
        group.append(c);
        running += minimum[c];
    }
    groups.append(group);
    if (groups.size() < 2)
        return {rows};
    QList<TableRows> pieces;
    for (const QList<qsizetype>& columnsOfGroup : std::as_const(groups)) {
        TableRows piece;
        for (const QStringList& row : rows) {
            QStringList cells{row.value(0)};
            for (const qsizetype c : columnsOfGroup)
                cells.append(row.value(c));
            piece.append(cells);
        }
        pieces.append(PaperTable::normalizedRows(piece));
    }
    return pieces;
}

AttachmentImage renderTablePiece(const TableRows& rows, const QList<double>& columnWidths, const PaperTheme& theme,
    double fontSize, const QList<double>& widestLines)
{
    const double width = std::max(1.0, sum(columnWidths));
    QList<double> rowHeights;
    // Only the few cells that hold formulas, by row and column: a captured
    // frame has a million cells and hardly any formula.
    std::map<std::pair<qsizetype, qsizetype>, TableCellText> formulaCells;
    rowHeights.reserve(rows.size());
    // In a table of many cells a cell whose summed advances fit its column
    // is one line high, as every other such cell of its row's font: only the
    // cells that may wrap are laid out.
    const bool many = holdsManyTableCells(rows);
    const QFont headerFont = tableCellFont(0, theme, fontSize);
    const QFont bodyFont = tableCellFont(1, theme, fontSize);
    const TableCellAdvances headerAdvances(headerFont, true);
    const TableCellAdvances bodyAdvances(bodyFont, true);
    const double headerLine = wrappedHeight(u"0"_s, headerFont, 1000);
    const double bodyLine = wrappedHeight(u"0"_s, bodyFont, 1000);
    const auto available
        = [&columnWidths](qsizetype c) { return std::max(c < columnWidths.size() ? columnWidths[c] - 14 : 36, 8.0); };
    // The columns whose every cell, formula-free, is known to fit on one
    // line: their cells' text need not be read again (a captured frame's
    // million cells are scattered over memory).
    QList<bool> oneLine(many ? widestLines.size() : 0);
    for (qsizetype c = 0; c < oneLine.size(); ++c)
        oneLine[c] = widestLines[c] >= 0 && widestLines[c] + 1 < available(c);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QFont& font = r == 0 ? headerFont : bodyFont;
        double tallest = 0;
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            if (c < oneLine.size() && oneLine[c]) {
                // Where a line is no taller than a row at its least, the
                // cell is not looked at: it lies apart from its row.
                const double line = std::ceil(r == 0 ? headerLine : bodyLine);
                if (line + 12 > 28 && !rows[r][c].isEmpty())
                    tallest = std::max(tallest, line);
                continue;
            }
            const std::optional<TableCellText> formulas = cellWithFormulas(rows[r][c], font);
            if (formulas)
                formulaCells.emplace(std::pair(r, c), *formulas);
            if (rows[r][c].isEmpty())
                continue;
            double cellHeight = 0;
            if (formulas)
                cellHeight = formulas->height(available(c));
            else if (many && (r == 0 ? headerAdvances : bodyAdvances).width(rows[r][c]) + 1 < available(c))
                cellHeight = r == 0 ? headerLine : bodyLine;
            else
                cellHeight = wrappedHeight(rows[r][c], font, available(c));
            tallest = std::max(tallest, std::ceil(cellHeight));
        }
        rowHeights.append(std::max(tallest + 12, 28.0));
    }
    const double height = std::max(28.0, sum(rowHeights));
    // Where each row starts, for drawing only the rows the painter shows.
    QList<double> rowTops;
    rowTops.reserve(rows.size() + 1);
    double top = 0;
    for (const double rowHeight : std::as_const(rowHeights)) {
        rowTops.append(top);
        top += rowHeight;
    }
    const QColor strong = PlatformColors::tertiaryLabelColor();
    const QColor thin = PlatformColors::quaternaryLabelColor();
    const QColor text = PlatformColors::labelColor();
    return AttachmentImage{
        QSizeF(width, height + 1), [=](QPainter& painter) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(strong, 1.2));
            painter.drawLine(QPointF(0, 0.6), QPointF(width, 0.6));
            if (rows.size() > 1) {
                painter.setPen(QPen(thin, 0.75));
                painter.drawLine(QPointF(0, rowHeights[0]), QPointF(width, rowHeights[0]));
            }
            painter.setPen(QPen(strong, 1.2));
            painter.drawLine(QPointF(0, height - 0.6), QPointF(width, height - 0.6));
            const auto [first, last] = drawnRows(painter, rowTops, height);
            double y = rowTops.value(first, 0);
            for (qsizetype r = first; r < last; ++r) {
                const double rowHeight = rowHeights.value(r, 28);
                double x = 0;
                const QFont& font = r == 0 ? headerFont : bodyFont;
                painter.setFont(font);
                painter.setPen(text);
                for (qsizetype c = 0; c < rows[r].size(); ++c) {
                    const double columnWidth = columnWidths.value(c, 50);
                    const QString& cell = rows[r][c];
                    const auto found = formulaCells.find(std::pair(r, c));
                    if (found != formulaCells.end()) {
                        const TableCellText& formulas = found->second;
                        const double boxWidth = std::max(columnWidth - 14, 8.0);
                        const double textHeight = formulas.height(boxWidth);
                        formulas.draw(painter, QPointF(x + 8, y + std::round((rowHeight - textHeight) / 2)), boxWidth);
                    } else if (!cell.isEmpty()) {
                        const double boxWidth = std::max(columnWidth - 14, 8.0);
                        const double textHeight = wrappedHeight(cell, font, boxWidth);
                        painter.drawText(
                            QRectF(x + 8, y + std::round((rowHeight - textHeight) / 2), boxWidth, textHeight),
                            Qt::TextWordWrap, cell);
                    }
                    x += columnWidth;
                }
                y += rowHeight;
            }
            painter.restore();
        }};
}

StyledText makeTableChip(const TableRows& rows, const std::optional<TableSource>& source, qint64 number,
    const QString& caption, const std::optional<QString>& elementID, const PaperTheme& theme)
{
    const QString title = theme.labels.inTextName(ReferenceKind::table) + u' ' + QString::number(number);
    const CaptionStyle& style = theme.labels.presentation.tableCaption;
    const StyledText captionText = makeTableCaption(title, caption, style);
    const double maxWidth = theme.figureMaxWidth;

    struct Piece {
        TableRows rows;
        QList<double> widths;
        double fontSize = 10.5;
    };
    QList<Piece> pieces;
    for (const TableRows& pieceRows : splitTableColumns(rows, theme, maxWidth)) {
        if (const std::optional<FittedColumns> fitted = fitColumnWidths(pieceRows, theme, maxWidth))
            pieces.append(Piece{pieceRows, fitted->widths, fitted->fontSize});
        else
            pieces.append(Piece{pieceRows, minimumColumnWidths(pieceRows, theme, 10.5), 10.5});
    }
    double widest = 0;
    for (const Piece& piece : std::as_const(pieces))
        widest = std::max(widest, sum(piece.widths));

    QTextCharFormat tableFormat;
    setTableAttributes(tableFormat, rows, source, number, caption, elementID);
    tableFormat.setFont(theme.bodyFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);

    StyledText result;
    const qsizetype last = pieces.size() - 1;
    const qsizetype captionPiece = style.above ? 0 : last;
    for (qsizetype k = 0; k <= last; ++k) {
        Piece& piece = pieces[k];
        const double pieceWidth = sum(piece.widths);
        if (pieces.size() > 1 && pieceWidth > 0 && pieceWidth < widest) {
            for (double& width : piece.widths)
                width *= widest / pieceWidth;
        }
        const AttachmentImage table = renderTablePiece(piece.rows, piece.widths, theme, piece.fontSize);
        AttachmentImage picture = table;
        if (k == captionPiece && !theme.captionsInMargin)
            picture = captionedPicture(table, captionText, style.above, 0, pictureTextDevice(theme));
        const double pictureHeight = picture.size.height();
        const double heightLimit = pictureHeight > 1 ? theme.tableMaxHeight / pictureHeight : theme.tableMaxHeight;
        const double scale = std::min({1.0, maxWidth / std::max(1.0, picture.size.width()), heightLimit});
        const QTextBlockFormat paragraph = piecePargraphStyle(k == 0, k == last).toBlockFormat();
        if (k > 0)
            result.append(u"\n"_s, tableFormat, paragraph);
        QTextCharFormat format = tableFormat;
        if (k == last && theme.captionsInMargin) {
            const std::unique_ptr<QTextDocument> note = marginNoteCaption(captionText).toDocument();
            format.setProperty(
                propertyID(TextAttribute::paperMarginNote), QVariant::fromValue(QTextDocumentFragment(note.get())));
        }
        const QRectF bounds(0, 0, std::round(picture.size.width() * scale), std::round(pictureHeight * scale));
        result.append(
            StyledText::attachmentCharacter(std::make_shared<PictureAttachment>(picture, bounds), format, paragraph));
    }
    return result;
}

} // namespace lumivarka
