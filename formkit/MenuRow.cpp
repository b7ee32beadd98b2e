/*
 * Shows a title beside a button whose click opens a menu of options. Both constructors call
 * build() first, because it creates the menu they then fill. Choosing an action only emits
 * chosen() with a flat index: the button's text stays as it was until the caller passes the new
 * title to setCurrentTitle(), which in turn emits nothing.
 */
#include "formkit/MenuRow.h"

#include "formkit/FormGroupStyle.h"
#include "formkit/FormSymbols.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>

namespace lumivarka {

namespace {

// The value and a small chevron on a lightly tinted rounded box.
class MenuLabelButton final : public QPushButton {
public:
    explicit MenuLabelButton(QWidget* parent)
        : QPushButton(parent)
    {
        setFlat(true);
        setFont(SystemFonts::systemFont(12, QFont::Medium));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // The exact advance, rounded up: eliding compares against it, so a
        // width rounded down cuts the title it was made for ("Sa…").
        const QFontMetricsF metrics(font());
        const int title = int(std::ceil(metrics.horizontalAdvance(text()))) + 1;
        // The width is left padding, title, gap, chevron and right padding. An advance of 40.3
        // gives a title of 42 and a width of 76. paintEvent() uses the same numbers, so change
        // them together.
        return {10 + title + 6 + 8 + 10, int(std::ceil(metrics.height())) + 10};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.45);
        QPainterPath box;
        box.addRoundedRect(rect(), 6, 6);
        painter.fillPath(box, PlatformColors::withAlpha(PlatformColors::labelColor(), 0.04));
        const QRectF inner = QRectF(rect()).adjusted(10, 5, -10, -5);
        painter.setFont(font());
        painter.setPen(PlatformColors::secondaryLabelColor());
        // The 14 is the gap of 6 plus the chevron's 8. At the hinted width of 76, inner is 56 wide
        // and leaves 42 for the title, just what sizeHint() reserved; a narrower button elides.
        painter.drawText(inner.adjusted(0, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetrics(font()).elidedText(text(), Qt::ElideRight, int(inner.width()) - 14));
        FormSymbols::draw(painter, FormSymbols::Symbol::chevronDown,
            QRectF(inner.right() - 8, inner.center().y() - 4, 8, 8), 8, PlatformColors::tertiaryLabelColor());
    }
};

} // namespace

MenuRow::MenuRow(const QString& label, const QStringList& options, QWidget* parent)
    : QWidget(parent)
{
    build(label);
    // The index is captured by value, since the loop variable is gone by the time an action fires.
    for (int i = 0; i < options.size(); ++i)
        m_menu->addAction(options[i], this, [this, i] { Q_EMIT chosen(i); });
}

MenuRow::MenuRow(const QString& label, const QList<Group>& groups, QWidget* parent)
    : QWidget(parent)
{
    build(label);
    int index = 0;
    for (const Group& group : groups) {
        // Section headings take no index: after a first group of two options, the first option of
        // the second group emits 2.
        m_menu->addSection(group.title);
        for (const QString& option : group.options) {
            const int at = index++;
            m_menu->addAction(option, this, [this, at] { Q_EMIT chosen(at); });
        }
    }
}

void MenuRow::build(const QString& label)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(
        FormMetrics::rowPaddingX, FormMetrics::rowPaddingY, FormMetrics::rowPaddingX, FormMetrics::rowPaddingY);
    auto* title = new QLabel(label, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(SystemFonts::systemFont(FormMetrics::bodyPointSize));
    layout->addWidget(title);
    layout->addStretch(1);
    m_button = new MenuLabelButton(this);
    m_button->setAccessibleName(label);
    m_menu = new QMenu(this);
    // popup() returns at once, so the choice arrives later through the action's own connection.
    // The menu opens at the button's bottom left corner.
    connect(m_button, &QPushButton::clicked, this,
        [this] { m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height()))); });
    layout->addWidget(m_button);
}

void MenuRow::setCurrentTitle(const QString& title)
{
    m_current = title;
    m_button->setText(title);
    m_button->updateGeometry();
}

} // namespace lumivarka
