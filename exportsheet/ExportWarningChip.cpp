/*
 * Paints a tinted chip with a triangle and the number of warnings, and opens a popup with one row
 * for each. setWarnings() stores the list, updates the chip and refills a popup that is open; a
 * click goes to toggle(), which closes the popup or builds a new one. The popup deletes itself
 * when closed and m_popup, a QPointer, then becomes null, so no other clean-up is needed.
 * sizeHint() and paintEvent() share the same fixed measures and must change together.
 */
#include "exportsheet/ExportWarningChip.h"
#include "theme/SystemFonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QColor orange(255, 149, 0);

QFont chipFont()
{
    return SystemFonts::systemFont(11.5, QFont::Medium);
}

void paintTriangle(QPainter& painter, const QRectF& box)
{
    QPainterPath triangle;
    triangle.moveTo(box.center().x(), box.top());
    triangle.lineTo(box.right(), box.bottom());
    triangle.lineTo(box.left(), box.bottom());
    triangle.closeSubpath();
    painter.setPen(QPen(orange, 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(triangle);
    painter.drawLine(QPointF(box.center().x(), box.top() + box.height() * 0.35),
        QPointF(box.center().x(), box.top() + box.height() * 0.7));
    painter.drawPoint(QPointF(box.center().x(), box.bottom() - 1.4));
}

// The symbol of a popup row.
class TriangleMark final : public QWidget {
public:
    explicit TriangleMark(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(11, 11);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset leaves room for the outline, which is drawn centred on the path.
        paintTriangle(painter, QRectF(0.5, 0.5, 10, 9.5));
    }
};

} // namespace

ExportWarningChip::ExportWarningChip(QWidget* parent)
    : QAbstractButton(parent)
{
    setToolTip(u"Things that would ship broken. Export still proceeds."_s);
    setCursor(Qt::PointingHandCursor);
    setFont(chipFont());
    // clicked() also comes from the keyboard, so the popup opens without a mouse.
    connect(this, &QAbstractButton::clicked, this, &ExportWarningChip::toggle);
}

void ExportWarningChip::setWarnings(const QList<ExportWarning>& warnings)
{
    m_warnings = warnings;
    setText(u"%1 to check"_s.arg(warnings.size()));
    setAccessibleName(text());
    // The text's width changes with the number, as from 9 to 10, so the layout has to ask for
    // sizeHint() again.
    updateGeometry();
    update();
    if (m_popup)
        fillPopup();
}

bool ExportWarningChip::isExpanded() const
{
    // Checks visibility as well, because a closed popup is deleted a little later and the pointer
    // may still be set.
    return m_popup != nullptr && m_popup->isVisible();
}

QSize ExportWarningChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Margin 8, triangle 11, gap 5, text, margin 8: a text 60 wide gives a chip 92 wide.
    return {8 + 11 + 5 + metrics.horizontalAdvance(text()) + 8, metrics.height() + 6};
}

void ExportWarningChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = orange;
    tint.setAlphaF(0.14F);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
    // Centred vertically: in a chip 20 high the triangle, 10 high, starts at 5.
    paintTriangle(painter, QRectF(8, (height() - 10) / 2.0, 11, 10));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.setFont(font());
    painter.drawText(QRectF(8 + 11 + 5, 0, width() - 8 - 11 - 5, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void ExportWarningChip::toggle()
{
    if (isExpanded()) {
        m_popup->close();
        return;
    }
    m_popup = new QFrame(this, Qt::Popup);
    // Without this, each opening would leave another hidden frame behind as a child of the chip.
    m_popup->setAttribute(Qt::WA_DeleteOnClose);
    m_popup->setFrameShape(QFrame::StyledPanel);
    m_popup->setFixedWidth(300);
    fillPopup();
    // Comes after filling, because the height depends on how the messages wrap within the fixed
    // width.
    m_popup->adjustSize();
    // Above the chip, as a popover anchored at its top edge would be.
    const QPoint anchor = mapToGlobal(QPoint(width() / 2 - 150, 0));
    // The 150 above is half the popup's width, which centres it on the chip: for a chip 100 wide
    // it starts 100 to the left. Change both numbers together. The 4 is the gap between them.
    m_popup->move(anchor.x(), anchor.y() - m_popup->sizeHint().height() - 4);
    m_popup->show();
}

void ExportWarningChip::fillPopup()
{
    // A widget takes a new layout only when it has none. Deleting the layout leaves the row
    // widgets alive, so they are deleted next.
    delete m_popup->layout();
    // Direct children only: each deletes its own children, and listing those too would delete them
    // twice.
    qDeleteAll(m_popup->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* list = new QVBoxLayout(m_popup);
    list->setContentsMargins(14, 14, 14, 14);
    list->setSpacing(7);
    for (const ExportWarning& warning : m_warnings) {
        auto* row = new QHBoxLayout;
        row->setSpacing(7);
        row->addWidget(new TriangleMark(m_popup), 0, Qt::AlignTop);
        auto* message = new QLabel(warning.message, m_popup);
        message->setObjectName(warning.id);
        // Shows a message as written, even when it contains something that looks like HTML.
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        message->setFont(SystemFonts::systemFont(11.5));
        message->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(message, 1);
        list->addLayout(row);
    }
}

} // namespace lumivarka
