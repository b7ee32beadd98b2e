/*
 * Draws and edits a table inside a text document: a scrolling grid, a caption, and buttons that
 * appear under the pointer. The grid view paints every cell's text itself, and a line-edit field
 * is made for a cell only when something asks for it. Fields report keys, focus and typing back to
 * the container, which writes cell and caption text into the shared attachment. Structural changes
 * such as adding or deleting rows are not made here but posted to the editor as actions. Measured
 * column widths feed painting, hit-testing and layout alike, so they must be dropped before layout
 * whenever cell text changes.
 */
#include "inline/TableContainerView.h"

#include "editor/PaperColumnTextView.h"
#include "model/ComputeLanguage.h"
#include "platform/LongWork.h"
#include "richtext/TableChip.h"
#include "theme/PaperTheme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Halves away from zero, as the layout's rounding is specified.
double roundHalfAway(double value)
{
    return std::round(value);
}

// Reads the palette on each call, so a later paint picks up a changed colour scheme. A colour
// copied into a label's palette stays as it was.
QColor labelColor(double alpha)
{
    QColor color = QApplication::palette().color(QPalette::WindowText);
    color.setAlphaF(float(alpha));
    return color;
}

QColor accentColor(double alpha = 1)
{
    QColor color = QApplication::palette().color(QPalette::Highlight);
    color.setAlphaF(float(alpha));
    return color;
}

QFont sizedFont(double pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // Qt takes whole pixels only, so halves go up: 12.5 gives 13 pixels and 10.5 gives 11.
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setWeight(weight);
    return font;
}

// The height the text needs when wrapped at the given width. The width is held to at least 1 and
// the rectangle is a million high, so only wrapping decides the result.
double boundingHeight(const QString& text, const QFont& font, double width)
{
    const QFontMetricsF metrics(font);
    return metrics
        .boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text)
        .height();
}

// The row or column a menu item acts on, for those that take one.
constexpr const char* menuIndexProperty = "tableMenuIndex";

// Pops the menu up and lets it go when it closes. Not exec(): a loop of its
// own under a press would leave the press unfinished while the menu is open.
void popUp(std::unique_ptr<QMenu> menu, const QPoint& at)
{
    // The menu owns itself from here on: popup() returns at once, so a unique_ptr kept in this
    // function would destroy the menu while it is still opening.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(at);
}

} // namespace

// ---- TableGridView --------------------------------------------------------

TableGridView::TableGridView(TableContainerView* container)
    : m_container(container)
{
}

// Paints in layers: the outer and heading lines, the inner lines, the active cell's tint and
// frame, then the text. Positions come from columns and rowHeight, which the container's
// layoutChildren fills in.
void TableGridView::paintEvent(QPaintEvent* event)
{
    if (m_container == nullptr)
        return;
    QPainter painter(this);
    const double w = width();
    const double h = height();
    painter.setPen(QPen(labelColor(0.55), 1));
    // The half pixel puts a one-wide pen on the middle of a pixel row, so the line is not smeared
    // over two.
    painter.drawLine(QPointF(0, 0.5), QPointF(w, 0.5));
    painter.setPen(QPen(labelColor(0.22), 0.75));
    painter.drawLine(QPointF(0, rowHeight), QPointF(w, rowHeight));
    painter.setPen(QPen(labelColor(0.55), 1));
    painter.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));

    const PaperTable& table = m_container->attachment()->table;
    const QRect exposed = event->rect();
    QPainterPath inner;
    // The lines between the rows the paint shows, and one row beyond either
    // edge: a captured frame's hundred thousand lines made a path far longer
    // than any screen, built and stroked on every paint.
    const qsizetype firstLine = rowHeight > 0 ? std::max<qsizetype>(1, qsizetype(exposed.top() / rowHeight)) : 1;
    const qsizetype endLine = rowHeight > 0
        ? std::min<qsizetype>(table.rows.size(), qsizetype(exposed.bottom() / rowHeight) + 2)
        : table.rows.size();
    for (qsizetype i = firstLine; i < endLine; ++i) {
        const double y = roundHalfAway(double(i) * rowHeight);
        inner.moveTo(0, y);
        inner.lineTo(w, y);
    }
    double x = 0;
    // Stops one column short: the last column's right edge gets no line. With no columns the loop
    // does not run.
    for (qsizetype c = 0; c + 1 < columns.size(); ++c) {
        x += columns[c];
        inner.moveTo(x, 0);
        inner.lineTo(x, h);
    }
    painter.setPen(QPen(labelColor(0.08), 0.5));
    painter.drawPath(inner);

    const std::optional<TableCell> active = m_container->activeCell();
    const qsizetype width0 = table.rows.isEmpty() ? 0 : table.rows.first().size();
    // The active cell is remembered by position and can lie outside a table that has since shrunk,
    // so both indexes are checked before use.
    if (active.has_value() && active->row < table.rows.size() && active->column < width0) {
        double left = 0;
        for (int c = 0; c < active->column && c < columns.size(); ++c)
            left += columns[c];
        // 56 stands in for a column with no measured width. It is also the least width
        // columnWidths() gives, and the other methods fall back to the same number.
        const double cellWidth = active->column < columns.size() ? columns[active->column] : 56;
        const QRectF rect(left, active->row * rowHeight, cellWidth, rowHeight);
        painter.fillRect(rect, accentColor(0.06));
        painter.setPen(QPen(accentColor(), 1.5));
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    }

    // The cells without a field, drawn where their field would show the
    // text: a one-line field's margins, centred on its line.
    if (table.rows.isEmpty() || rowHeight <= 0)
        return;
    // Only exposed rows are visited, clamped to the table, so a repaint of one cell does not walk
    // every row.
    const int firstRow = std::max(0, int(std::floor(exposed.top() / rowHeight)));
    const int lastRow = std::min(int(table.rows.size()) - 1, int(std::floor(exposed.bottom() / rowHeight)));
    painter.setPen(QApplication::palette().color(QPalette::Text));
    for (int r = firstRow; r <= lastRow; ++r) {
        const QFont font = TableContainerView::cellFont(r);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        double left = 0;
        for (int c = 0; c < table.rows[r].size(); ++c) {
            const double cellWidth = c < columns.size() ? columns[c] : 56;
            const double cellLeft = left;
            left += cellWidth;
            // Tested after left has moved on, so that a skipped column still pushes the following
            // ones to their right place.
            if (cellLeft > exposed.right() || left < exposed.left())
                continue;
            const QString& text = table.rows[r][c];
            // A visible field shows its own text over a transparent base. Drawing it here too
            // would put the text down twice.
            if (text.isEmpty() || m_container->hasVisibleCellField(r, c))
                continue;
            const QRectF line = m_container->cellFieldFrame(r, c).adjusted(2, 1, -2, -1);
            const double top = line.top() + std::floor((line.height() - metrics.height() + 1) / 2);
            painter.save();
            // Text wider than its cell is cut at the cell's own margins instead of running into
            // the next column.
            painter.setClipRect(line);
            painter.drawText(QPointF(line.left(), top + metrics.ascent()), text);
            painter.restore();
        }
    }
}

