/*
 * Gives an embedded element a number label, a caption field and a menu button that fades in under
 * the pointer. configureCaption creates these children and must run before popUpMenu or
 * applyCaptionLayout, which use them unchecked. An edit of the caption arrives in
 * captionTextDidChange, is reduced to one paragraph, reported through captionChanged, and then
 * leads to either a full relayout or a new placing of the children. Layout itself is split in two:
 * captionFrames only computes rectangles, and applyCaptionLayout puts them into effect.
 */
#include "elements/CaptionedContainerView.h"

#include "formkit/BareTextField.h"
#include "theme/SystemFonts.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

const QString captionPlaceholder = u"Add a caption…"_s;

QColor secondaryText(const QWidget* widget)
{
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(0.55f);
    return colour;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double value)
{
    return std::round(value);
}

} // namespace

CaptionField::CaptionField(QWidget* parent)
    : QTextEdit(parent)
{
    makeBareTextField(*this);
    setPlaceholderText(captionPlaceholder);
    // This margin takes 4 points of the field's width and height. The extra 8 and 6 that
    // captionFrames adds to the measured text must go on covering it.
    document()->setDocumentMargin(2);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QTextEdit { background: transparent; }"_s);
}

void CaptionField::keyPressEvent(QKeyEvent* event)
{
    // A caption is one paragraph: Return leaves it as Escape does.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepted so that the key does not travel on to the parent widgets as well.
        event->accept();
        Q_EMIT exitRequested();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void CaptionField::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    // Opening a menu over the field takes the focus away and later returns it with the popup
    // reason. Neither counts as an end or a new start of editing, so both handlers leave that
    // reason out.
    if (event->reason() != Qt::PopupFocusReason)
        Q_EMIT editingBegan();
}

void CaptionField::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        Q_EMIT editingEnded();
}

// Takes over plain text only, so pasted formatting never enters a caption. Pasted line breaks are
// dealt with afterwards in captionTextDidChange.
void CaptionField::insertFromMimeData(const QMimeData* source)
{
    if (source != nullptr && source->hasText())
        insertPlainText(source->text());
}

CaptionedContainerView::CaptionedContainerView(std::shared_ptr<TextAttachment> attachment, QWidget* parent)
    : EmbeddedElementView(std::move(attachment), parent)
{
    setMouseTracking(true);
}

CaptionedContainerView::~CaptionedContainerView()
{
    // Closing the window on the way out takes the focus from the caption; by
    // then the subclass that would hear of it is gone.
    if (m_captionField != nullptr)
        m_captionField->disconnect(this);
}

QFont CaptionedContainerView::captionFont(bool italic) const
{
    QFont font = SystemFonts::systemFont(captionPointSize);
    font.setItalic(italic);
    return font;
}

void CaptionedContainerView::configureCaption(const QString& menuDescription, const QString& caption)
{
    m_numberLabel = new QLabel(this);
    m_numberLabel->setFont(SystemFonts::systemFont(captionPointSize, QFont::DemiBold));
    QPalette labelPalette = m_numberLabel->palette();
    labelPalette.setColor(QPalette::WindowText, secondaryText(this));
    m_numberLabel->setPalette(labelPalette);
    m_numberLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_captionField = new CaptionField(this);
    m_captionField->setFont(captionFont(false));
    QPalette fieldPalette = m_captionField->palette();
    fieldPalette.setColor(QPalette::Text, secondaryText(this));
    m_captionField->setPalette(fieldPalette);
    // Filled before textChanged is connected, so that the initial caption is not reported as an
    // edit.
    m_captionField->setPlainText(caption);
    connect(m_captionField, &QTextEdit::textChanged, this, &CaptionedContainerView::captionTextDidChange);
    connect(m_captionField, &CaptionField::editingBegan, this, [this] { captionEditingBegan(); });
    connect(m_captionField, &CaptionField::editingEnded, this, [this] { captionEditingEnded(); });
    connect(m_captionField, &CaptionField::exitRequested, this, [this] { exitToText(); });

    m_chevron = new CircleIconButton(this, false);
    m_chevron->setSymbol(CircleIconButton::Symbol::more);
    m_chevron->setTint(secondaryText(this));
    m_chevron->setToolTip(menuDescription);
    m_chevron->setAccessibleName(menuDescription);
    m_chevron->resize(chevronSize, chevronSize);
    // The button is faded rather than hidden, so it keeps its geometry and still takes clicks at
    // opacity 0.
    m_chevronOpacity = new QGraphicsOpacityEffect(m_chevron);
    m_chevronOpacity->setOpacity(0);
    m_chevron->setGraphicsEffect(m_chevronOpacity);
    m_chevronFade = new QPropertyAnimation(m_chevronOpacity, "opacity", this);
    m_chevronFade->setDuration(int(fadeDuration.count()));
    connect(m_chevron, &QToolButton::clicked, this, &CaptionedContainerView::popUpMenu);

    // Applies the stored flag to the children just made, since setEditable may have been called
    // before they existed.
    setEditable(m_isEditable);
}

