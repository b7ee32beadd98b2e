/*
 * Typesets inline formulas and paints them straight onto the page's painter, leaving other math
 * objects to a fallback handler. The layout first asks for an object's size and later has it
 * drawn; both calls go through inlineFormula, so they agree on which objects are handled here. The
 * handler has to be installed on each document that is laid out.
 */
#include "export/pdf/PDFMath.h"

#include "mathtype/MathTypesetter.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/MathTextAttachment.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include <memory>

namespace lumivarka::pdf {

namespace {

// Null sends the object to the fallback: no registry, not a math attachment, a block formula, or
// typesetting without a visible result.
std::shared_ptr<const mathtype::MathDisplay> inlineFormula(QTextDocument* document, const QTextFormat& format)
{
    const AttachmentRegistry* registry = AttachmentRegistry::find(document);
    if (registry == nullptr)
        return nullptr;
    const auto math = registry->attachmentAs<MathTextAttachment>(format);
    if (!math || math->isBlock)
        return nullptr;
    // pointSizeF is -1 for a font sized in pixels, hence the 12.
    const double size = format.toCharFormat().font().pointSizeF();
    auto display = mathtype::MathTypesetter::shared().typeset(math->latex, size > 0 ? size : 12,
        math->labelModeIsText ? mathtype::MathStyle::Text : mathtype::MathStyle::Display, QColor(Qt::black));
    if (!display || !*display || (*display)->width() <= 0)
        return nullptr;
    return *display;
}

} // namespace

PDFMathHandler::PDFMathHandler(const PaperTheme& theme, QObject* parent)
    : QObject(parent)
    , m_fallback(theme)
{
}

// The height is the ascent alone, because the object's bottom edge rests on the baseline. With an
// ascent of 9 and a descent of 3 it is 9; reporting 12 would lift the formula by 3.
QSizeF PDFMathHandler::intrinsicSize(QTextDocument* document, int position, const QTextFormat& format)
{
    if (const auto formula = inlineFormula(document, format))
        return QSizeF(formula->width(), std::max(formula->ascent(), 0.0));
    return m_fallback.intrinsicSize(document, position, format);
}

void PDFMathHandler::drawObject(
    QPainter* painter, const QRectF& rect, QTextDocument* document, int position, const QTextFormat& format)
{
    const auto formula = inlineFormula(document, format);
    if (!formula) {
        m_fallback.drawObject(painter, rect, document, position, format);
        return;
    }
    // The object's top is the formula's ascent above the baseline.
    formula->draw(*painter, QPointF(rect.left(), rect.top() + std::max(formula->ascent(), 0.0)));
}

void installPDFAttachmentHandlers(QTextDocument& document, const PaperTheme& theme)
{
    installAttachmentHandlers(document, theme);
    // Comes second because a layout keeps one handler per object type and the last registered
    // wins. The document owns the handler and deletes it.
    document.documentLayout()->registerHandler(objectType(AttachmentKind::math), new PDFMathHandler(theme, &document));
}

} // namespace lumivarka::pdf