// A press on a cell's text turns the painted cell into a live field. The field is focused, given
// the press, and remembered in m_pressedField, so that the drag and release of the same press
// follow it.
void TableGridView::mousePressEvent(QMouseEvent* event)
{
    if (m_container != nullptr && event->button() == Qt::LeftButton) {
        if (const std::optional<TableCell> cell = m_container->cellAtFieldPoint(event->position())) {
            // This call makes the field if the cell has none yet, so it can take the press that
            // caused it to exist.
            if (TableCellField* field = m_container->cellField(cell->row, cell->column)) {
                m_pressedField = field;
                // The focus a click gives comes only with the pointer's own
                // events, not a forwarded one.
                field->setFocus(Qt::MouseFocusReason);
                forwardToPressedField(event);
                return;
            }
        }
    }
    // The base class ignores the press, so one beside the text goes on to the parent widgets.
    QWidget::mousePressEvent(event);
}

void TableGridView::mouseMoveEvent(QMouseEvent* event)
{
    // The grid received the press, so Qt keeps sending the drag here and not to the field. Passing
    // it on is what lets the pointer select text in a field made a moment ago.
    if (m_pressedField != nullptr && (event->buttons() & Qt::LeftButton)) {
        forwardToPressedField(event);
        return;
    }
    // The text cursor shows only over the part of a cell that a press would turn into a field,
    // because both ask cellAtFieldPoint().
    const bool overText = m_container != nullptr && m_container->cellAtFieldPoint(event->position()).has_value();
    setCursor(overText ? Qt::IBeamCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void TableGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressedField != nullptr) {
        forwardToPressedField(event);
        // Cleared after the release is passed on, since forwarding reads it.
        m_pressedField = nullptr;
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Repeats a mouse event to the pressed field, which callers have set beforehand. The original is
// accepted, so it does not travel on to the parents as well.
void TableGridView::forwardToPressedField(QMouseEvent* event)
{
    QLineEdit* field = m_pressedField;
    // Only the local position is converted; the scene and global positions are the same for both
    // widgets. mapFrom() needs the field to sit inside this grid, which makeCellField() arranges
    // by parenting it here.
    QMouseEvent forwarded(event->type(), field->mapFrom(this, event->position()), event->scenePosition(),
        event->globalPosition(), event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    QApplication::sendEvent(field, &forwarded);
    event->accept();
}

void TableGridView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_container == nullptr)
        return QWidget::contextMenuEvent(event);
    // No menu comes back while the table is not editable, and the event then takes its default
    // way.
    if (std::unique_ptr<QMenu> menu = m_container->contextMenu(QPointF(event->pos()))) {
        popUp(std::move(menu), event->globalPos());
        return;
    }
    QWidget::contextMenuEvent(event);
}

// ---- TableCellField -------------------------------------------------------

TableCellField::TableCellField(TableContainerView* container, TableCell cell)
    : m_container(container)
    , m_cell(cell)
{
}

// Caught in event() because QWidget handles Tab there as a move in the focus chain, before
// keyPressEvent() is called.
bool TableCellField::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_container != nullptr
        && m_container->handleFieldKey(this, static_cast<QKeyEvent*>(event)))
        return true;
    return QLineEdit::event(event);
}

void TableCellField::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_container != nullptr) {
        // The container expects a point in the grid's coordinates, so that it can tell which cell
        // the menu is for.
        if (std::unique_ptr<QMenu> menu
            = m_container->contextMenu(QPointF(mapTo(m_container->gridView(), event->pos())))) {
            popUp(std::move(menu), event->globalPos());
            return;
        }
    }
    QLineEdit::contextMenuEvent(event);
}

void TableCellField::focusInEvent(QFocusEvent* event)
{
    // The base class goes first, so the line edit has finished its own focus handling when the
    // container moves the focus proxy and posts to the editor.
    QLineEdit::focusInEvent(event);
    if (m_container != nullptr)
        m_container->fieldFocusChanged(this, event);
}

void TableCellField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (m_container != nullptr)
        m_container->fieldFocusChanged(this, event);
}

// ---- TableCaptionField ----------------------------------------------------

TableCaptionField::TableCaptionField(TableContainerView* container)
    : QPlainTextEdit(container)
    , m_container(container)
{
}

// The container sees each key first here too. Otherwise Return would put a line break into a
// caption that is kept to one paragraph.
bool TableCaptionField::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_container != nullptr
        && m_container->handleFieldKey(this, static_cast<QKeyEvent*>(event)))
        return true;
    return QPlainTextEdit::event(event);
}

void TableCaptionField::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    if (m_container != nullptr)
        m_container->fieldFocusChanged(this, event);
}

void TableCaptionField::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (m_container != nullptr)
        m_container->fieldFocusChanged(this, event);
}

// ---- TableEdgeAddButton ---------------------------------------------------

TableEdgeAddButton::TableEdgeAddButton(const QString& toolTip, bool destructive, QWidget* parent)
    : QToolButton(parent)
    , m_destructive(destructive)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    // Without focus of its own, a click on the button leaves the keyboard in the cell being
    // edited, and the active cell with it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    hide();
}

void TableEdgeAddButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor hot = m_destructive ? QColor(255, 59, 48) : accentColor();
    // The full-strength colour is only a base: the next line replaces its alpha, 0.14 under the
    // pointer and 0.05 otherwise.
    QColor background = m_hovered ? hot : labelColor(1);
    background.setAlphaF(m_hovered ? 0.14f : 0.05f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    painter.setPen(QPen(m_hovered ? hot : labelColor(0.3), 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre = QRectF(rect()).center();
    // The horizontal stroke alone is a minus, for the buttons that delete. The others get a
    // vertical stroke as well, which makes a plus.
    painter.drawLine(centre - QPointF(3.5, 0), centre + QPointF(3.5, 0));
    if (!m_destructive)
        painter.drawLine(centre - QPointF(0, 3.5), centre + QPointF(0, 3.5));
}

void TableEdgeAddButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QToolButton::enterEvent(event);
}

void TableEdgeAddButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QToolButton::leaveEvent(event);
}

// ---- TableContainerView ---------------------------------------------------

QFont TableContainerView::cellFont(int row)
{
    // Row 0 is the heading row and is bolder. Painting, fields and width measuring all take their
    // font from here, so a column fits what is drawn in it.
    return sizedFont(12.5, row == 0 ? QFont::DemiBold : QFont::Normal);
}

QFont TableContainerView::captionFont(bool italic)
{
    QFont font = sizedFont(12.5, QFont::Normal);
    font.setItalic(italic);
    return font;
}

// The base class is initialised first, from the pointer as it was passed in. Only then is the
// parameter moved into m_attachment.
TableContainerView::TableContainerView(std::shared_ptr<TableTextAttachment> attachment, QWidget* parent)
    : EmbeddedElementView(attachment, parent)
    , m_attachment(std::move(attachment))
{
    // Without tracking, move events come only while a button is held, and the delete buttons could
    // not follow a hovering pointer.
    setMouseTracking(true);
    m_gridScroll = new QScrollArea(this);
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    m_gridScroll->setFocusPolicy(Qt::NoFocus);
    m_gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_gridScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid keeps the size layoutChildren() gives it, which can be wider than the scroll area.
    // That difference is what there is to scroll.
    m_gridScroll->setWidgetResizable(false);
    m_gridScroll->viewport()->setAutoFillBackground(false);
    // A thin bar over the last row's lower margin, so that the grid keeps its
    // height whether it scrolls or not.
    m_gridScroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    m_gridScroll->horizontalScrollBar()->setStyleSheet(
        u"QScrollBar:horizontal { height: 5px; background: transparent; }"
        u"QScrollBar::handle:horizontal { background: rgba(128, 128, 128, 110); border-radius: 2px; min-width: 24px; }"
        u"QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"_s);
    m_gridView = new TableGridView(this);
    m_gridView->setAutoFillBackground(false);
    m_gridView->setMouseTracking(true);
    m_gridScroll->setWidget(m_gridView);
    m_gridScroll->viewport()->setMouseTracking(true);
    m_gridView->installEventFilter(this);
    // Scrolling slides other columns under a pointer that has not moved, so the column a delete
    // button stood for no longer matches its place.
    connect(m_gridScroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideDeleteButtons(); });

    // The order counts: setEditable() touches the caption, the menu button and the rails, which
    // exist only after configureChrome().
    rebuildCellFields();
    configureChrome();
    setEditable(m_isEditable);
}

