#pragma once

// TableContainerView — a table edited in place inside the editor's text: the
// cells as a grid of one-line fields in a horizontally scrolling area, centred
// in the column, the caption lead and caption field below (or above) it, and,
// while the pointer is over the table, a light backdrop, the table menu button,
// rails that add a row or a column and delete buttons over the hovered column
// and beside the hovered row. A table filled from code shows its binding under
// the grid instead of the row rail, and its cells are read-only.
//
// Cell and caption edits go straight into the attachment and are announced
// to the editor (ElementAction::tableEdited); the editor turns each field's
// editing, from focus to leaving it (or Return), into one "Edit Table" step.
// Everything that changes the table's shape or source is only requested of
// the editor: it answers by replacing the attachment, and a new view is made for the
// new one, so this view never follows shape changes itself.
//
// Cells are addressed by (row, column) at every table width.
//
// Keyboard: Tab and Shift-Tab move between the cells in reading order and on
// to the caption, Return ends the field's editing, Escape leaves the table for
// the text. When the editor replaces the table while a field has the
// keyboard, the new view takes it (TableKeyboard).
//
// The view ends with the space a block keeps below it: the band of the
// add-row rail when the caption is above, else that space below the caption.
// The table's paragraph has no space after (tableParagraphFormat), so the
// two never add up. Main thread.

#include "elements/EmbeddedElement.h"
#include "elements/TableKeyboard.h"
#include "richtext/TableTextAttachment.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>

#include <map>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QMenu;
class QScrollArea;

namespace lumivarka {

class TableContainerView;

struct TableCell {
    int row = 0;
    int column = 0;
    friend bool operator==(const TableCell&, const TableCell&) = default;
};

// The grid's drawing: rules, inner lines, the active cell, and the text of
// every cell that has no field yet. A press on such a cell's text makes its
// field and hands the press, and the drag that follows, to it.
class TableGridView final : public QWidget {
    Q_OBJECT
public:
    explicit TableGridView(TableContainerView* container);
    QList<double> columns;
    double rowHeight = 30;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void forwardToPressedField(QMouseEvent* event);

    QPointer<TableContainerView> m_container;
    QPointer<QLineEdit> m_pressedField;
};

class TableCellField final : public QLineEdit {
    Q_OBJECT
public:
    TableCellField(TableContainerView* container, TableCell cell);
    TableCell cell() const { return m_cell; }

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPointer<TableContainerView> m_container;
    TableCell m_cell;
};

class TableCaptionField final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TableCaptionField(TableContainerView* container);

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPointer<TableContainerView> m_container;
};

class TableEdgeAddButton final : public QToolButton {
    Q_OBJECT
public:
    TableEdgeAddButton(const QString& toolTip, bool destructive, QWidget* parent);
    bool isDestructive() const { return m_destructive; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_destructive = false;
    bool m_hovered = false;
};

class TableContainerView final : public EmbeddedElementView, public TableKeyboard {
    Q_OBJECT
public:
    static constexpr double railThickness = 16;
    static constexpr double railGap = 8;
    static constexpr double backdropInsetX = 8;
    static constexpr double backdropInsetY = 5;
    static constexpr double rowHeight = 30;
    static constexpr double topStrip = 26;
    static constexpr double captionGap = 8;
    static constexpr double captionHeight = 20;
    static constexpr double sideInset = 24;
    // From the grid's bottom edge to the far edge of the add-row rail.
    static constexpr double railBand = backdropInsetY + railGap + railThickness;
    // The space a block element keeps below it, in the view's last band.
    static double spaceAfter();

    explicit TableContainerView(std::shared_ptr<TableTextAttachment> attachment, QWidget* parent = nullptr);
    ~TableContainerView() override;

    const std::shared_ptr<TableTextAttachment>& attachment() const { return m_attachment; }

    // EmbeddedElementView.
    QSize sizeForWidth(int width) const override;
    void setEditable(bool editable) override;
    // Does nothing: a table's view is replaced with its attachment.
    void refreshFromAttachment() override { }
    bool focusPrimaryField() override;

    // TableKeyboard.
    std::optional<TableKeyboardPlace> keyboardPlace() const override;
    bool takeKeyboard(TableKeyboardPlace place) override;

    // The frames of the caption lead and the caption at width `width`, from
    // the top edge `top`.
    struct CaptionFrames {
        QRectF number;
        QRectF caption;
    };
    CaptionFrames captionLayout(double width, double top) const;
    QRectF gridFrame() const;
    QList<double> columnWidths() const;

    // The table menu for the current state (source, active cell, place).
    std::unique_ptr<QMenu> buildMenu();
    // The context menu of a right-click at `gridPoint` in the grid view's
    // coordinates (none: outside the grid); none while read-only.
    std::unique_ptr<QMenu> contextMenu(std::optional<QPointF> gridPoint);

