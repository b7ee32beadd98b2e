/*
 * Builds the header, divider and scrolling column in the constructor; callers then fill them
 * through addAccessory() and addContent(). The full title stays in m_fullTitle while the label
 * holds only what fits, so title() answers from the member and not from the label. After
 * construction elideTitle() writes the label, run by setTitle(), by the pane's resize and, through
 * the event filter, by the label's own resize.
 */
#include "settings/SettingsPane.h"

#include "formkit/FormGroupStyle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

SettingsPane::SettingsPane(const QString& title, Back back, QWidget* parent)
    : QWidget(parent)
    , m_fullTitle(title)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(back == Back::shown ? 24 : 28, 38, 22, 14);
    headerLayout->setSpacing(10);
    if (back == Back::shown) {
        auto* button = new QToolButton(header);
        button->setObjectName(u"settingsBack"_s);
        button->setAutoRaise(true);
        button->setText(u"\u2039"_s);
        button->setFont(SystemFonts::systemFont(17, QFont::DemiBold));
        button->setFixedSize(22, 22);
        button->setToolTip(tr("Back"));
        button->setAccessibleName(tr("Back"));
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, PlatformColors::secondaryLabelColor());
        button->setPalette(palette);
        connect(button, &QToolButton::clicked, this, &SettingsPane::backRequested);
        headerLayout->addWidget(button);
        m_back = button;
    }
    m_title = new QLabel(title, header);
    m_title->setObjectName(u"settingsPaneTitle"_s);
    m_title->setFont(SystemFonts::systemFont(22, QFont::DemiBold));
    // The ignored width keeps a long title from widening the header, and keeps the shortened text
    // from feeding back into the layout that set the label's width.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->installEventFilter(this);
    headerLayout->addWidget(m_title, 1);
    headerLayout->addSpacing(12);
    m_accessory = new QHBoxLayout;
    m_accessory->setSpacing(6);
    headerLayout->addLayout(m_accessory);
    layout->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"settingsPaneScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(scroll);
    column->setAutoFillBackground(false);
    m_content = new QVBoxLayout(column);
    m_content->setContentsMargins(16, 16, 16, 16);
    m_content->setSpacing(22);
    // The column is stretched to at least the viewport's height; top alignment keeps a few short
    // items packed at the top instead of spread over it.
    m_content->setAlignment(Qt::AlignTop);
    scroll->setWidget(column);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    setFormGroupStyle(this, FormGroupStyle::flat);
}

void SettingsPane::setTitle(const QString& title)
{
    m_fullTitle = title;
    elideTitle();
}

QString SettingsPane::title() const
{
    return m_fullTitle;
}

void SettingsPane::addAccessory(QWidget* button)
{
    m_accessory->addWidget(button);
}

void SettingsPane::addContent(QWidget* item)
{
    m_content->addWidget(item);
    // Widgets built apart take the pane's flat look once they are inside.
    setFormGroupStyle(this, FormGroupStyle::flat);
}

void SettingsPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideTitle();
}

bool SettingsPane::eventFilter(QObject* watched, QEvent* event)
{
    // The base class's result is returned either way, so the label still handles its own resize.
    if (watched == m_title && event->type() == QEvent::Resize)
        elideTitle();
    return QWidget::eventFilter(watched, event);
}

void SettingsPane::elideTitle()
{
    const int width = m_title->width();
    // It always shortens from the full title, not from the text on show, so a label that grows
    // wider gets its lost letters back. With no width yet the full title stands.
    m_title->setText(width > 0 ? m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, width) : m_fullTitle);
    // The tooltip gives the full title only while the label shows less than that; otherwise it is
    // cleared.
    m_title->setToolTip(m_title->text() == m_fullTitle ? QString() : m_fullTitle);
}

} // namespace lumivarka