TableContainerView::~TableContainerView()
{
    // The proxy is a child, gone before the base class is done.
    setFocusProxy(nullptr);
}

// Drops all made fields and takes the row count anew. No field is made here; cellField() does that
// on request. Rows past the count taken here have no fields until this runs again.
void TableContainerView::rebuildCellFields()
{
    for (const auto& [cell, field] : std::as_const(m_fields))
        delete field;
    m_fields.clear();
    m_fieldRows = m_attachment->table.rows.size();
}

// Gives 0 for a row outside the counted ones, so callers can treat such a row as one without cells
// and need no range check of their own.
qsizetype TableContainerView::cellColumns(qsizetype row) const
{
    return row >= 0 && row < m_fieldRows ? std::as_const(m_attachment->table.rows)[row].size() : 0;
}

// Makes the field for one cell, places it and records it. Row and column index the table directly,
// so they must be in range; cellField() checks them first.
TableCellField* TableContainerView::makeCellField(int row, int column)
{
    auto* field = new TableCellField(this, TableCell{row, column});
    // The constructor passes no parent to the line edit, so this is where the grid view takes
    // ownership and the field's coordinates become the grid's.
    field->setParent(m_gridView);
    // Read without detaching: the rows are shared with the table's picture,
    // and a write access would copy every row's list.
    field->setText(std::as_const(m_attachment->table.rows)[row][column]);
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A palette rather than a style sheet: a style sheet per field costs a
    // style object each.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    field->setFont(cellFont(row));
    // Cells filled from a code variable stay read-only even in an editable table. The caption does
    // not have this limit.
    field->setReadOnly(!m_isEditable || m_attachment->source.has_value());
    // setText() leaves the cursor at the end, which would scroll a long text to its tail. From 0
    // the field shows the same beginning that the grid painted.
    field->setCursorPosition(0);
    field->setMouseTracking(true);
    // Moves over a field do not reach the grid or this view, so the filter watches them to keep
    // the delete buttons up to date.
    field->installEventFilter(this);
    // textEdited comes from the user's changes only, so filling the field with setText() is not
    // taken for an edit. The cell is captured by value and outlives this call.
    connect(field, &QLineEdit::textEdited, this,
        [this, cell = TableCell{row, column}](const QString& text) { cellTextChanged(cell, text); });
    const QRectF frame = cellFieldFrame(row, column);
    field->setGeometry(frame.toAlignedRect());
    // A child added to a parent that is already on screen stays hidden until it is shown.
    field->show();
    m_fields[std::pair(row, column)] = field;
    // The grid must repaint here: it painted this text while there was no field, and now leaves it
    // to the field. The 2 pixels around it catch the edges.
    m_gridView->update(frame.toAlignedRect().adjusted(-2, -2, 2, 2));
    return field;
}

int TableContainerView::madeCellFieldCount() const
{
    return int(m_fields.size());
}

// isHidden() tells whether the field itself was hidden. A field in a table that is not on screen
// still counts, which isVisible() would deny.
bool TableContainerView::hasVisibleCellField(int row, int column) const
{
    const auto made = m_fields.find(std::pair(row, column));
    return made != m_fields.end() && !made->second->isHidden();
}

// The frame of a cell's field in grid coordinates. For column 1, with widths 80 and 100, x is 80 +
// 11 = 91 and the width is 100 - 20 = 80. A column without a measured width gets 36, which is 56
// less the same 20.
QRectF TableContainerView::cellFieldFrame(int row, int column) const
{
    const QList<double> widths = columnWidths();
    double x = 0;
    for (int c = 0; c < column; ++c)
        x += c < widths.size() ? widths[c] : 56;
    const bool known = column < widths.size();
    const double w = known ? widths[column] : 56;
    return QRectF(x + 11, row * rowHeight + 6, known ? std::max(w - 20, 10.0) : 36, 18);
}

// Finds the cell whose text area holds a point in grid coordinates. The padding around the text
// gives nothing, so a press there does not open a field.
std::optional<TableCell> TableContainerView::cellAtFieldPoint(QPointF p) const
{
    const PaperTable& table = m_attachment->table;
    const int row = int(std::floor(p.y() / rowHeight));
    // A point above the grid gives a negative row, and this test keeps it from being used as an
    // index below.
    if (p.y() < 0 || row >= table.rows.size())
        return std::nullopt;
    const QList<double> widths = columnWidths();
    double left = 0;
    for (int c = 0; c < table.rows[row].size(); ++c) {
        const double w = c < widths.size() ? widths[c] : 56;
        // The first column whose right edge lies past the point settles the answer, also when the
        // point is only in that column's padding.
        if (p.x() < left + w)
            return cellFieldFrame(row, c).contains(p) ? std::optional(TableCell{row, c}) : std::nullopt;
        left += w;
    }
    return std::nullopt;
}

