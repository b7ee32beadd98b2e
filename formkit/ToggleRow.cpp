/*
 * Puts a title, with a note under it, beside a custom-painted switch that holds the on state
 * itself. User clicks are passed on as toggled(), whereas setOn() changes the switch silently.
 * Locking disables the switch and may show the note, but leaves the on state alone.
 */
#include "formkit/ToggleRow.h"

#include "formkit/FormGroupStyle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace lumivarka {

namespace {

// The small switch: a rounded track, accent-filled when on, with a knob.
class SmallSwitch final : public QAbstractButton {
public:
    explicit SmallSwitch(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        // The base class supplies no useful size hint, so the switch fixes its size; the painting
        // below follows from it.
        setFixedSize(28, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.45);
        // In the 28 by 16 widget the track is 27 by 15 with corner radius 7.5.
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? PlatformColors::controlAccentColor()
                                     : PlatformColors::withAlpha(PlatformColors::labelColor(), 0.15));
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const double knob = track.height() - 3;
        // The knob is 15 - 3 = 12 across and keeps 1.5 from the track's edge: x is 2 when off and
        // 27.5 - 12 - 1.5 = 14 when on.
        const double x = isChecked() ? track.right() - knob - 1.5 : track.left() + 1.5;
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
    }
};

} // namespace

ToggleRow::ToggleRow(const QString& label, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(
        FormMetrics::rowPaddingX, FormMetrics::rowPaddingY, FormMetrics::rowPaddingX, FormMetrics::rowPaddingY);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(label, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(SystemFonts::systemFont(FormMetrics::bodyPointSize));
    texts->addWidget(title);
    m_note = new QLabel(this);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setFont(SystemFonts::systemFont(10));
    QPalette tertiary = m_note->palette();
    tertiary.setColor(QPalette::WindowText, PlatformColors::tertiaryLabelColor());
    m_note->setPalette(tertiary);
    // Hidden until setLocked() supplies a text, so an unlocked row takes no height for it.
    m_note->hide();
    texts->addWidget(m_note);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    m_switch = new SmallSwitch(this);
    // The visible title is a separate label, so the switch needs the name itself for assistive
    // tools.
    m_switch->setAccessibleName(label);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // clicked carries the new checked state and is not emitted by setChecked(). Connecting the
    // button's own toggled signal instead would make setOn() emit too.
    connect(m_switch, &QAbstractButton::clicked, this, &ToggleRow::toggled);
}

bool ToggleRow::isOn() const
{
    return m_switch->isChecked();
}

void ToggleRow::setOn(bool on)
{
    m_switch->setChecked(on);
}

void ToggleRow::setLocked(bool locked, const QString& note)
{
    m_locked = locked;
    // Only the switch is disabled here, so an ancestor's disabling still holds.
    m_switch->setEnabled(!locked);
    m_note->setText(note);
    // A note given while unlocking is stored in the label but not shown, and locking without a
    // note shows no empty line.
    m_note->setVisible(locked && !note.isEmpty());
}

} // namespace lumivarka
