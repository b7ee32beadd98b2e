#include "bibliography/ChipPopoverHeader.h"

#include "bibliography/ChipSymbol.h"

#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace lumivarka {

ChipPopoverHeader::ChipPopoverHeader(const QString& caption, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_caption(caption)
    , m_title(title)
    , m_titleLabel(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (!caption.isEmpty()) {
        m_captionLabel = new QLabel(this);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSize(11);
        mono.setWeight(QFont::Medium);
        m_captionLabel->setFont(mono);
        QPalette palette = m_captionLabel->palette();
        palette.setColor(QPalette::WindowText, chipSecondaryColor(this));
        m_captionLabel->setPalette(palette);
        m_captionLabel->setToolTip(caption);
        layout->addWidget(m_captionLabel);
    }
    QFont bold = m_titleLabel->font();
    bold.setPointSize(15);
    bold.setWeight(QFont::DemiBold);
    m_titleLabel->setFont(bold);
    m_titleLabel->setToolTip(title);
    layout->addWidget(m_titleLabel);
    for (QLabel* label : {m_captionLabel, m_titleLabel}) {
        if (label == nullptr)
            continue;
        label->setTextFormat(Qt::PlainText);
        // The width is the popover's; the text adapts to it, not the reverse.
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    elide();
}

void ChipPopoverHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

void ChipPopoverHeader::elide()
{
    const int width = contentsRect().width();
    if (m_captionLabel != nullptr)
        m_captionLabel->setText(m_captionLabel->fontMetrics().elidedText(m_caption, Qt::ElideMiddle, width));
    m_titleLabel->setText(m_titleLabel->fontMetrics().elidedText(m_title, Qt::ElideRight, width));
}

} // namespace lumivarka