// Builds the widgets around the grid: menu button, rails, delete buttons, labels and caption. The
// buttons start hidden and are shown on hovering; the rails and delete buttons only post actions.
// Positions are left to layoutChildren().
void TableContainerView::configureChrome()
{
    m_menuButton = new QToolButton(this);
    m_menuButton->setText(u"\u22EF"_s);
    m_menuButton->setAccessibleName(u"Table options"_s);
    m_menuButton->setToolTip(u"Table options"_s);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setFocusPolicy(Qt::NoFocus);
    m_menuButton->hide();
    connect(m_menuButton, &QToolButton::clicked, this, [this] { requestMenu(); });

    m_addRowRail = new TableEdgeAddButton(u"Add a row"_s, false, this);
    m_addColumnRail = new TableEdgeAddButton(u"Add a column"_s, false, this);
    m_deleteColumnButton = new TableEdgeAddButton(u"Delete this column"_s, true, this);
    m_deleteRowButton = new TableEdgeAddButton(u"Delete this row"_s, true, this);
    connect(m_addRowRail, &QToolButton::clicked, this, [this] {
        if (m_isEditable)
            post(ElementAction::tableAddRow);
    });
    connect(m_addColumnRail, &QToolButton::clicked, this, [this] {
        if (m_isEditable)
            post(ElementAction::tableAddColumn);
    });
    connect(m_deleteColumnButton, &QToolButton::clicked, this, [this] {
        if (!m_isEditable || !m_hoveredDeleteColumn.has_value())
            return;
        // Copied out first, because hideDeleteButtons() clears the index it comes from.
        const int index = *m_hoveredDeleteColumn;
        hideDeleteButtons();
        post(ElementAction::tableDeleteColumn, index);
    });
    connect(m_deleteRowButton, &QToolButton::clicked, this, [this] {
        if (!m_isEditable || !m_hoveredDeleteRow.has_value())
            return;
        // Never 0: updateDeleteButtons() offers this button from row 1 on, so the heading row
        // cannot be deleted through it.
        const int index = *m_hoveredDeleteRow;
        hideDeleteButtons();
        post(ElementAction::tableDeleteRow, index);
    });

    m_bindingLabel = new QLabel(this);
    m_bindingLabel->setFont(sizedFont(10.5, QFont::Medium));
    m_bindingLabel->setAlignment(Qt::AlignCenter);
    QPalette tertiary = m_bindingLabel->palette();
    tertiary.setColor(QPalette::WindowText, labelColor(0.3));
    m_bindingLabel->setPalette(tertiary);
    if (const std::optional<TableSource>& source = m_attachment->source) {
        m_bindingLabel->setText(
            u"from "_s + source->variable + u" \u00B7 "_s + languageDisplayName(source->languageRaw));
        m_bindingLabel->setToolTip(u"Filled from the code variable \u201C"_s + source->variable
            + u"\u201D. Use \u22EF to refill or detach."_s);
    } else {
        m_bindingLabel->hide();
    }

    m_numberLabel = new QLabel(this);
    m_numberLabel->setFont(sizedFont(12.5, QFont::DemiBold));
    QPalette secondary = m_numberLabel->palette();
    secondary.setColor(QPalette::WindowText, labelColor(0.55));
    m_numberLabel->setPalette(secondary);

    m_captionField = new TableCaptionField(this);
    m_captionField->setPlainText(m_attachment->caption);
    m_captionField->setPlaceholderText(u"Add a caption\u2026"_s);
    m_captionField->setFont(captionFont(m_attachment->captionStyle.italicTitle));
    m_captionField->setFrameShape(QFrame::NoFrame);
    m_captionField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_captionField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_captionField->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_captionField->setStyleSheet(u"QPlainTextEdit { background: transparent; }"_s);
    m_captionField->document()->setDocumentMargin(1);
    m_captionField->setTabChangesFocus(true);
    // Connected after the caption has been filled, so that loading the text is not reported as an
    // edit.
    connect(m_captionField, &QPlainTextEdit::textChanged, this, [this] { captionTextChanged(); });
}

// The way to a cell's field: returns the one already made or makes it now, and gives null outside
// the table. Until a cell is asked for, it costs no widget.
TableCellField* TableContainerView::cellField(int row, int column) const
{
    if (column < 0 || column >= cellColumns(row))
        return nullptr;
    if (const auto made = m_fields.find(std::pair(row, column)); made != m_fields.end())
        return made->second;
    // Making a field changes no state a caller sees but the field itself.
    return const_cast<TableContainerView*>(this)->makeCellField(row, column);
}

// Widths come from the widest text in each column and are kept until cellTextChanged() drops them.
// Without that cache each hit test, paint and layout would measure the whole table again.
QList<double> TableContainerView::columnWidths() const
{
    if (m_cachedColumnWidths.has_value())
        return *m_cachedColumnWidths;
    const PaperTable& table = m_attachment->table;
    // The first row sets the number of columns. An empty table still counts one, so the grid has
    // some width.
    const qsizetype n = table.rows.isEmpty() || table.rows.first().isEmpty() ? 1 : table.rows.first().size();
    // Every cell is measured: a table of a hundred thousand keeps the main
    // thread for a while.
    static constexpr qsizetype manyCells = 20'000;
    // Held in an optional so that the scope can be opened inside the condition and still last
    // until the function returns, while smaller tables open none.
    std::optional<longWork::Scope> measuring;
    if (n * table.rows.size() >= manyCells)
        measuring.emplace();
    // Row by row, each row's cells read together: a captured frame's cells
    // lie in memory in the order they were read.
    const bool many = holdsManyTableCells(table.rows);
    // Headings and body use different fonts, so each has its own measurer. Row 1 stands for every
    // body row, since cellFont() treats only row 0 differently.
    const TableCellAdvances header(cellFont(0), many);
    const TableCellAdvances body(cellFont(1), many);
    QList<double> widest(n, 0);
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const QStringList& row = table.rows[r];
        const TableCellAdvances& advances = r == 0 ? header : body;
        // A row may be shorter than the first, and its missing cells count as nothing. Cells
        // beyond the first row's count are not measured.
        for (qsizetype c = 0; c < n && c < row.size(); ++c)
            widest[c] = std::max(widest[c], advances.width(row[c]));
    }
    QList<double> widths;
    widths.reserve(n);
    // The 26 covers the 20 that cellFieldFrame() takes off, and 6 to spare. A text 20 wide gives
    // 46, raised to 56; one of 100 gives 126; one of 300 is held to 260.
    for (const double width : std::as_const(widest))
        widths.append(std::clamp(width + 26, 56.0, 260.0));
    m_cachedColumnWidths = widths;
    return widths;
}

// Places the number and the caption text for a given width, starting at height y. It moves no
// widget, so it serves both for asking heights and for the real layout.
TableContainerView::CaptionFrames TableContainerView::captionLayout(double w, double y) const
{
    const CaptionStyle& style = m_attachment->captionStyle;
    const QString lead = style.lead(m_attachment->referenceLabel, int(m_attachment->number));
    // The field has the newest text. The attachment's copy serves only while there is no field.
    QString text = m_captionField != nullptr ? m_captionField->toPlainText() : m_attachment->caption;
    // An empty caption is measured as its placeholder, so the prompt has room to be read.
    if (text.isEmpty())
        text = u"Add a caption\u2026"_s;
    const QFont numberFont = m_numberLabel != nullptr ? m_numberLabel->font() : sizedFont(12.5, QFont::DemiBold);
    const QFont font = captionFont(style.italicTitle);
    if (style.stacked) {
        const double h = boundingHeight(text, font, std::max(w - 8, 60.0));
        const double ch = std::max(std::ceil(h) + 6, 20.0);
        return {QRectF(2, y, w - 2, 20), QRectF(0, y + 20, w, ch)};
    }
    // A long lead is held to 120, so that it cannot use up the caption's room.
    const double lw = std::min(QFontMetricsF(numberFont).horizontalAdvance(lead) + 2, 120.0);
    const double available = std::max(w - lw - 6 - 16, 60.0);
    const double tw = QFontMetricsF(font).horizontalAdvance(text) + 8;
    double cw = 0;
    double ch = 20;
    // A caption that fits gets a frame as wide as its text, so number and caption are centred as a
    // pair. A longer one takes all the available width and grows downwards by wrapping.
    if (tw <= available) {
        cw = std::max(tw, 60.0);
    } else {
        cw = available;
        ch = std::max(std::ceil(boundingHeight(text, font, cw)) + 6, 20.0);
    }
    // With w 600, a lead of 62 and a caption of 208, the pair is 276 wide with its gap. It starts
    // at 162, and the caption at 230.
    const double x = roundHalfAway((w - (lw + 6 + cw)) / 2);
    return {QRectF(x, y, lw, 20), QRectF(x + lw + 6, y, cw, ch)};
}

