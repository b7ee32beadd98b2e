/*
 * Shows the Zotero status row, the note on working without Zotero and the last problem, all fed by
 * a section object that does the probing. Both constructors make the network manager, then the
 * section, then call build(), which wires the signals and draws the first state. From then on a
 * change in the section leads to render(), while a click on the row goes the other way, into the
 * section's perform(). Showing the view or reactivating the application starts a refresh.
 */
#include "settings/ZoteroSettingsView.h"

#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"
#include "references/ZoteroSettingsSection.h"
#include "settings/StatusRow.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Plain text makes Qt show markup characters in a message literally instead of interpreting them.
// The side margins of 12 match those of the padded status row, so the texts line up.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setContentsMargins(12, 0, 12, 0);
    return label;
}

} // namespace

ZoteroSettingsView::ZoteroSettingsView(QWidget* parent)
    : QWidget(parent)
    , m_ownDesktop(std::make_unique<SystemZoteroDesktop>())
    , m_network(new QNetworkAccessManager(this))
{
    // The section has to exist before build(), which connects to its signals and ends by rendering
    // its status.
    m_section = new ZoteroSettingsSection(ZoteroClient(*m_network), *m_ownDesktop, this);
    build();
}

ZoteroSettingsView::ZoteroSettingsView(
    const QUrl& base, ZoteroDesktop& desktop, std::chrono::milliseconds probeInterval, QWidget* parent)
    : QWidget(parent)
    , m_network(new QNetworkAccessManager(this))
{
    // The desktop here belongs to the caller and m_ownDesktop stays null.
    m_section = new ZoteroSettingsSection(ZoteroClient(*m_network, base), desktop, this, probeInterval);
    build();
}

ZoteroSettingsView::~ZoteroSettingsView()
{
    // The section's probes and timers go before the desktop they use.
    delete m_section;
}

void ZoteroSettingsView::build()
{
    setObjectName(u"zoteroSettings"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    layout->addWidget(new FormSectionHeader(u"Zotero"_s, this));
    auto* group = new InsetGroup(this);
    group->setObjectName(u"zoteroStatusGroup"_s);
    auto* padded = new QWidget(group);
    auto* rowLayout = new QVBoxLayout(padded);
    rowLayout->setContentsMargins(12, 8, 12, 8);
    m_row = new StatusRow(true, padded);
    rowLayout->addWidget(m_row);
    group->addRow(padded);
    layout->addWidget(group);

    layout->addWidget(makeLabel(u"Without Zotero, every paper keeps its own references: add them in its Bibliography "
                                u"Library from a DOI, PubMed ID, arXiv ID or ISBN, or import a .bib file."_s,
        SystemFonts::systemFont(11.5), PlatformColors::secondaryLabelColor(), this));
    m_problem = makeLabel(QString(), SystemFonts::systemFont(11), PlatformColors::systemRedColor(), this);
    layout->addWidget(m_problem);

    connect(m_row, &StatusRow::actionTriggered, m_section, &ZoteroSettingsSection::perform);
    connect(m_section, &ZoteroSettingsSection::changed, this, &ZoteroSettingsView::render);
    // Passing this as the context object drops the connection with the view, since the application
    // object outlives it. A hidden view skips the refresh.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            m_section->refresh();
    });
    render();
}

// With no problem the label is emptied and hidden, so the layout keeps no gap for it.
void ZoteroSettingsView::render()
{
    m_row->setStatus(m_section->status());
    m_problem->setText(m_section->problem().value_or(QString()));
    m_problem->setVisible(m_section->problem().has_value());
}

void ZoteroSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Deleting the old guard first leaves one guard at a time, even if two show events come
    // without a hide between them. On the first showing the pointer is null and the delete does
    // nothing.
    delete m_onScreen;
    m_onScreen = new QObject(this);
    m_section->refresh(m_onScreen);
    // Whether Zotero is installed is asked again on every showing.
    render();
}

void ZoteroSettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    delete m_onScreen;
    // Without the reset, the next showEvent() would delete the same object twice.
    m_onScreen = nullptr;
}

} // namespace lumivarka