void CaptionedContainerView::setEditable(bool editable)
{
    m_isEditable = editable;
    if (m_captionField != nullptr) {
        m_captionField->setReadOnly(!editable);
        // setReadOnly picks interaction flags of its own, so these have to come after it;
        // otherwise a locked caption could not be selected with the keyboard.
        m_captionField->setTextInteractionFlags(
            editable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    if (m_chevron != nullptr)
        m_chevron->setVisible(editable);
}

double CaptionedContainerView::chevronOpacity() const
{
    return m_chevronOpacity != nullptr ? m_chevronOpacity->opacity() : 0;
}

void CaptionedContainerView::fadeChevron(double to)
{
    if (m_chevronFade == nullptr)
        return;
    m_chevronFade->stop();
    // Starting from the present opacity lets a fade turn round without a jump: a pointer that
    // leaves at 0.4 fades from 0.4 to 0, not from 1.
    m_chevronFade->setStartValue(m_chevronOpacity->opacity());
    m_chevronFade->setEndValue(to);
    m_chevronFade->start();
}

void CaptionedContainerView::enterEvent(QEnterEvent* event)
{
    EmbeddedElementView::enterEvent(event);
    fadeChevron(1);
}

void CaptionedContainerView::leaveEvent(QEvent* event)
{
    EmbeddedElementView::leaveEvent(event);
    fadeChevron(0);
}

// The menu has no parent, so the caller owns it. popUpMenu and contextMenuEvent release it and
// leave its deletion to WA_DeleteOnClose; without that attribute it would leak.
std::unique_ptr<QMenu> CaptionedContainerView::makeMenu()
{
    auto menu = std::make_unique<QMenu>();
    addMenuActions(*menu);
    return menu;
}

void CaptionedContainerView::popUpMenu()
{
    // Popped up rather than run in a loop of its own under the click, which
    // would leave the click unfinished while the menu is open.
    QMenu* menu = makeMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QRect chevron = m_chevron->geometry();
    menu->popup(mapToGlobal(QPoint(chevron.left(), chevron.bottom() + 2)));
}

void CaptionedContainerView::contextMenuEvent(QContextMenuEvent* event)
{
    // A locked element offers no menu of its own and leaves the event to the base class.
    if (!m_isEditable) {
        EmbeddedElementView::contextMenuEvent(event);
        return;
    }
    QMenu* menu = makeMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// Answers with the field's present height whatever the width, and 0 before configureCaption. With
// this answer the comparison in captionTextDidChange finds no difference and asks for no relayout.
double CaptionedContainerView::captionHeight(double) const
{
    return m_captionField != nullptr ? m_captionField->height() : 0;
}

// Runs after each change of the field's text. Line breaks are removed first, so captionChanged
// receives a single paragraph, and receives it once per edit.
void CaptionedContainerView::captionTextDidChange()
{
    if (m_rewritingCaption)
        return;
    QString text = m_captionField->toPlainText();
    if (text.contains(u'\n') || text.contains(QChar::ParagraphSeparator)) {
        // One space replaces one break, so the length stays the same and the old caret position
        // still points at the same place.
        text.replace(u'\n', u' ').replace(QChar::ParagraphSeparator, u' ');
        QTextCursor cursor = m_captionField->textCursor();
        const int position = cursor.position();
        // setPlainText emits textChanged before it returns; the flag keeps that nested call from
        // reporting the caption a second time.
        m_rewritingCaption = true;
        m_captionField->setPlainText(text);
        m_rewritingCaption = false;
        cursor = m_captionField->textCursor();
        // setPlainText puts the caret back at the start, hence the position saved above.
        cursor.setPosition(std::min<int>(position, int(text.size())));
        m_captionField->setTextCursor(cursor);
    }
    captionChanged(text);
    // The field sits on whole pixels while the computed height may be fractional, so differences
    // up to half a pixel do not count as a change.
    if (std::abs(captionHeight(width()) - m_captionField->height()) > 0.5) {
        requestRelayout();
        return;
    }
    // The height holds, but a one-line caption grows sideways: a field left
    // at its old width would wrap the words inside one line's height and
    // scroll to the last of them.
    layoutChildren();
    updateGeometry();
}

// Chooses between three arrangements: lead above caption when stacked, both centred on one line
// when the caption fits, or the caption wrapped beside its lead. It changes no widget, so heights
// can be asked for without moving anything.
CaptionedContainerView::CaptionFrames CaptionedContainerView::captionFrames(
    const QString& lead, bool stacked, bool italic, double width, double top, double numberHeight) const
{
    QString text = m_captionField != nullptr ? m_captionField->toPlainText() : QString();
    // An empty caption is measured as its placeholder, so the field is wide enough to show that
    // text.
    if (text.isEmpty())
        text = captionPlaceholder;
    const QFontMetricsF leadMetrics(
        m_numberLabel != nullptr ? m_numberLabel->font() : SystemFonts::systemFont(captionPointSize, QFont::DemiBold));
    const QFontMetricsF captionMetrics(captionFont(italic));
    const auto wrappedHeight = [&](double boxWidth) {
        // The huge height leaves the width as the only limit, so the words wrap and the box
        // reports the height they need.
        const QRectF box(0, 0, boxWidth, 1e6);
        return std::ceil(captionMetrics.boundingRect(box, Qt::TextWordWrap, text).height()) + 6;
    };

    if (stacked) {
        const double textHeight = wrappedHeight(std::max(width - 8, 60.0));
        return {QRectF(2, top, width - 2, numberHeight),
            QRectF(0, top + numberHeight, width, std::max(numberHeight, textHeight))};
    }
    // A lead wider than 120 is held to that width. For a width of 400 and a lead of 60, available
    // is 400 - 60 - 6 - 16 = 318, with 6 for the gap and 16 for the sides; it never drops below
    // 60.
    const double leadWidth = std::min(120.0, leadMetrics.horizontalAdvance(lead) + 2);
    const double available = std::max(width - leadWidth - 6 - 16, 60.0);
    const double singleLine = captionMetrics.horizontalAdvance(text) + 8;
    if (available >= singleLine) {
        const double captionWidth = std::max(singleLine, 60.0);
        // Centres lead, gap and caption as one group. With width 400, lead 60 and a caption of
        // 200, x is (400 - 266) / 2 = 67 and the caption starts at 133.
        const double x = roundHalfAway((width - (6 + leadWidth + captionWidth)) / 2);
        return {QRectF(x, top, leadWidth, numberHeight), QRectF(x + leadWidth + 6, top, captionWidth, numberHeight)};
    }
    const double textHeight = wrappedHeight(available);
    // In the same example the wrapped caption fills all 318, so x is 8, half of the 16 kept for
    // the sides.
    const double x = roundHalfAway((width - (leadWidth + 6 + available)) / 2);
    return {QRectF(x, top, leadWidth, numberHeight),
        QRectF(x + leadWidth + 6, top, available, std::max(numberHeight, textHeight))};
}

void CaptionedContainerView::applyCaptionLayout(const QString& lead, bool italic, const CaptionFrames& frames)
{
    m_numberLabel->setText(lead);
    m_numberLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QFont font = captionFont(italic);
    // Set only on a real change, so that an ordinary layout pass does not make the field lay out
    // its text again.
    if (m_captionField->font() != font)
        m_captionField->setFont(font);
    m_numberLabel->setGeometry(frames.lead.toRect());
    m_captionField->setGeometry(frames.caption.toRect());
}

} // namespace lumivarka