// Measured from the number's top to the caption's bottom, which covers both the stacked and the
// side-by-side form.
double TableContainerView::captionBlockHeight(double width) const
{
    const CaptionFrames frames = captionLayout(width, 0);
    return frames.caption.bottom() - frames.number.top();
}

// The visible part of the grid in this view's coordinates, before any scrolling. An empty table
// gets the height of one row.
QRectF TableContainerView::gridFrame() const
{
    const QList<double> widths = columnWidths();
    double total = 0;
    for (const double w : widths)
        total += w;
    const double viewWidth = width();
    double top = topStrip;
    // A caption above the table pushes the grid down by its wrapped height, so the grid's top
    // depends on the view's width.
    if (m_attachment->captionStyle.above)
        top = captionBlockHeight(viewWidth) + captionGap + topStrip;
    // The grid is as wide as its columns, up to the room between the side insets. That limit does
    // not fall below 140, and wider columns scroll.
    const double gridWidth = std::min(std::max(viewWidth - 2 * sideInset, 140.0), total);
    const double x = roundHalfAway((viewWidth - gridWidth) / 2);
    const qsizetype rows = std::max<qsizetype>(m_attachment->table.rows.size(), 1);
    return QRectF(x, top, gridWidth, double(rows) * rowHeight);
}

double TableContainerView::spaceAfter()
{
    return PaperTheme::centeredTitleParagraphStyle().paragraphSpacing;
}

// The room the table asks for at a width that may differ from its present one. The sum must follow
// the arrangement in layoutChildren(), bands of 18 and 37 included, or the caption would fall
// outside the space reserved.
QSize TableContainerView::sizeForWidth(int width) const
{
    const qsizetype rows = std::max<qsizetype>(m_attachment->table.rows.size(), 1);
    const bool fromCode = m_attachment->source.has_value();
    // Under the grid: the binding line of a table filled from code, else
    // the add-row rail.
    const double band = fromCode ? 18 : 37;
    const double grid = double(rows) * rowHeight + topStrip;
    double height = 0;
    if (m_attachment->captionStyle.above) {
        // The rail's band is the space below the table; a binding line
        // needs less than that space.
        height = captionBlockHeight(width) + captionGap + grid + std::max(fromCode ? band : railBand, spaceAfter());
    } else {
        height = grid + band + captionGap + captionBlockHeight(width) + spaceAfter();
    }
    // Rounded up, so that a fraction of a pixel does not cut off the lowest line.
    return QSize(width, int(std::ceil(height)));
}

// Sets the place of every child from the column widths and the grid's frame. It runs on each
// resize and after each edit, and can be repeated freely, since it starts from the attachment
// every time.
void TableContainerView::layoutChildren()
{
    const QList<double> widths = columnWidths();
    double total = 0;
    for (const double w : widths)
        total += w;
    total = std::max(total, 1.0);
    const QRectF grid = gridFrame();
    const qsizetype rows = std::max<qsizetype>(m_attachment->table.rows.size(), 1);
    const double gridHeight = double(rows) * rowHeight;
    const bool above = m_attachment->captionStyle.above;
    const double capBlock = captionBlockHeight(width());

    // The hover backdrop is painted by this view around the grid, so it must be redrawn when the
    // grid moves or changes size.
    if (grid != m_laidOutGridFrame) {
        m_laidOutGridFrame = grid;
        update();
    }
    m_gridScroll->setGeometry(grid.toAlignedRect());
    // The full width of all columns, not the visible part: this is what the scroll area scrolls
    // over.
    m_gridView->resize(int(std::ceil(total)), int(gridHeight));
    // The grid view measures nothing itself. It paints from these two values and draws no cell
    // text while rowHeight is 0.
    m_gridView->columns = widths;
    m_gridView->rowHeight = rowHeight;
    m_gridView->update();

    // One edited cell can widen its column and shift all columns after it, so every made field is
    // placed again.
    for (const auto& [cell, field] : std::as_const(m_fields))
        field->setGeometry(cellFieldFrame(cell.first, cell.second).toAlignedRect());

    const double gridTop = grid.top();
    const double railX = grid.right() + backdropInsetX + railGap;
    m_addColumnRail->setGeometry(QRectF(railX, gridTop, railThickness, gridHeight).toAlignedRect());
    m_addRowRail->setGeometry(
        QRectF(grid.left(), gridHeight + gridTop + backdropInsetY + railGap, grid.width(), railThickness)
            .toAlignedRect());
    const double menuY = above ? capBlock + captionGap + 3 : 3;
    // Takes off 11, half the button's 22, so that its centre lies 8 to the right of the rail's
    // left edge.
    m_menuButton->setGeometry(QRectF(roundHalfAway(railX + 8 - 11), menuY, 22, 22).toAlignedRect());
    // Their places were worked out from the old geometry. The next pointer move shows them again
    // where they belong.
    hideDeleteButtons();

    const bool fromCode = m_attachment->source.has_value();
    m_bindingLabel->setVisible(fromCode);
    if (fromCode)
        m_bindingLabel->setGeometry(QRectF(grid.left(), gridHeight + gridTop + 3, grid.width(), 14).toAlignedRect());

    const double band = fromCode ? 18 : 37;
    const double captionTop = above ? 0 : gridHeight + topStrip + band + 8;
    const CaptionFrames frames = captionLayout(width(), captionTop);
    // Set on every layout, so a changed number or label style shows without a step of its own.
    m_numberLabel->setText(m_attachment->captionStyle.lead(m_attachment->referenceLabel, int(m_attachment->number)));
    const QFont font = captionFont(m_attachment->captionStyle.italicTitle);
    // A caption style switched between italic and upright reaches the field here, in the same font
    // captionLayout() measured with.
    if (m_captionField->font() != font)
        m_captionField->setFont(font);
    m_numberLabel->setGeometry(frames.number.toAlignedRect());
    m_captionField->setGeometry(frames.caption.toAlignedRect());
}

// Applies the state to all fields and buttons that exist now. Fields made later read m_isEditable
// themselves.
void TableContainerView::setEditable(bool editable)
{
    m_isEditable = editable;
    const bool fromCode = m_attachment->source.has_value();
    for (const auto& [cell, field] : std::as_const(m_fields))
        field->setReadOnly(!editable || fromCode);
    m_captionField->setReadOnly(!editable);
    // A pointer already over the table sends no new enter event, so the button is shown here at
    // once if the view is being hovered.
    if (!editable)
        m_menuButton->hide();
    else if (m_isHovering)
        m_menuButton->show();
    if (!editable || fromCode) {
        m_addRowRail->hide();
        m_addColumnRail->hide();
        hideDeleteButtons();
    } else if (m_isHovering) {
        m_addRowRail->show();
        m_addColumnRail->show();
    }
    // A drag that was armed while the table could be edited must not go on moving it afterwards.
    if (!editable)
        disarmBlockDrag();
}

bool TableContainerView::focusPrimaryField()
{
    TableCellField* first = cellField(0, 0);
    if (first == nullptr || window() == nullptr || !isVisible())
        return false;
    first->setFocus(Qt::OtherFocusReason);
    // In a window that is not active neither test holds, so the answer is false even though the
    // field has been made the window's focus widget.
    return first->hasFocus() || QApplication::focusWidget() == first;
}

