/*
 * Lays out a header row: symbol, then a column with the title row above the subtitle, then the
 * actions. The constructor builds everything but the actions, which addAction() appends later. The
 * subtitle is a small widget of its own that elides its text for its current width, both when
 * painting and when shownSubtitle() asks for it.
 */
#include "formkit/EditorSurfaceHeader.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// One line, shortened in its middle when the width does not hold it.
class MiddleElidedLine final : public QWidget {
public:
    MiddleElidedLine(const QString& text, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
    {
        setFont(SystemFonts::systemFont(11));
        // Ignored keeps a long subtitle from widening the header: the line takes the width it is
        // given and elides the rest, and the tooltip holds the full text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(fontMetrics().height());
        setToolTip(text);
    }

    // Worked out on each call from the current width, so a resize needs no cached text to be
    // refreshed.
    QString shown() const { return fontMetrics().elidedText(m_text, Qt::ElideMiddle, width()); }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(PlatformColors::secondaryLabelColor());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown());
    }

private:
    QString m_text;
};

} // namespace

EditorSurfaceHeader::EditorSurfaceHeader(const QString& title, const std::optional<QString>& subtitle,
    const QIcon& symbol, std::optional<qint64> count, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 12);
    row->setSpacing(11);
    if (!symbol.isNull()) {
        auto* image = new QLabel(this);
        image->setFixedSize(20, 20);
        image->setAlignment(Qt::AlignCenter);
        image->setPixmap(symbol.pixmap(16, 16));
        row->addWidget(image);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(7);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(SystemFonts::systemFont(15, QFont::DemiBold));
    titleRow->addWidget(m_title);
    // Tests whether a count was given, not its value, so 0 still gets a badge.
    if (count) {
        m_count = new QLabel(QString::number(*count), this);
        m_count->setFont(SystemFonts::systemFont(10.5, QFont::Medium));
        const QColor fill = PlatformColors::labelColor();
        const QColor text = PlatformColors::secondaryLabelColor();
        // Each arg() call fills the lowest-numbered marker left, so the order of the calls must
        // match %1 to %7. The fill takes only the label colour's red, green and blue, with a fixed
        // alpha of 14 out of 255, while the text keeps its own alpha.
        m_count->setStyleSheet(u"QLabel { padding: 2px 6px; border-radius: 8px; background: rgba(%1, %2, %3, 14);"
                               " color: rgba(%4, %5, %6, %7); }"_s.arg(fill.red())
                                   .arg(fill.green())
                                   .arg(fill.blue())
                                   .arg(text.red())
                                   .arg(text.green())
                                   .arg(text.blue())
                                   .arg(text.alpha()));
        titleRow->addWidget(m_count);
    }
    // Takes up the spare width so that the badge stays next to the title.
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    if (subtitle && !subtitle->isEmpty()) {
        m_subtitle = new MiddleElidedLine(*subtitle, this);
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts, 1);
    // Adds to the row's own spacing of 11 to make a gap of 12 before the actions.
    row->addSpacing(12 - 11);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(10);
    row->addLayout(m_actions);
}

void EditorSurfaceHeader::addAction(QWidget* control)
{
    // The header becomes the control's parent and so deletes it with itself. Controls appear in
    // the order they were added.
    control->setParent(this);
    m_actions->addWidget(control, 0, Qt::AlignVCenter);
}

QString EditorSurfaceHeader::shownSubtitle() const
{
    // The cast holds because the constructor assigns m_subtitle nothing but a MiddleElidedLine;
    // any other type there would break it.
    return m_subtitle != nullptr ? static_cast<const MiddleElidedLine*>(m_subtitle)->shown() : QString();
}

} // namespace lumivarka
