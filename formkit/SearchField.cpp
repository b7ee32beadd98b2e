/*
 * Lays out a glass symbol, a frameless line edit and a clear button over a painted rounded box.
 * The line edit holds the only copy of the text. Its textChanged signal drives both the clear
 * button's visibility and this widget's own signal, so typing, setText() and clearing all take the
 * same path.
 */
#include "formkit/SearchField.h"

#include "formkit/FormGroupStyle.h"
#include "formkit/FormSymbols.h"
#include "formkit/RowIconButton.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace lumivarka {

namespace {

// The magnifying glass, drawn in the tertiary colour.
class GlassSymbol final : public QWidget {
public:
    GlassSymbol(double size, QWidget* parent)
        : QWidget(parent)
        , m_size(size)
    {
        // The widget is 2 larger than the symbol each way, which leaves a margin of 1 around it.
        setFixedSize(int(size) + 2, int(size) + 2);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        FormSymbols::draw(
            painter, FormSymbols::Symbol::magnifyingGlass, rect(), m_size, PlatformColors::tertiaryLabelColor());
    }

private:
    double m_size;
};

} // namespace

SearchField::SearchField(const QString& prompt, bool compact, QWidget* parent)
    : QWidget(parent)
{
    const double symbolSize = compact ? 11 : 12;
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(compact ? 6 : 7);
    layout->setContentsMargins(compact ? 8 : 10, compact ? 5 : 7, compact ? 8 : 10, compact ? 5 : 7);
    layout->addWidget(new GlassSymbol(symbolSize, this));
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(prompt);
    m_field->setFont(SystemFonts::systemFont(compact ? 12 : 13));
    QPalette colours = m_field->palette();
    // The box is painted by the parent, so the field must not cover it with its own background.
    colours.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(colours);
    layout->addWidget(m_field, 1);
    m_clear = new RowIconButton(
        FormSymbols::Symbol::xmarkCircleFill, tr("Clear search"), PlatformColors::tertiaryLabelColor(), this);
    // Clicking the button must not take the focus from the field; this also removes it from the
    // Tab order.
    m_clear->setFocusPolicy(Qt::NoFocus);
    // Overrides the 22 square set by RowIconButton, giving 15 when compact and 16 otherwise.
    m_clear->setFixedSize(int(symbolSize) + 4, int(symbolSize) + 4);
    // The field starts empty and has emitted no textChanged yet, so the initial state is set by
    // hand.
    m_clear->hide();
    layout->addWidget(m_clear);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        Q_EMIT textChanged(text);
    });
    // Clearing emits textChanged with an empty string, which hides this button again.
    connect(m_clear, &QAbstractButton::clicked, m_field, &QLineEdit::clear);
    // Giving focus to the search field as a whole puts the cursor in the line edit.
    setFocusProxy(m_field);
}

QString SearchField::text() const
{
    return m_field->text();
}

// Emits textChanged() when the text differs, just as typing does, so callers that filter on it
// need no extra call.
void SearchField::setText(const QString& text)
{
    m_field->setText(text);
}

void SearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(
        QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), FormMetrics::cornerRadius, FormMetrics::cornerRadius);
    painter.fillPath(box, PlatformColors::withAlpha(PlatformColors::labelColor(), 0.045));
    painter.setPen(QPen(PlatformColors::withAlpha(PlatformColors::labelColor(), 0.07), 0.5));
    painter.drawPath(box);
}

} // namespace lumivarka
