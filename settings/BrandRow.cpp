/*
 * Paints one library brand as a clickable row: accent dot, name, summary line and chevron. The
 * summary is read from the library root when the row is first shown, and again when a visible or
 * reshown row has an entry with a different digest. Painting uses just the cached result, so it
 * does no reading of its own.
 */
#include "settings/BrandRow.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace lumivarka {

BrandRow::BrandRow(const BrandLibraryEntry& entry, QString root, QWidget* parent)
    : PressableButton(parent)
    , m_entry(entry)
    , m_root(std::move(root))
{
    setObjectName(u"brandRow"_s);
    setCursor(Qt::PointingHandCursor);
    setToolTip(u"Edit "_s + m_entry.name);
    setAccessibleName(m_entry.name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The id is read at click time, so it follows a later setEntry().
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT opened(m_entry.id); });
}

void BrandRow::setEntry(const BrandLibraryEntry& entry)
{
    m_entry = entry;
    setToolTip(u"Edit "_s + m_entry.name);
    setAccessibleName(m_entry.name);
    // A hidden row postpones the read to showEvent(); the update() below repaints the name even if
    // the digest is unchanged.
    if (isVisible())
        refreshSummary();
    update();
}

QSize BrandRow::sizeHint() const
{
    const int name = QFontMetrics(SystemFonts::systemFont(13, QFont::DemiBold)).height();
    const int line = QFontMetrics(SystemFonts::systemFont(11)).height();
    // Uses the same fonts, 8-pixel margins and 2-pixel gap as paintLabel(); with line heights of
    // 16 and 13 the row is 47 high.
    return {240, 8 + name + 2 + line + 8};
}

void BrandRow::showEvent(QShowEvent* event)
{
    PressableButton::showEvent(event);
    refreshSummary();
}

void BrandRow::refreshSummary()
{
    if (m_summarisedDigest && *m_summarisedDigest == m_entry.digest)
        return;
    // Recorded before the read, so a read that yields nothing is not repeated until the digest
    // changes.
    m_summarisedDigest = m_entry.digest;
    m_summary = BrandRowSummary::read(m_root, m_entry);
    update();
}

void BrandRow::paintLabel(QPainter& painter, const QRectF& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = rect.adjusted(12, 8, -12, -8);
    const QRectF swatch(inner.left(), inner.center().y() - 6, 12, 12);
    const std::optional<QColor> accent = m_summary ? m_summary->accent : std::nullopt;
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent ? *accent : PlatformColors::withAlpha(PlatformColors::secondaryLabelColor(), 0.25));
    painter.drawEllipse(swatch);

    const QFont chevronFont = SystemFonts::systemFont(10, QFont::DemiBold);
    const QRectF chevron(inner.right() - 10, inner.top(), 10, inner.height());
    painter.setFont(chevronFont);
    painter.setPen(PlatformColors::tertiaryLabelColor());
    painter.drawText(chevron, Qt::AlignCenter, u"\u203A"_s);

    // For a 240-wide rect the dot ends at 24 and the chevron starts at 218, so the text runs from
    // 34 to 208 with 10 pixels free on both sides.
    const QRectF text(swatch.right() + 10, inner.top(), chevron.left() - 10 - swatch.right() - 10, inner.height());
    const QFont nameFont = SystemFonts::systemFont(13, QFont::DemiBold);
    const QFont lineFont = SystemFonts::systemFont(11);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics lineMetrics(lineFont);
    painter.setFont(nameFont);
    painter.setPen(PlatformColors::labelColor());
    painter.drawText(QRectF(text.left(), text.top(), text.width(), nameMetrics.height()), Qt::AlignLeft,
        nameMetrics.elidedText(m_entry.name, Qt::ElideRight, int(text.width())));
    painter.setFont(lineFont);
    painter.setPen(PlatformColors::tertiaryLabelColor());
    const QString line = m_summary ? m_summary->summary : QString();
    painter.drawText(QRectF(text.left(), text.top() + nameMetrics.height() + 2, text.width(), lineMetrics.height()),
        Qt::AlignLeft, lineMetrics.elidedText(line, Qt::ElideRight, int(text.width())));
}

} // namespace lumivarka
