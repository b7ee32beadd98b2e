/*
 * Builds the strip from the state of a RevisionViewing at construction and keeps no reference to
 * it, so another viewed version needs a new banner. Whether the version's text can be read decides
 * the layout: with text there are a Restore button and a legend, without it a note. Button clicks
 * are passed on as signals, and nothing is changed here.
 */
#include "review/RevisionBanner.h"

#include "review/ReviewLabels.h"
#include "review/ReviewStyle.h"
#include "review/RevisionDiffView.h"
#include "review/RevisionViewing.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

using reviewStyle::Ink;

namespace {

// Takes its colours from RevisionDiffView and repeats its strike-out and underline, so the legend
// matches the runs it explains. A change to the marks in RevisionDiffView::styled has to be made
// here too.
QLabel* legendChip(const QString& text, RevisionDiffKind kind, QWidget* parent)
{
    auto* chip = new QLabel(text, parent);
    QFont font = SystemFonts::systemFont(11);
    font.setStrikeOut(kind == RevisionDiffKind::removedByRestore);
    font.setUnderline(kind == RevisionDiffKind::broughtBack);
    chip->setFont(font);
    const QColor ink = RevisionDiffView::ink(kind);
    const QColor fill = RevisionDiffView::fill(kind);
    // Red, green and blue go in as whole numbers up to 255, but alpha as a fraction such as 0.09.
    // name() leaves out the ink's alpha, which is fine for the opaque inks used here.
    chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 3px; "
                                       "padding: 1px 4px; }")
                            .arg(ink.name())
                            .arg(fill.red())
                            .arg(fill.green())
                            .arg(fill.blue())
                            .arg(fill.alphaF()));
    return chip;
}

} // namespace

RevisionBanner::RevisionBanner(const RevisionViewing& viewing, bool canRestore, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"revisionBanner"_s);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 9, 16, 9);
    column->setSpacing(7);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(reviewStyle::label(u"🕘"_s, 12, Ink::secondary, this));
    m_title = new QLabel(this);
    m_title->setFont(SystemFonts::systemFont(12.5));
    // The time is worked out once and does not advance while the banner stays open.
    const QString time
        = viewing.viewingRevision() ? reviewLabels::relativeTimeLabel(viewing.viewingRevision()->timestamp) : QString();
    // The title is rich text for the sake of the bold name, so the name has to be escaped: an
    // author called "A<b" would otherwise be read as markup.
    m_title->setText(u"Viewing <b>"_s + viewing.authorName().toHtmlEscaped() + u"</b> · "_s + time.toHtmlEscaped());
    m_title->setTextFormat(Qt::RichText);
    row->addWidget(m_title);
    row->addStretch(1);
    // Asked once, so that the button, the note and the legend agree. Just one of m_restore and
    // m_missing is set, and m_legend goes with m_restore; callers of the accessors must expect
    // null.
    const bool available = viewing.viewedText().has_value();
    if (available) {
        auto* restore = new QPushButton(u"Restore"_s, this);
        restore->setDefault(true);
        restore->setEnabled(canRestore);
        m_restore = restore;
        connect(restore, &QAbstractButton::clicked, this, &RevisionBanner::restoreRequested);
        row->addWidget(restore);
    } else {
        m_missing
            = reviewStyle::label(u"This version's text isn't in this copy's history."_s, 12, Ink::secondary, this);
        row->addWidget(m_missing);
    }
    auto* back = new QToolButton(this);
    back->setText(u"Back to current"_s);
    back->setAutoRaise(true);
    back->setFont(SystemFonts::systemFont(12.5));
    m_back = back;
    connect(back, &QAbstractButton::clicked, this, &RevisionBanner::closeRequested);
    row->addWidget(back);
    column->addLayout(row);
    if (available) {
        m_legend = new QWidget(this);
        auto* legend = new QHBoxLayout(m_legend);
        legend->setContentsMargins(22, 0, 0, 0);
        legend->setSpacing(16);
        legend->addWidget(legendChip(u"removed by restore"_s, RevisionDiffKind::removedByRestore, m_legend));
        legend->addWidget(legendChip(u"brought back"_s, RevisionDiffKind::broughtBack, m_legend));
        legend->addStretch(1);
        column->addWidget(m_legend);
    }
}

void RevisionBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A line half a unit high along the bottom edge, which is one device pixel at a scale of 2.
    // The background is already filled when this runs.
    painter.fillRect(
        QRectF(0, height() - 0.5, width(), 0.5), PlatformColors::withAlpha(PlatformColors::labelColor(), 0.08));
}

} // namespace lumivarka
