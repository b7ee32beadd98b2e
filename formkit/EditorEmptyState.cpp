/*
 * Stacks an optional symbol, a title and an optional detail in one column, all built once in the
 * constructor. Parts that are not given get no widget, so they leave no gap.
 */
#include "formkit/EditorEmptyState.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumivarka {

namespace {

QLabel* centredLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Keeps markup characters in a title or detail visible as typed; QLabel would otherwise detect
    // rich text by itself.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

EditorEmptyState::EditorEmptyState(const QString& title, const QString& detail, const QIcon& symbol, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(7);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // vertically centred.
    column->addStretch(1);
    if (!symbol.isNull()) {
        auto* image = new QLabel(this);
        image->setAlignment(Qt::AlignHCenter);
        image->setPixmap(symbol.pixmap(24, 24));
        column->addWidget(image);
    }
    m_title = centredLabel(
        title, SystemFonts::systemFont(12.5, QFont::DemiBold), PlatformColors::secondaryLabelColor(), this);
    column->addWidget(m_title);
    if (!detail.isEmpty()) {
        m_detail = centredLabel(detail, SystemFonts::systemFont(11.5), PlatformColors::tertiaryLabelColor(), this);
        m_detail->setWordWrap(true);
        column->addWidget(m_detail);
    }
    column->addStretch(1);
    // The layout's margins lie inside the widget, so they are added to the 180 px of content: 228
    // in all.
    setMinimumHeight(180 + 2 * 24);
}

} // namespace lumivarka