// Asks the window and not the application, so the place is known even while another window is
// active.
std::optional<TableKeyboardPlace> TableContainerView::keyboardPlace() const
{
    const QWidget* focused = window() != nullptr ? window()->focusWidget() : nullptr;
    if (focused == nullptr)
        return std::nullopt;
    if (focused == m_captionField)
        return TableKeyboardPlace::captionField();
    // The parent test keeps out cells that belong to another table in the same window.
    if (const auto* cell = qobject_cast<const TableCellField*>(focused);
        cell != nullptr && cell->parent() == m_gridView)
        return TableKeyboardPlace::cell(cell->cell().row, cell->cell().column);
    return std::nullopt;
}

// Puts the cursor at a place that may come from a table of another size. Row 5 in a table that has
// 3 rows becomes row 2, and columns are limited in the same way.
bool TableContainerView::takeKeyboard(TableKeyboardPlace place)
{
    if (window() == nullptr || !isVisible())
        return false;
    QWidget* field = nullptr;
    if (place.caption) {
        m_captionField->setFocus(Qt::OtherFocusReason);
        m_captionField->moveCursor(QTextCursor::End);
        field = m_captionField;
    } else {
        // Must come before the clamp, whose upper bound would otherwise be -1, below its lower
        // one. The test for an empty row does the same for columns.
        if (m_fieldRows == 0)
            return false;
        const int row = int(std::clamp<qsizetype>(place.row, 0, m_fieldRows - 1));
        if (cellColumns(row) == 0)
            return false;
        TableCellField* cell = cellField(row, int(std::clamp<qsizetype>(place.column, 0, cellColumns(row) - 1)));
        cell->setFocus(Qt::OtherFocusReason);
        cell->end(false);
        field = cell;
    }
    // Being the window's focus widget is enough here, so this succeeds in an inactive window too.
    return field->hasFocus() || window()->focusWidget() == field;
}

void TableContainerView::showEvent(QShowEvent* event)
{
    EmbeddedElementView::showEvent(event);
    if (m_attachment->wantsInitialFocus && window() != nullptr) {
        // Cleared before the focus moves, so only the first showing takes the keyboard and later
        // ones leave it where it is.
        m_attachment->wantsInitialFocus = false;
        // The new table's headings are placeholders: what the writer types
        // first takes the place of the first one, as Tab does for the next.
        if (TableCellField* first = cellField(0, 0)) {
            first->setFocus(Qt::OtherFocusReason);
            first->selectAll();
        }
    }
}

void TableContainerView::resizeEvent(QResizeEvent* event)
{
    EmbeddedElementView::resizeEvent(event);
    layoutChildren();
}

// Paints the backdrop behind the grid, only while hovering. Every change of m_isHovering must
// therefore be followed by update().
void TableContainerView::paintEvent(QPaintEvent*)
{
    if (!m_isHovering)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(labelColor(0.03));
    painter.drawRoundedRect(
        gridFrame().adjusted(-backdropInsetX, -backdropInsetY, backdropInsetX, backdropInsetY), 8, 8);
}

// A table filled from code gets the menu button but no rails, since its rows and columns come from
// the variable.
void TableContainerView::setHoverChromeVisible(bool visible)
{
    if (!m_isEditable) {
        m_menuButton->hide();
        return;
    }
    m_menuButton->setVisible(visible);
    if (!m_attachment->source.has_value()) {
        m_addRowRail->setVisible(visible);
        m_addColumnRail->setVisible(visible);
    }
}

// The indexes are cleared together with the buttons, so a click cannot act on a row or column that
// was hovered earlier.
void TableContainerView::hideDeleteButtons()
{
    m_deleteColumnButton->hide();
    m_deleteRowButton->hide();
    m_hoveredDeleteColumn.reset();
    m_hoveredDeleteRow.reset();
}

void TableContainerView::enterEvent(QEnterEvent* event)
{
    EmbeddedElementView::enterEvent(event);
    if (!m_isHovering) {
        m_isHovering = true;
        update();
    }
    setHoverChromeVisible(true);
}

void TableContainerView::leaveEvent(QEvent* event)
{
    EmbeddedElementView::leaveEvent(event);
    // Leaving into one of the table's own children is still hovering.
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    if (m_isHovering) {
        m_isHovering = false;
        update();
    }
    setHoverChromeVisible(false);
    hideDeleteButtons();
}

// Shows a delete button for the column and the row under p, which is in this view's coordinates.
// Each button is judged on its own, and one that does not apply is hidden.
void TableContainerView::updateDeleteButtons(QPointF p)
{
    if (!m_isEditable || m_attachment->source.has_value()) {
        hideDeleteButtons();
        return;
    }
    const QRectF grid = gridFrame();
    const QList<double> widths = columnWidths();
    // The grid's frame stays still while its content scrolls, so this offset turns a place in the
    // view into one in the content and back.
    const double s = m_gridScroll->horizontalScrollBar()->value();
    const qsizetype rowCount = m_attachment->table.rows.size();

    bool columnShown = false;
    const bool inStrip = p.y() >= grid.top() - topStrip && p.y() < grid.top();
    const bool inGrid = p.y() >= grid.top() && p.y() <= grid.bottom();
    // The strip above the grid counts as well, so the pointer can travel up to the button without
    // losing it. A single column cannot be deleted.
    if (widths.size() >= 2 && p.x() >= grid.left() && p.x() <= grid.right() && (inStrip || inGrid)) {
        double a = 0;
        for (int i = 0; i < widths.size(); ++i) {
            // With the grid at 50, widths 80 and 100, and a scroll of 30, a pointer at 120 is at
            // 100 in the content. That is column 1, whose centre in the view is 50 + 80 + 50 - 30
            // = 150. The last column also takes the grid's right edge.
            if (i == widths.size() - 1 || p.x() - grid.left() + s < a + widths[i]) {
                const double cx = grid.left() + a + widths[i] / 2 - s;
                // A column whose centre is scrolled out, or lies within 8 of the edge, gets no
                // button, since it would hang beside the grid.
                if (grid.left() + 8 < cx && cx < grid.right() - 8) {
                    m_hoveredDeleteColumn = i;
                    m_deleteColumnButton->setGeometry(
                        QRectF(roundHalfAway(cx - 14), std::max(grid.top() - 5 - 8 - 16, 0.0), 28, 16).toAlignedRect());
                    m_deleteColumnButton->show();
                    m_deleteColumnButton->raise();
                    columnShown = true;
                }
                break;
            }
            a += widths[i];
        }
    }
    if (!columnShown) {
        m_deleteColumnButton->hide();
        m_hoveredDeleteColumn.reset();
    }

    bool rowShown = false;
    if (inGrid && rowCount >= 2) {
        const int r = int((p.y() - grid.top()) / rowHeight);
        // Row 0 is the heading and stays. The grid's lowest edge counts as inside and gives r
        // equal to rowCount, which this test turns away.
        if (r > 0 && r < rowCount) {
            m_hoveredDeleteRow = r;
            m_deleteRowButton->setGeometry(QRectF(
                std::max(grid.left() - 8 - 8 - 16, 0.0), roundHalfAway((r + 0.5) * rowHeight + grid.top() - 14), 16, 28)
                                               .toAlignedRect());
            m_deleteRowButton->show();
            m_deleteRowButton->raise();
            rowShown = true;
        }
    }
    if (!rowShown) {
        m_deleteRowButton->hide();
        m_hoveredDeleteRow.reset();
    }
}

