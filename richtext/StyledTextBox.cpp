/*
 * Keeps a styled text as a laid-out QTextDocument and paints it at a given point. The constructor
 * settles margin, wrapping, formula handler and width in that order; height() and draw() then read
 * that layout. The formula handler holds no state: measuring and painting each typeset from the
 * LaTeX, size and colour in the run's format, so both must go on using the same inputs.
 */
#include "richtext/StyledTextBox.h"

#include "mathtype/MathTypesetter.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/MathChip.h"
#include "richtext/TextAttributes.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <algorithm>

namespace lumivarka {

namespace {

// Formulas in a box (a caption's) are drawn as vectors in the font size and
// colour of their run, standing on the baseline like the body's; one that
// does not typeset shows its LaTeX in the red pill.
class BoxFormulas final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    // Only the ascent counts as height, because the layout stands objects on the baseline. With an
    // ascent of 9 the size is 9 high, and drawObject puts the baseline at rect.top() + 9, the
    // rectangle's lower edge.
    QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override
    {
        if (const auto formula = typeset(document, format))
            return QSizeF(formula->width(), std::max(formula->ascent(), 0.0));
        return fallback(document, format).size;
    }

    void drawObject(
        QPainter* painter, const QRectF& rect, QTextDocument* document, int, const QTextFormat& format) override
    {
        if (const auto formula = typeset(document, format)) {
            formula->draw(*painter, QPointF(rect.left(), rect.top() + std::max(formula->ascent(), 0.0)));
            return;
        }
        const AttachmentImage pill = fallback(document, format);
        pill.drawInto(*painter, QRectF(rect.topLeft(), pill.size));
    }

private:
    // From the format, which a copy of the text into another document (a
    // margin note) keeps where the attachment is left behind.
    static QString latex(QTextDocument*, const QTextFormat& format)
    {
        return stringAttribute(format, TextAttribute::paperMathLatex).value_or(QString());
    }

    static double pointSize(const QTextFormat& format)
    {
        // pointSizeF() is -1 for a font sized in pixels; such a run is typeset at 12 points.
        const double size = format.toCharFormat().font().pointSizeF();
        return size > 0 ? size : 12;
    }

    static std::shared_ptr<const mathtype::MathDisplay> typeset(QTextDocument* document, const QTextFormat& format)
    {
        const QString source = latex(document, format);
        if (source.trimmed().isEmpty())
            return nullptr;
        const QColor color = format.hasProperty(QTextFormat::ForegroundBrush)
            ? format.toCharFormat().foreground().color()
            : QColor(Qt::black);
        auto display
            = mathtype::MathTypesetter::shared().typeset(source, pointSize(format), mathtype::MathStyle::Text, color);
        // A failure, a null display and one without width all become null, so both callers turn to
        // the pill.
        if (!display || !*display || (*display)->width() <= 0)
            return nullptr;
        return *display;
    }

    static AttachmentImage fallback(QTextDocument* document, const QTextFormat& format)
    {
        return mathFallbackImage(latex(document, format), pointSize(format));
    }
};

} // namespace

StyledTextBox::StyledTextBox(const StyledText& text, double width, QTextOption::WrapMode wrapMode)
    : m_document(text.toDocument())
    , m_width(std::max(width, 0.0))
{
    // Qt's default margin would inset the text and leave its lines narrower than m_width.
    m_document->setDocumentMargin(0);
    QTextOption option = m_document->defaultTextOption();
    option.setWrapMode(wrapMode);
    m_document->setDefaultTextOption(option);
    // The handler must be in place before setTextWidth, since laying out asks it for each
    // formula's size.
    if (AttachmentRegistry::find(m_document.get()) != nullptr)
        installBoxFormulas(*m_document);
    // The constructor clamps m_width at 0 because a text width of -1 would tell Qt not to wrap at
    // all.
    m_document->setTextWidth(m_width);
}

void installBoxFormulas(QTextDocument& document)
{
    // The layout does not own its handlers; as a child of the document this one is deleted with
    // it.
    document.documentLayout()->registerHandler(objectType(AttachmentKind::math), new BoxFormulas(&document));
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

#include "StyledTextBox.moc"