    std::optional<TableCell> activeCell() const { return m_activeCell; }
    // The cell's field, made the first time it is asked for: a table of
    // thousands of cells draws their text and has live fields only where
    // the writer has been. None outside the table.
    TableCellField* cellField(int row, int column) const;
    // The frame of the cell's field in the grid view's coordinates.
    QRectF cellFieldFrame(int row, int column) const;
    // The cell whose field frame holds `gridPoint` (grid view coordinates).
    std::optional<TableCell> cellAtFieldPoint(QPointF gridPoint) const;
    // The fields made so far.
    int madeCellFieldCount() const;
    // Whether the cell's field is made and shows its text.
    bool hasVisibleCellField(int row, int column) const;
    TableCaptionField* captionField() const { return m_captionField; }
    TableGridView* gridView() const { return m_gridView; }
    QScrollArea* gridScroll() const { return m_gridScroll; }
    QToolButton* menuButton() const { return m_menuButton; }
    TableEdgeAddButton* addRowRail() const { return m_addRowRail; }
    TableEdgeAddButton* addColumnRail() const { return m_addColumnRail; }
    TableEdgeAddButton* deleteRowButton() const { return m_deleteRowButton; }
    TableEdgeAddButton* deleteColumnButton() const { return m_deleteColumnButton; }
    QLabel* bindingLabel() const { return m_bindingLabel; }
    QLabel* numberLabel() const { return m_numberLabel; }
    std::optional<int> hoveredDeleteRow() const { return m_hoveredDeleteRow; }
    std::optional<int> hoveredDeleteColumn() const { return m_hoveredDeleteColumn; }
    bool isHovering() const { return m_isHovering; }

    // Shows the delete buttons for the pointer at `point` (this view's
    // coordinates).
    void updateDeleteButtons(QPointF point);

    // The fonts of a cell (semibold in the header row) and of the caption.
    static QFont cellFont(int row);
    static QFont captionFont(bool italic);

private:
    friend class TableCellField;
    friend class TableCaptionField;
    friend class TableGridView;

    void rebuildCellFields();
    void configureChrome();
    double captionBlockHeight(double width) const;
    void layoutChildren();
    void setHoverChromeVisible(bool visible);
    void hideDeleteButtons();

    // Field editing: one session per field from focus (or the first edit
    // after Return) to leaving it or Return.
    void fieldEditingBegan(QWidget* field);
    void fieldEditingEnded(QWidget* field);
    void cellTextChanged(TableCell cell, const QString& text);
    void captionTextChanged();
    // The keys a cell or the caption leaves to the table: Tab and Shift-Tab,
    // Escape and Return. True when the key was taken.
    bool handleFieldKey(QWidget* field, const QKeyEvent* key);
    // A field took or lost the focus: its editing session begins or ends.
    void fieldFocusChanged(QWidget* field, const QFocusEvent* event);
    // Tab and Shift-Tab: the next or previous field in reading order.
    void focusNeighbour(QWidget* from, bool forward);
    void requestExit();
    void requestMenu();
    void post(ElementAction action, std::optional<int> index = std::nullopt);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropMeasurementCache() override { m_cachedColumnWidths.reset(); }
    // Pointer moves over the grid and its cells reach the delete buttons.
    bool eventFilter(QObject* watched, QEvent* event) override;

    TableCellField* makeCellField(int row, int column);
    // The cells of a row of the table shown, 0 outside it.
    qsizetype cellColumns(qsizetype row) const;

    std::shared_ptr<TableTextAttachment> m_attachment;
    // The fields made so far, by row and column: a field is made when the
    // writer goes to its cell, and a captured frame has a hundred thousand
    // rows.
    std::map<std::pair<int, int>, TableCellField*> m_fields;
    // The rows of the table the fields were made for.
    qsizetype m_fieldRows = 0;
    QScrollArea* m_gridScroll = nullptr;
    TableGridView* m_gridView = nullptr;
    QToolButton* m_menuButton = nullptr;
    TableEdgeAddButton* m_addRowRail = nullptr;
    TableEdgeAddButton* m_addColumnRail = nullptr;
    TableEdgeAddButton* m_deleteColumnButton = nullptr;
    TableEdgeAddButton* m_deleteRowButton = nullptr;
    std::optional<int> m_hoveredDeleteColumn;
    std::optional<int> m_hoveredDeleteRow;
    QLabel* m_bindingLabel = nullptr;
    QLabel* m_numberLabel = nullptr;
    TableCaptionField* m_captionField = nullptr;
    std::optional<TableCell> m_activeCell;
    bool m_isHovering = false;
    mutable std::optional<QList<double>> m_cachedColumnWidths;
    QPointer<QWidget> m_editingField;
    bool m_rewritingCaption = false;
    // Where the hover backdrop was last laid out: a grid that moves or
    // changes its width repaints the view, so no old backdrop edge stays.
    QRectF m_laidOutGridFrame;
};

} // namespace lumivarka
