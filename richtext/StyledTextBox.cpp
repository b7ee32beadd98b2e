#include "richtext/StyledTextBox.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

StyledTextBox::StyledTextBox(const StyledText& text, double width, QTextOption::WrapMode wrapMode)
    : document_(text.toDocument())
    , width_(std::max(width, 0.0))
{
    document_->setDocumentMargin(0);
    QTextOption option = document_->defaultTextOption();
    option.setWrapMode(wrapMode);
    document_->setDefaultTextOption(option);
    document_->setTextWidth(width_);
}

double StyledTextBox::height() const
{
    return document_->documentLayout()->documentSize().height();
}

void StyledTextBox::draw(QPainter& painter, QPointF topLeft) const
{
    painter.save();
    painter.translate(topLeft);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, width_, height());
    document_->documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace lumivarka
