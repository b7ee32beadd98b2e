/*
 * Shows one package on a single line and reports clicks on it. The constructor picks the widgets
 * from the row's flags, and a click is only sent out as a signal, without altering what is drawn.
 * PackageManagerSection passes the signal to the content and builds new row views when the content
 * changes, which is how the result of a click becomes visible.
 */
#include "codecells/packages/PackageRowView.h"

#include "formkit/FormSymbols.h"
#include "formkit/RowIconButton.h"
#include "theme/PlatformColors.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// The save toggle: a bookmark, filled in the accent colour when the paper
// saves the package, outlined and faint when it does not.
class BookmarkToggle final : public QAbstractButton {
public:
    // The button is not checkable and the flag is fixed for its lifetime, so the help text and the
    // drawing agree, and a click does not flip the bookmark by itself.
    BookmarkToggle(bool filled, QWidget* parent)
        : QAbstractButton(parent)
        , m_filled(filled)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(20, 20);
        const QString help = filled ? u"Saved to this document — tap to remove"_s : u"Save to this document"_s;
        setToolTip(help);
        setAccessibleName(help);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(6, 4, 8, 12);
        QPainterPath mark;
        mark.moveTo(box.topLeft());
        mark.lineTo(box.topRight());
        mark.lineTo(box.bottomRight());
        // The box spans x 6 to 14 and y 4 to 16, so this notch point lies at (10, 12.5), 3.5 above
        // the bottom edge.
        mark.lineTo(box.center().x(), box.bottom() - 3.5);
        mark.lineTo(box.bottomLeft());
        mark.closeSubpath();
        if (m_filled) {
            painter.fillPath(mark, PlatformColors::controlAccentColor());
        } else {
            painter.setPen(QPen(PlatformColors::withAlpha(PlatformColors::secondaryLabelColor(), 0.45), 1.2));
            painter.drawPath(mark);
        }
    }

private:
    bool m_filled;
};

QFont monospaced(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    return font;
}

QLabel* tintedLabel(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel draws its text with the WindowText role, so this is the one to change.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

PackageRowView::PackageRowView(const PackageRow& row, QWidget* parent)
    : QWidget(parent)
    , m_row(row)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 10, 4);
    layout->setSpacing(6);
    // An editable package has no save toggle, as it is not saved to the document; a blank of the
    // toggle's 20-pixel width stands in its place.
    if (row.isEditable) {
        layout->addSpacing(20);
    } else {
        m_save = new BookmarkToggle(row.isPinned, this);
        connect(m_save, &QAbstractButton::clicked, this, [this] { Q_EMIT saveToggled(m_row.name); });
        layout->addWidget(m_save);
    }
    m_name = tintedLabel(
        row.name, row.isTopLevel ? PlatformColors::labelColor() : PlatformColors::secondaryLabelColor(), this);
    m_name->setFont(monospaced(13));
    layout->addWidget(m_name);
    layout->addStretch(1);
    layout->addSpacing(8);
    // An empty version adds no label, so no stray gap is left before the widgets that follow.
    if (!row.version.isEmpty()) {
        m_version = tintedLabel(row.version, PlatformColors::tertiaryLabelColor(), this);
        m_version->setFont(monospaced(11));
        layout->addWidget(m_version);
    }
    if (row.isEditable) {
        m_local = tintedLabel(u"local"_s, PlatformColors::tertiaryLabelColor(), this);
        QFont font = m_local->font();
        font.setPointSizeF(10.5);
        m_local->setFont(font);
        m_local->setToolTip(u"Installed from a folder on this computer — not saved to the document."_s);
        layout->addWidget(m_local);
    }
    // A row gets either the tick or the install button, which is why the section tests for a null
    // button before enabling it.
    if (row.isInstalled) {
        m_installed = tintedLabel(u"✔"_s, QColor(0x34, 0xc7, 0x59), this);
        m_installed->setToolTip(u"Installed"_s);
        m_installed->setAccessibleName(u"Installed"_s);
        layout->addWidget(m_installed);
    } else {
        m_install = new RowIconButton(
            FormSymbols::Symbol::arrowDownCircle, u"Install"_s, PlatformColors::controlAccentColor(), this);
        // The click is forwarded without the package name, unlike the save toggle's, which needs
        // it.
        connect(m_install, &QAbstractButton::clicked, this, &PackageRowView::installRequested);
        layout->addWidget(m_install);
    }
}

} // namespace lumivarka
