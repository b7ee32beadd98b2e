#include "richtext/StyledTextBox.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

StyledTextBox::StyledTextBox(const StyledText& text, double width, QTextOption::WrapMode wrapMode)
    : m_document(text.toDocument())
    , m_width(std::max(width, 0.0))
{
    m_document->setDocumentMargin(0);
    QTextOption option = m_document->defaultTextOption();
    option.setWrapMode(wrapMode);
    m_document->setDefaultTextOption(option);
    m_document->setTextWidth(m_width);
}

double StyledTextBox::height() const
{
    return m_document->documentLayout()->documentSize().height();
}

void StyledTextBox::draw(QPainter& painter, QPointF topLeft) const
{
    painter.save();
    painter.translate(topLeft);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, m_width, height());
    m_document->documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace lumivarka
