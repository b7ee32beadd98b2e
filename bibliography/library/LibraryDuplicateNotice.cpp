/*
 * Lays out a wrapping sentence with two link-like buttons beneath it on a faintly tinted ground.
 * The clicks are only passed on as mergeRequested and keepBothRequested; nothing is merged or
 * hidden here. The owner composes the sentence with noticeText() and puts it in with setText().
 */
#include "bibliography/library/LibraryDuplicateNotice.h"

#include "bibliography/library/LibraryListing.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// A real push button dressed as a link, so it keeps button behaviour such as clicked and keyboard
// focus. The style sheet removes border and padding, which lines its words up with the sentence
// above.
QPushButton* linkButton(const QString& title, const QColor& colour, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(SystemFonts::systemFont(12, QFont::Medium));
    button->setStyleSheet(u"QPushButton { border: none; padding: 0; color: %1; }"_s.arg(colour.name()));
    return button;
}

} // namespace

LibraryDuplicateNotice::LibraryDuplicateNotice(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    auto* sign = new QLabel(u"\u2750"_s, this);
    QPalette accent = sign->palette();
    accent.setColor(QPalette::WindowText, PlatformColors::controlAccentColor());
    sign->setPalette(accent);
    // Keeps the sign beside the first line when the sentence wraps to several.
    row->addWidget(sign, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    m_text = new QLabel(this);
    m_text->setFont(SystemFonts::systemFont(12));
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    m_merge = linkButton(u"Merge Into It"_s, PlatformColors::controlAccentColor(), this);
    m_keepBoth = linkButton(u"Keep Both"_s, PlatformColors::secondaryLabelColor(), this);
    buttons->addWidget(m_merge);
    buttons->addWidget(m_keepBoth);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The stretch gives the text column all the spare width, so the sentence wraps as late as
    // possible.
    row->addLayout(column, 1);
    connect(m_merge, &QPushButton::clicked, this, &LibraryDuplicateNotice::mergeRequested);
    connect(m_keepBoth, &QPushButton::clicked, this, &LibraryDuplicateNotice::keepBothRequested);
}

// For key "smith2020" and an author line of "Smith (2020)" this gives "Already in the library as
// @smith2020 — Smith (2020)."
QString LibraryDuplicateNotice::noticeText(const Reference& candidate)
{
    return u"Already in the library as @"_s + candidate.key + u" \u2014 "_s + LibraryListing::authorYearLine(candidate)
        + u'.';
}

QString LibraryDuplicateNotice::text() const
{
    return m_text->text();
}

void LibraryDuplicateNotice::setText(const QString& text)
{
    m_text->setText(text);
}

// Fills only the rounded shape, so the parent shows at the corners and through the tint of 7
// percent. The labels and buttons are child widgets and are painted on top.
void LibraryDuplicateNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, PlatformColors::withAlpha(PlatformColors::controlAccentColor(), 0.07));
}

} // namespace lumivarka
