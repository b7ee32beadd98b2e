/*
 * Stacks the caption and title labels in a column without margins, both owned by the header as
 * child widgets. With an empty caption no label is created, so captionLabel() stays null and the
 * title sits at the top with no gap above it.
 */
#include "bibliography/ChipPopoverHeader.h"

#include "bibliography/ChipSymbol.h"
#include "bibliography/ElidedLabel.h"

#include <QFontDatabase>
#include <QVBoxLayout>

namespace lumivarka {

ChipPopoverHeader::ChipPopoverHeader(const QString& caption, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_caption(caption)
    , m_title(title)
    , m_titleLabel(new ElidedLabel(title, Qt::ElideRight, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (!caption.isEmpty()) {
        m_captionLabel = new ElidedLabel(caption, Qt::ElideMiddle, this);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        mono.setWeight(QFont::Medium);
        m_captionLabel->setFont(mono);
        QPalette palette = m_captionLabel->palette();
        palette.setColor(QPalette::WindowText, chipSecondaryColor(this));
        m_captionLabel->setPalette(palette);
        layout->addWidget(m_captionLabel);
    }
    // Starting from the label's own font changes only size and weight; the family stays as it was.
    QFont bold = m_titleLabel->font();
    bold.setPixelSize(15);
    bold.setWeight(QFont::DemiBold);
    m_titleLabel->setFont(bold);
    layout->addWidget(m_titleLabel);
}

} // namespace lumivarka