// Follows the pointer over the grid and its fields, whose moves do not come to this view directly.
// Moves with a button held are left alone, as they belong to a selection or a drag.
bool TableContainerView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && !static_cast<QMouseEvent*>(event)->buttons()) {
        // The position is relative to the watched widget and is converted to this view, in which
        // updateDeleteButtons() works.
        if (auto* widget = qobject_cast<QWidget*>(watched))
            updateDeleteButtons(widget->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()));
    }
    return EmbeddedElementView::eventFilter(watched, event);
}

void TableContainerView::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && continueBlockDrag(event->globalPosition().toPoint())) {
        event->accept();
        return;
    }
    updateDeleteButtons(event->position());
    EmbeddedElementView::mouseMoveEvent(event);
}

void TableContainerView::mousePressEvent(QMouseEvent* event)
{
    // A press only arms the drag. It is the move that follows, passed to continueBlockDrag(), that
    // can carry it on.
    if (m_isEditable && event->button() == Qt::LeftButton)
        armBlockDrag(event->globalPosition().toPoint());
    // Accepted without calling the base class, so the press does not go on to the widget behind
    // the table.
    event->accept();
}

void TableContainerView::mouseReleaseEvent(QMouseEvent* event)
{
    disarmBlockDrag();
    EmbeddedElementView::mouseReleaseEvent(event);
}

void TableContainerView::contextMenuEvent(QContextMenuEvent* event)
{
    // No point is given, so the menu works on whichever cell is already active.
    if (std::unique_ptr<QMenu> menu = contextMenu(std::nullopt)) {
        popUp(std::move(menu), event->globalPos());
        return;
    }
    EmbeddedElementView::contextMenuEvent(event);
}

// ---- Editing --------------------------------------------------------------

void TableContainerView::fieldEditingBegan(QWidget* field)
{
    // Both focus and typing lead here. This test keeps a field that is already being edited from
    // announcing itself again.
    if (m_editingField == field)
        return;
    // Only one field is edited at a time, so the editor hears the end of the old one before the
    // start of the new one.
    if (m_editingField != nullptr)
        fieldEditingEnded(m_editingField);
    m_editingField = field;
    post(ElementAction::fieldEditingBegan);
    if (auto* cell = qobject_cast<TableCellField*>(field)) {
        m_activeCell = cell->cell();
        m_gridView->update();
        // Keep the cell in sight inside the scrolling grid.
        m_gridScroll->ensureWidgetVisible(cell, 12, 0);
    }
}

void TableContainerView::fieldEditingEnded(QWidget* field)
{
    // Return ends the editing while the field keeps the focus. When the focus leaves later, this
    // test keeps the end from being posted a second time.
    if (m_editingField != field || field == nullptr)
        return;
    m_editingField = nullptr;
    if (qobject_cast<TableCellField*>(field) != nullptr) {
        m_activeCell.reset();
        m_gridView->update();
    }
    post(ElementAction::tableEditingEnded);
}

void TableContainerView::cellTextChanged(TableCell cell, const QString& text)
{
    // After Return the field still has the focus but its editing has ended, so typing on must
    // begin it again.
    if (TableCellField* field = cellField(cell.row, cell.column))
        fieldEditingBegan(field);
    m_activeCell = cell;
    m_attachment->table = m_attachment->table.settingCell(cell.row, cell.column, text);
    // Must come before layoutChildren(), which would otherwise place everything by the widths of
    // the old text.
    m_cachedColumnWidths.reset();
    post(ElementAction::tableEdited);
    layoutChildren();
    m_gridView->update();
}

void TableContainerView::captionTextChanged()
{
    // The rewrite below changes the field's text and so raises this signal again; the flag stops
    // that inner call.
    if (m_rewritingCaption)
        return;
    // Text set while the keyboard is elsewhere is stored all the same, but does not count as the
    // start of editing.
    if (m_captionField->hasFocus())
        fieldEditingBegan(m_captionField);
    QString text = m_captionField->toPlainText();
    if (text.contains(u'\n') || text.contains(QChar::ParagraphSeparator) || text.contains(QChar::LineSeparator)) {
        // Each break becomes exactly one space, so the length stays the same and the cursor
        // position taken below is still right.
        text.replace(u'\n', u' ').replace(QChar::ParagraphSeparator, u' ').replace(QChar::LineSeparator, u' ');
        const int position = m_captionField->textCursor().position();
        m_rewritingCaption = true;
        m_captionField->setPlainText(text);
        QTextCursor cursor = m_captionField->textCursor();
        // setPlainText() moves the cursor to the start, so it is put back where the writer was,
        // limited to the text's length.
        cursor.setPosition(std::min<int>(position, int(text.size())));
        m_captionField->setTextCursor(cursor);
        m_rewritingCaption = false;
    }
    if (text == m_attachment->caption)
        return;
    m_attachment->caption = text;
    post(ElementAction::tableEdited);
    // Read before layoutChildren() resizes the field, since the test below compares the old height
    // with the new.
    const double oldHeight = m_captionField->height();
    layoutChildren();
    // When the caption wraps onto another line or back, the whole table's height changes, and the
    // text around it has to move. Within half a pixel nothing is asked for.
    if (std::abs(captionLayout(width(), 0).caption.height() - oldHeight) > 0.5)
        requestRelayout();
}

