/*
 * Shows or hides one wrapping message, painted in red on a tinted ground. setMessage() governs
 * both the words and the visibility, so an owner needs no separate show or hide.
 */
#include "bibliography/library/LibraryErrorBanner.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace lumivarka {

using namespace Qt::StringLiterals;

LibraryErrorBanner::LibraryErrorBanner(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    auto* sign = new QLabel(u"\u26A0"_s, this);
    sign->setFont(SystemFonts::systemFont(11));
    m_text = new QLabel(this);
    m_text->setFont(SystemFonts::systemFont(12));
    m_text->setWordWrap(true);
    for (QLabel* label : {sign, m_text}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, PlatformColors::systemRedColor());
        label->setPalette(palette);
    }
    row->addWidget(sign, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    // Starts hidden, so a layout gives it no room until there is a message.
    hide();
}

QString LibraryErrorBanner::text() const
{
    return m_text->text();
}

// Visibility follows whether a value is present, not whether it has words: an empty string still
// shows the banner, while nullopt clears the text and hides it.
void LibraryErrorBanner::setMessage(const std::optional<QString>& message)
{
    m_text->setText(message.value_or(QString()));
    setVisible(message.has_value());
}

// Only the ground is drawn here; the sign and text are child labels painted over it.
void LibraryErrorBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, PlatformColors::withAlpha(PlatformColors::systemRedColor(), 0.06));
}

} // namespace lumivarka
