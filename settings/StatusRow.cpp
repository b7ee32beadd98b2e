/*
 * Shows a runtime status as one compact row and reports clicks on its button. setStatus is the
 * single way in: it stores the status, picks indicator, text and detail from the state in the
 * variant, then shows either the progress bar or the labels. The constructor ends by passing the
 * default status through it, so the row is consistent before a caller sets one. A resize shortens
 * the stored detail again for the new width.
 */
#include "settings/StatusRow.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace lumivarka {

// A coloured dot, or a turning arc while something is checked or worked on.
class StatusIndicator final : public QWidget {
public:
    // One turn takes a second and repeats until stopped. Each step only asks for a repaint;
    // paintEvent reads the angle from the animation itself.
    explicit StatusIndicator(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
        m_spin.setStartValue(0.0);
        m_spin.setEndValue(360.0);
        m_spin.setDuration(1000);
        m_spin.setLoopCount(-1);
        connect(&m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

    void showDot(const QColor& colour)
    {
        m_colour = colour;
        m_spinning = false;
        m_spin.stop();
        update();
    }
    void showSpinner()
    {
        m_spinning = true;
        // A spinner already running is left alone, so repeated progress updates do not disturb its
        // turn.
        if (m_spin.state() != QAbstractAnimation::Running)
            m_spin.start();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_spinning) {
            painter.setPen(QPen(PlatformColors::secondaryLabelColor(), 1.5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock, so the
            // minus sign turns the arc clockwise: at 90 degrees the start is -1440, which is six
            // o'clock.
            const int start = -int(m_spin.currentValue().toDouble() * 16);
            painter.drawArc(QRectF(3, 3, 10, 10), start, 270 * 16);
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QRectF(4, 4, 8, 8));
    }

private:
    QVariantAnimation m_spin;
    QColor m_colour;
    bool m_spinning = false;
};

QString buttonTitle(RuntimeAction action)
{
    switch (action) {
    case RuntimeAction::installManaged:
        return u"Install…"_s;
    case RuntimeAction::removeManaged:
        return u"Remove"_s;
    case RuntimeAction::retryInstall:
        return u"Try Again"_s;
    case RuntimeAction::installUV:
        return u"Get uv (~15 MB)"_s;
    case RuntimeAction::chooseRscript:
        return u"Choose Rscript…"_s;
    case RuntimeAction::openZotero:
        return u"Open Zotero"_s;
    case RuntimeAction::getZotero:
        return u"Get Zotero"_s;
    }
    // Reached only for a value that no case above names; without a default case the compiler can
    // warn when a new action lacks a label.
    return {};
}

StatusRow::StatusRow(bool takesActions, QWidget* parent)
    : QWidget(parent)
    , m_takesActions(takesActions)
{
    m_indicator = new StatusIndicator(this);
    m_text = new QLabel(this);
    m_text->setFont(SystemFonts::systemFont(12.5));
    m_text->setTextFormat(Qt::PlainText);
    // A long message ("Python works, but uv is missing — …") in a narrow
    // window wraps rather than being cut off mid-word.
    m_text->setWordWrap(true);
    m_detail = new QLabel(this);
    m_detail->setTextFormat(Qt::PlainText);
    QPalette tertiary = m_detail->palette();
    tertiary.setColor(QPalette::WindowText, PlatformColors::tertiaryLabelColor());
    m_detail->setPalette(tertiary);
    m_detail->setMinimumWidth(0);
    // The text does not ask for width, so a long path cannot widen the row; elideDetail fits it to
    // the space the label is given.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(true);
    m_progress->setFont(SystemFonts::systemFont(12.5));
    m_button = new QPushButton(this);
    m_button->setFont(SystemFonts::systemFont(11));
    // The action is looked up at the moment of the click, so one connection serves each status set
    // later.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_status.action)
            Q_EMIT actionTriggered(*m_status.action);
    });

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_text);
    texts->addWidget(m_detail);
    texts->addWidget(m_progress);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_indicator, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    layout->addWidget(m_button, 0, Qt::AlignVCenter);
    setStatus(m_status);
}

void StatusRow::setStatus(const RuntimeStatus& status)
{
    m_status = status;
    QString text;
    std::optional<QString> detail;
    bool working = false;
    std::visit(
        [&](const auto& state) {
            using State = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<State, RuntimeStatus::Working>) {
                working = true;
                m_indicator->showSpinner();
                if (state.fraction) {
                    // The range is set again because a step without a fraction leaves it at 0 to
                    // 0. A fraction of 0.25 gives 250, and 1.3 is held to 1000.
                    m_progress->setRange(0, 1000);
                    m_progress->setValue(int(std::clamp(*state.fraction, 0.0, 1.0) * 1000));
                } else {
                    // With minimum and maximum both 0, Qt shows a busy bar instead of an amount.
                    m_progress->setRange(0, 0);
                }
                m_progress->setFormat(state.label);
            } else if constexpr (std::is_same_v<State, RuntimeStatus::Ready>) {
                m_indicator->showDot(QColor(0x34, 0xC7, 0x59));
                text = state.title;
                detail = state.detail;
            } else if constexpr (std::is_same_v<State, RuntimeStatus::Attention>) {
                m_indicator->showDot(QColor(0xFF, 0x95, 0x00));
                text = state.message;
                detail = state.detail;
            } else if constexpr (std::is_same_v<State, RuntimeStatus::WebFallback>) {
                m_indicator->showDot(PlatformColors::tertiaryLabelColor());
                text = state.reason;
            } else if constexpr (std::is_same_v<State, RuntimeStatus::Checking>) {
                m_indicator->showSpinner();
                text = u"Checking…"_s;
            } else {
                m_indicator->showDot(PlatformColors::tertiaryLabelColor());
                text = u"Code cells won’t run."_s;
            }
        },
        status.state);

    m_progress->setVisible(working);
    m_text->setVisible(!working);
    m_text->setText(text);
    m_fullDetail = detail.value_or(QString());
    m_detail->setVisible(!working && detail.has_value());
    m_detail->setToolTip(m_fullDetail);
    // A detail that starts with a slash is treated as a path and set in a fixed-width font. This
    // comes before elideDetail, which measures with the label's font.
    m_detail->setFont(
        m_fullDetail.startsWith(u'/') ? SystemFonts::monospacedSystemFont(11) : SystemFonts::systemFont(11));
    elideDetail();

    const bool offersButton = m_takesActions && status.action.has_value();
    m_button->setVisible(offersButton);
    if (offersButton)
        m_button->setText(buttonTitle(*status.action));
}

void StatusRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideDetail();
}

// Works from the full detail, not from the label's text, so widening the row brings back what was
// cut. Cutting in the middle keeps both ends of a path in view. While the label has no width, the
// full text is set.
void StatusRow::elideDetail()
{
    const int width = m_detail->width();
    m_detail->setText(
        width > 0 ? m_detail->fontMetrics().elidedText(m_fullDetail, Qt::ElideMiddle, width) : m_fullDetail);
}

} // namespace lumivarka
