/*
 * Lays out, paints and handles one figure, and turns what the user does into requests to the
 * editor. The height reported to the text and the placing of the parts are computed separately
 * from the same image height, binding line and caption frames, so a change to one needs the same
 * change in the other. Layout leaves behind a picture rectangle or a placeholder rectangle and
 * clears the other; painting and clicks go by these. Presses the view ignores pass on to the text,
 * while accepted ones may become a block drag or a click on the placeholder.
 */
#include "elements/FigureContainerView.h"

#include "editor/PaperColumnTextView.h"
#include "model/ComputeLanguage.h"
#include "richtext/FigureImages.h"
#include "richtext/TextStorage.h"
#include "theme/SystemFonts.h"

#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Starting from the widget's own text colour keeps the tints readable on light and dark palettes
// alike.
QColor faded(const QWidget* widget, double alpha)
{
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

// The base class is initialised first and gets a copy of the pointer; after the move the parameter
// is empty, so the body reads the member.
FigureContainerView::FigureContainerView(std::shared_ptr<FigureTextAttachment> attachment, QWidget* parent)
    : CaptionedContainerView(attachment, parent)
    , m_figure(std::move(attachment))
{
    m_bindingLabel = new QLabel(this);
    m_bindingLabel->setFont(SystemFonts::systemFont(8, QFont::Medium));
    QPalette palette = m_bindingLabel->palette();
    palette.setColor(QPalette::WindowText, faded(this, 0.35));
    m_bindingLabel->setPalette(palette);
    m_bindingLabel->setAlignment(Qt::AlignCenter);
    // The stored position counts from 0 and the label from 1, so position 2 reads "from output 3".
    if (const std::optional<FigureSource>& source = m_figure->source) {
        const QString name = languageDisplayName(source->languageRaw);
        m_bindingLabel->setText(u"from output %1 · %2"_s.arg(source->outputIndex + 1).arg(name));
        m_bindingLabel->setToolTip(
            u"Updates from the %1 cell’s output on each run. Replace the image to disconnect."_s.arg(name));
    } else {
        m_bindingLabel->hide();
    }
    configureCaption(u"Figure options"_s, m_figure->figureAlt);
}

bool FigureContainerView::hasUsableImage() const
{
    return m_figure->figureImage.has_value();
}

double FigureContainerView::imageAreaHeight(double width) const
{
    // Both layout functions rely on this height. The picture is fitted into a box of at most 680
    // by 520: an 800 wide view gives 680 by 520, a 500 wide one 500 by 520.
    if (!hasUsableImage())
        return placeholderHeight;
    const QSizeF points = pointSize(*m_figure->figureImage);
    // Written as a negated comparison so that a size that is not a number also falls back on the
    // placeholder height.
    if (!(points.width() > 0) || !(points.height() > 0))
        return placeholderHeight;
    return fittedSize(points, QSizeF(std::min(maxImageWidth, width), maxImageHeight)).height();
}

QString FigureContainerView::leadText() const
{
    return m_figure->captionStyle.lead(m_figure->referenceLabel, int(m_figure->figureNumber));
}

QSize FigureContainerView::sizeForWidth(int width) const
{
    // For a bound figure with a picture 300 high this adds up to 300 + 16 + 10 = 326 before the
    // caption.
    double height = imageAreaHeight(width);
    if (m_figure->source.has_value())
        height += bindingHeight;
    height += captionGap;
    const CaptionStyle& style = m_figure->captionStyle;
    // Laid out from 0 because only the extent counts here; the total is the same whether the
    // caption is above or below.
    const CaptionFrames frames = captionFrames(leadText(), style.stacked, style.italicTitle, width, 0, leadHeight);
    height += frames.caption.bottom() - frames.lead.top();
    // Rounded up so that the last fraction of the caption is not cut off.
    return QSize(width, int(std::ceil(height)));
}

double FigureContainerView::captionHeight(double width) const
{
    const CaptionStyle& style = m_figure->captionStyle;
    return captionFrames(leadText(), style.stacked, style.italicTitle, width, 0, leadHeight).caption.height();
}

void FigureContainerView::layoutChildren()
{
    const double width = this->width();
    const CaptionStyle& style = m_figure->captionStyle;
    const double imageHeight = imageAreaHeight(width);
    const double bound = m_figure->source.has_value() ? bindingHeight : 0;
    // With the caption below, a bound picture 300 high puts it at 326. With the caption above, it
    // starts at 0 and the picture moves down instead, to 50 for caption frames 40 high.
    const double captionTop = style.above ? 0 : imageHeight + bound + captionGap;
    const CaptionFrames frames
        = captionFrames(leadText(), style.stacked, style.italicTitle, width, captionTop, leadHeight);
    const double top = style.above ? frames.caption.bottom() - frames.lead.top() + captionGap : 0;

    QPointF chevron;
    if (hasUsableImage()) {
        // This size stays only for a picture without a usable point size, and its height matches
        // what imageAreaHeight returns in that case.
        QSizeF size(std::min(maxImageWidth, width), placeholderHeight);
        const QSizeF points = pointSize(*m_figure->figureImage);
        if (points.width() > 0 && points.height() > 0)
            size = fittedSize(points, QSizeF(std::min(maxImageWidth, width), maxImageHeight));
        // Centred and rounded to a whole pixel: a 680 wide picture in an 800 wide view starts at
        // 60.
        const double x = std::round((width - size.width()) / 2);
        m_imageRect = QRectF(QPointF(x, top), size).toRect();
        m_placeholderRect = QRect();
        chevron = QPointF(x + size.width() - 8 - chevronSize, top + 8);
    } else {
        m_imageRect = QRect();
        m_placeholderRect = QRectF(0, top, width, placeholderHeight).toRect();
        chevron = QPointF(width - 8 - chevronSize, top + 8);
    }
    this->chevron()->setGeometry(QRectF(chevron, QSizeF(chevronSize, chevronSize)).toRect());
    // The gap of 2 and the height of 14 together fill the 16 that bindingHeight reserves.
    if (m_figure->source.has_value())
        m_bindingLabel->setGeometry(QRectF(0, top + imageHeight + 2, width, 14).toRect());
    applyCaptionLayout(leadText(), style.italicTitle, frames);
    // The picture and the panel are painted by this widget itself, so moving their rectangles
    // needs a repaint.
    update();
}

void FigureContainerView::resizeEvent(QResizeEvent* event)
{
    CaptionedContainerView::resizeEvent(event);
    layoutChildren();
}

void FigureContainerView::showEvent(QShowEvent* event)
{
    CaptionedContainerView::showEvent(event);
    layoutChildren();
    // The wish is kept on the attachment and cleared before it is acted on, so showing the view
    // again does not take the focus a second time.
    if (m_figure->wantsInitialFocus) {
        m_figure->wantsInitialFocus = false;
        focusPrimaryField();
    }
}

bool FigureContainerView::focusPrimaryField()
{
    if (window() == nullptr || captionField() == nullptr)
        return false;
    captionField()->setFocus(Qt::OtherFocusReason);
    return true;
}

void FigureContainerView::setEditable(bool editable)
{
    CaptionedContainerView::setEditable(editable);
    // The hand appears only where a click does something, which is on the placeholder of an
    // editable figure.
    setCursor(editable && !hasUsableImage() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QRect FigureContainerView::badgeRect() const
{
    // Keeps 8 from the right edge and the top: in an 800 wide view it spans 768 to 792.
    return QRect(width() - 32, 8, 24, 24);
}

void FigureContainerView::paintBadge(QPainter& painter) const
{
    // Depends on the pointer being over the view, which is why entering and leaving repaint this
    // square.
    if (!m_isEditable || !underMouse())
        return;
    // The circle is 20 across within the 24 wide square, so the area that takes the click is a
    // little larger than what is drawn.
    const QRectF badge = QRectF(badgeRect()).adjusted(2, 2, -2, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    painter.drawEllipse(badge);
    painter.setBrush(Qt::white);
    for (int dot = -1; dot <= 1; ++dot)
        painter.drawEllipse(badge.center() + QPointF(dot * 5.0, 0), 1.6, 1.6);
}

void FigureContainerView::enterEvent(QEnterEvent* event)
{
    CaptionedContainerView::enterEvent(event);
    update(badgeRect());
}

void FigureContainerView::leaveEvent(QEvent* event)
{
    CaptionedContainerView::leaveEvent(event);
    update(badgeRect());
}

void FigureContainerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_imageRect.isEmpty() && m_figure->figureImage.has_value()) {
        painter.drawImage(m_imageRect, *m_figure->figureImage);
        paintBadge(painter);
        return;
    }
    if (m_placeholderRect.isEmpty())
        return;
    QPainterPath panel;
    // The half-pixel inset centres the 1 wide outline within whole pixels and keeps it inside the
    // panel.
    panel.addRoundedRect(QRectF(m_placeholderRect).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(panel, faded(this, 0.04));
    QPen dashed(faded(this, 0.18), 1, Qt::DashLine);
    painter.setPen(dashed);
    painter.drawPath(panel);

    const QFont promptFont = SystemFonts::systemFont(10, QFont::Medium);
    const QFontMetricsF metrics(promptFont);
    const double labelHeight = std::ceil(metrics.height());
    // The icon's 30 plus a gap of 8 make the 38, the same offset the text is drawn at below. With
    // a label 14 high the content is 52, so it starts (200 - 52) / 2 = 74 down the panel.
    const double contentHeight = labelHeight + 38;
    const double top = m_placeholderRect.top() + std::round((placeholderHeight - contentHeight) / 2);
    const QRectF iconRect((m_placeholderRect.width() - 30) / 2.0, top, 30, 30);
    // Tries two theme names; where the theme has neither, the frame is drawn by hand.
    const QIcon icon = QIcon::fromTheme(u"image-x-generic"_s, QIcon::fromTheme(u"insert-image"_s));
    if (!icon.isNull()) {
        icon.paint(&painter, iconRect.toRect(), Qt::AlignCenter, QIcon::Disabled);
    } else {
        // A simple picture frame with a hill and a sun.
        painter.setPen(QPen(faded(this, 0.3), 1.5));
        painter.drawRoundedRect(iconRect.adjusted(2, 5, -2, -5), 3, 3);
        painter.drawEllipse(QPointF(iconRect.left() + 10, iconRect.top() + 12), 2.5, 2.5);
    }
    painter.setFont(promptFont);
    painter.setPen(faded(this, 0.55));
    painter.drawText(QRectF(m_placeholderRect.left(), top + 38, m_placeholderRect.width(), labelHeight),
        Qt::AlignHCenter | Qt::AlignTop, u"Add an image…"_s);
}

void FigureContainerView::mousePressEvent(QMouseEvent* event)
{
    // An ignored event goes on to the parent, so the text handles other buttons and figures that
    // cannot be edited.
    if (!m_isEditable || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The badge belongs to the text: it opens the figure's menu there.
    if (badgeRect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    // A click counts only if press and release both land on the placeholder. With a picture shown
    // that rectangle is empty, so a press there can only lead to a drag.
    m_pressOnPlaceholder = m_placeholderRect.contains(event->position().toPoint());
    armBlockDrag(event->globalPosition().toPoint());
    event->accept();
}

void FigureContainerView::mouseMoveEvent(QMouseEvent* event)
{
    if (continueBlockDrag(event->globalPosition().toPoint())) {
        // Cleared before the drag starts, so that letting go afterwards is not taken for a click.
        m_pressOnPlaceholder = false;
        beginBlockElementDrag(m_figure, this);
    }
    event->accept();
}

void FigureContainerView::mouseReleaseEvent(QMouseEvent* event)
{
    // Worked out before the flag is reset on the next line.
    const bool click = m_pressOnPlaceholder && m_placeholderRect.contains(event->position().toPoint());
    m_pressOnPlaceholder = false;
    disarmBlockDrag();
    event->accept();
    // Comes last, with the press and drag state already reset, because a new picture gives the
    // figure a new view in place of this one.
    if (click)
        replaceFigure();
}

void FigureContainerView::captionChanged(const QString& text)
{
    // Written before the request, so that the editor finds the new text on the attachment.
    m_figure->figureAlt = text;
    requestOfEditor(ElementAction::figureCaptionEdited);
}

void FigureContainerView::captionEditingBegan()
{
    requestOfEditor(ElementAction::fieldEditingBegan);
}

void FigureContainerView::captionEditingEnded()
{
    requestOfEditor(ElementAction::figureCaptionEditingEnded);
}

void FigureContainerView::replaceFigure()
{
    // Checked here because the menu and other callers reach this without passing through the mouse
    // handlers.
    if (m_isEditable)
        requestOfEditor(ElementAction::figureReplace);
}

void FigureContainerView::useCodeOutput()
{
    requestOfEditor(ElementAction::figureUseCodeOutput);
}

void FigureContainerView::moveFigure(bool down)
{
    requestOfEditor(down ? ElementAction::moveDown : ElementAction::moveUp);
}

void FigureContainerView::removeFigure()
{
    requestOfEditor(ElementAction::figureRemove);
}

void FigureContainerView::addMenuActions(QMenu& menu)
{
    QAction* replace = menu.addAction(QIcon::fromTheme(u"insert-image"_s),
        hasUsableImage() ? u"Replace Image…"_s : u"Choose Image…"_s, this, &FigureContainerView::replaceFigure);
    Q_UNUSED(replace);
    menu.addAction(
        QIcon::fromTheme(u"insert-link"_s), u"Connect to Code Output…"_s, this, &FigureContainerView::useCodeOutput);
    QAction* up = menu.addAction(QIcon::fromTheme(u"go-up"_s), u"Move Up"_s, this, [this] { moveFigure(false); });
    up->setShortcut(QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Up));
    QAction* down = menu.addAction(QIcon::fromTheme(u"go-down"_s), u"Move Down"_s, this, [this] { moveFigure(true); });
    down->setShortcut(QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Down));
    menu.addSeparator();
    menu.addAction(QIcon::fromTheme(u"edit-delete"_s), u"Delete Figure"_s, this, &FigureContainerView::removeFigure);

    const PaperColumnTextView* textView = enclosingTextView(this);
    if (textView == nullptr || textView->document() == nullptr)
        return;
    const QTextDocument& document = *textView->document();
    const std::optional<int> location = attachmentRange(document, m_figure.get());
    // A figure that is not in this text has no paragraphs to pass, so neither move is offered.
    if (!location.has_value()) {
        up->setEnabled(false);
        down->setEnabled(false);
        return;
    }
    const QTextBlock paragraph = document.findBlock(*location);
    // A paragraph starting at position 0 has nothing above it, and the last one has no next block.
    // In a text of a single paragraph both moves are therefore disabled.
    up->setEnabled(paragraph.position() > 0);
    down->setEnabled(paragraph.next().isValid());
}

} // namespace lumivarka
