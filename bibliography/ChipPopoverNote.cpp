/*
 * Shows a symbol beside a wrapping text in one shared tint, and keeps the widget's accessible name
 * equal to the text it displays.
 */
#include "bibliography/ChipPopoverNote.h"

#include <QHBoxLayout>
#include <QLabel>

namespace lumivarka {

ChipPopoverNote::ChipPopoverNote(const QString& text, ChipSymbol symbol, QColor tint, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_text(new QLabel(text, this))
{
    // Settled before the pixmap and the palette use it, so both get the same colour; the fallback
    // is the window text colour at 60 % opacity.
    if (!tint.isValid())
        tint = chipSecondaryColor(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* image = new QLabel(this);
    image->setPixmap(chipSymbolPixmap(symbol, tint, 10, this));
    layout->addWidget(image, 0, Qt::AlignVCenter);
    QFont font = m_text->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    m_text->setFont(font);
    // Plain text keeps characters such as "<" in a title or message literal.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, tint);
    m_text->setPalette(palette);
    layout->addWidget(m_text, 1, Qt::AlignVCenter);
    setAccessibleName(text);
}

QString ChipPopoverNote::text() const
{
    return m_text->text();
}

void ChipPopoverNote::setText(const QString& text)
{
    m_text->setText(text);
    setAccessibleName(text);
}

} // namespace lumivarka
