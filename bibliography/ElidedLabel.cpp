/*
 * Keeps the whole text apart from the shown one, so that each resize shortens afresh from the
 * whole and a wider label regains its characters.
 */
#include "bibliography/ElidedLabel.h"

namespace lumivarka {

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , m_fullText(text)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setToolTip(text);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Shown whole until a layout gives it its width.
    setText(text);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Lets a layout squeeze the label below its text's width.
    return QSize(1, QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    setText(fontMetrics().elidedText(m_fullText, m_mode, contentsRect().width()));
}

} // namespace lumivarka
