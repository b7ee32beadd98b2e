#pragma once

// LibraryRowDelegate — draws a library row (author and year with the key,
// the title, the container) with its citation count badge and, under the
// pointer, its delete control, and tells which of the three a click hit.

#include <QStyledItemDelegate>

namespace lumivarka {

class LibraryRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Part { row, badge, trash };

    explicit LibraryRowDelegate(QObject* parent = nullptr);

    static QRect trashRect(const QRect& row);
    static QRect badgeRect(const QRect& row);
    // What a click at `point` (in the row's coordinates of `row`) hits.
    static Part partAt(const QRect& row, const QPoint& point, bool hasBadge);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

Q_SIGNALS:
    void clicked(const QModelIndex& index, lumivarka::LibraryRowDelegate::Part part);
};

} // namespace lumivarka