// Returns true for a key the table has used up; false lets the field handle it as ordinary typing.
bool TableContainerView::handleFieldKey(QWidget* field, const QKeyEvent* key)
{
    switch (key->key()) {
    // Tab belongs to the table, not to the window's focus chain, which runs
    // through the editor's text.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Shift with Tab can arrive as Backtab or as Tab with the modifier, and both go backwards.
        focusNeighbour(field, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
    case Qt::Key_Escape:
        requestExit();
        return true;
    // A cell and the caption are one paragraph each: Return ends the
    // editing; a cell stays selected for the next edit.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        fieldEditingEnded(field);
        if (auto* cell = qobject_cast<TableCellField*>(field))
            cell->selectAll();
        return true;
    default:
        return false;
    }
}

void TableContainerView::fieldFocusChanged(QWidget* field, const QFocusEvent* event)
{
    // A popup (a context menu, the input method's) takes the focus only for
    // a moment: the field's editing goes on.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // A click on the table around its fields (its buttons, rails, grid
    // lines, backdrop) would hand the keyboard up the widget tree to the
    // text view, ending the field's editing and losing the active cell the
    // table menu works on: with the field as this view's focus proxy, the
    // click leaves the keyboard where it is.
    if (event->gotFocus()) {
        setFocusProxy(field);
        fieldEditingBegan(field);
    } else {
        // Cleared only if it is still this field, so a proxy already set for another one is kept.
        if (focusProxy() == field)
            setFocusProxy(nullptr);
        fieldEditingEnded(field);
    }
}

// Moves to the next or previous field in the table and makes it if needed. The focus change then
// ends the old field's editing and begins the new one's.
void TableContainerView::focusNeighbour(QWidget* from, bool forward)
{
    // Reading order: the cells row by row, then the caption.
    std::optional<TableCell> at;
    if (const auto* cell = qobject_cast<const TableCellField*>(from))
        at = cell->cell();
    else if (from != m_captionField)
        return;
    QWidget* next = nullptr;
    if (forward) {
        // The caption is the last stop, so Tab there does nothing and the keyboard stays.
        if (!at.has_value())
            return;
        TableCell to = *at;
        ++to.column;
        // In a table two columns wide, going on from row 0, column 1 gives column 2, which becomes
        // row 1, column 0. Rows without cells are passed over, and after the last row comes the
        // caption.
        while (to.row < m_fieldRows && to.column >= cellColumns(to.row)) {
            ++to.row;
            to.column = 0;
        }
        next = to.row < m_fieldRows ? static_cast<QWidget*>(cellField(to.row, to.column)) : m_captionField;
    } else {
        // From the caption the search starts at a row just past the last one. The step back to
        // column -1 then leads to the last cell of the last row.
        TableCell to = at.value_or(TableCell{int(m_fieldRows), 0});
        --to.column;
        while (to.column < 0 && to.row > 0) {
            --to.row;
            to.column = int(cellColumns(to.row)) - 1;
        }
        // There is nothing before the first cell, so the focus stays in it.
        if (to.column < 0)
            return;
        next = cellField(to.row, to.column);
    }
    if (next == nullptr)
        return;
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A cell's text is selected so that typing replaces it. The caption is not a QLineEdit and
    // keeps its cursor.
    if (auto* field = qobject_cast<QLineEdit*>(next))
        field->selectAll();
}

void TableContainerView::requestExit()
{
    // Ended first, so the editor hears of it before the keyboard goes back to the text. The focus
    // loss that follows finds no field being edited and posts nothing.
    if (m_editingField != nullptr)
        fieldEditingEnded(m_editingField);
    exitToText();
}

void TableContainerView::post(ElementAction action, std::optional<int> index)
{
    // An action without an index is sent with 0, so the index means something only for actions
    // that take one.
    requestOfEditor(action, QString(), index.value_or(0));
}

// ---- Menus ----------------------------------------------------------------

std::unique_ptr<QMenu> TableContainerView::contextMenu(std::optional<QPointF> gridPoint)
{
    // A null menu tells the callers to leave the event to its default handling.
    if (!m_isEditable)
        return nullptr;
    // A right click in the grid first makes the cell under it active, so the menu acts on that
    // cell and not on the one edited before.
    if (gridPoint.has_value() && QRectF(m_gridView->rect()).contains(*gridPoint) && !m_attachment->source.has_value()) {
        const QList<double>& columns = m_gridView->columns;
        // Starts at the last column, which stays the answer when the point lies to the right of
        // all of them.
        int column = columns.isEmpty() ? 0 : int(columns.size()) - 1;
        double right = 0;
        for (int c = 0; c < columns.size(); ++c) {
            right += columns[c];
            if (right > gridPoint->x()) {
                column = c;
                break;
            }
        }
        const int rows = int(m_attachment->table.rows.size());
        // The limit keeps a point on the grid's lowest edge in the last row. An empty table gives
        // row 0, and buildMenu() checks the range again.
        const int row = rows == 0 ? 0 : std::min(int(gridPoint->y() / rowHeight), rows - 1);
        m_activeCell = TableCell{row, column};
        m_gridView->update();
    }
    return buildMenu();
}

std::unique_ptr<QMenu> TableContainerView::buildMenu()
{
    using enum ElementAction;
    auto menu = std::make_unique<QMenu>();
    const auto add = [&](const QString& title, ElementAction action, std::optional<int> index, const QString& icon) {
        QAction* item = menu->addAction(QIcon::fromTheme(icon), title);
        if (index.has_value())
            item->setProperty(menuIndexProperty, *index);
        // The menu stays open after this function has returned, so action and index are captured
        // by value. With this view as the receiver, the connection ends if the view is destroyed
        // first.
        connect(item, &QAction::triggered, this, [this, action, index] { post(action, index); });
        return item;
    };

    if (m_attachment->source.has_value()) {
        add(u"Refresh from Code"_s, tableRefill, std::nullopt, u"view-refresh"_s);
        add(u"Change Source\u2026"_s, tableFillFromCode, std::nullopt, u"document-properties"_s);
        add(u"Disconnect from Code"_s, tableDetach, std::nullopt, u"edit-clear"_s);
    } else {
        const PaperTable& table = m_attachment->table;
        const qsizetype width0 = table.rows.isEmpty() ? 0 : table.rows.first().size();
        // The row and column items appear only for an active cell that the table still has.
        if (m_activeCell.has_value() && m_activeCell->row < table.rows.size() && m_activeCell->column < width0) {
            const int r = m_activeCell->row;
            const int c = m_activeCell->column;
            // The heading row stays on top: nothing can be put above it and it cannot be deleted.
            if (r > 0) {
                add(u"Insert Row Above"_s, tableInsertRow, r, u"go-top"_s);
                // The index is where the new row goes: for row 2, above is 2 and below is 3.
                // Columns work the same way.
                add(u"Insert Row Below"_s, tableInsertRow, r + 1, u"go-bottom"_s);
                add(u"Delete Row"_s, tableDeleteRow, r, u"list-remove"_s);
            } else {
                add(u"Insert Row Below"_s, tableInsertRow, 1, u"go-bottom"_s);
            }
            menu->addSeparator();
            add(u"Insert Column Left"_s, tableInsertColumn, c, u"go-first"_s);
            add(u"Insert Column Right"_s, tableInsertColumn, c + 1, u"go-last"_s);
            // The last remaining column cannot be deleted, so the item is left out.
            if (width0 > 1)
                add(u"Delete Column"_s, tableDeleteColumn, c, u"list-remove"_s);
            menu->addSeparator();
        }
        add(u"Connect to Code\u2026"_s, tableFillFromCode, std::nullopt, u"insert-link"_s);
    }

    bool canMoveUp = false;
    bool canMoveDown = false;
    if (PaperColumnTextView* textView = enclosingTextView(this)) {
        // Looks up the paragraph that holds the table. If there is no text view or the table is
        // not found in it, both moves stay disabled.
        if (const std::optional<int> at = attachmentRange(*textView->document(), m_attachment.get())) {
            const QTextBlock block = textView->document()->findBlock(*at);
            // A block at position 0 is the document's first, with nothing above to move past.
            canMoveUp = block.position() > 0;
            canMoveDown = block.next().isValid();
        }
    }
    QAction* up = add(u"Move Up"_s, moveUp, std::nullopt, u"go-up"_s);
    up->setShortcut(QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Up));
    up->setEnabled(canMoveUp);
    QAction* down = add(u"Move Down"_s, moveDown, std::nullopt, u"go-down"_s);
    down->setShortcut(QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Down));
    down->setEnabled(canMoveDown);
    menu->addSeparator();
    add(u"Delete Table"_s, tableRemove, std::nullopt, u"edit-delete"_s);
    return menu;
}

void TableContainerView::requestMenu()
{
    if (!m_isEditable)
        return;
    // Built without a point, so the items act on the cell being edited. The button takes no focus,
    // and that cell is therefore still active.
    std::unique_ptr<QMenu> menu = buildMenu();
    // QRect's bottom() is one less than the real edge: a button 22 high at 3 gives 24, so adding 1
    // and 2 opens the menu at 27, a gap of 2.
    const QPoint at(m_menuButton->geometry().left(), m_menuButton->geometry().bottom() + 1 + 2);
    popUp(std::move(menu), mapToGlobal(at));
}

} // namespace lumivarka
