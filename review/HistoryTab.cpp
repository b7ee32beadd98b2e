/*
 * Shows a paper's version history as one of two pages: an invitation to turn tracking on, or a
 * tracking switch above a timeline of saved points. refresh() derives the page, the switch and the
 * rows from the document and the viewing state each time, so the tab keeps no tracking state of
 * its own. User actions go to the versionTimeline functions, and signals of the document and of
 * the viewing object lead back to refresh(). Turning tracking off first passes through a
 * confirmation.
 */
#include "review/HistoryTab.h"

#include "document/PaperDocument.h"
#include "formkit/FormDivider.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"
#include "formkit/ToggleRow.h"
#include "review/ReviewStyle.h"
#include "review/RevisionViewing.h"
#include "review/TimelineRowView.h"
#include "review/VersionTimeline.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

using reviewStyle::Ink;

// Either pointer may be null. Without a document refresh() returns at once, and the invitation
// stays up because the first page added to a stacked layout is the current one.
HistoryTab::HistoryTab(PaperDocument* document, RevisionViewing* viewing, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_viewing(viewing)
{
    m_pages = new QStackedLayout(this);

    m_empty = new QWidget(this);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(13);
    empty->addStretch(1);
    empty->addWidget(reviewStyle::label(u"🕘"_s, 26, Ink::tertiary, m_empty, QFont::Light), 0, Qt::AlignHCenter);
    empty->addWidget(reviewStyle::label(u"No version history yet"_s, 14, Ink::primary, m_empty, QFont::DemiBold), 0,
        Qt::AlignHCenter);
    auto* message
        = reviewStyle::label(u"Turn on tracking to save points you can return to — and see exactly what changed."_s,
            12.5, Ink::secondary, m_empty, QFont::Normal, true);
    message->setAlignment(Qt::AlignHCenter);
    message->setContentsMargins(28, 0, 28, 0);
    empty->addWidget(message);
    auto* turnOn = new QToolButton(m_empty);
    turnOn->setText(u"Turn on version history"_s);
    turnOn->setAutoRaise(true);
    turnOn->setCursor(Qt::PointingHandCursor);
    turnOn->setFont(SystemFonts::systemFont(13, QFont::DemiBold));
    QPalette accent = turnOn->palette();
    accent.setColor(QPalette::ButtonText, PlatformColors::controlAccentColor());
    turnOn->setPalette(accent);
    m_turnOn = turnOn;
    empty->addWidget(turnOn, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_pages->addWidget(m_empty);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(scroll);
    auto* column = new QVBoxLayout(m_list);
    column->setContentsMargins(20, 18, 20, 24);
    column->setSpacing(22);
    auto* switchGroup = new InsetGroup(m_list);
    m_tracking = new ToggleRow(u"Track version history"_s, switchGroup);
    m_tracking->noteLabel()->setWordWrap(true);
    switchGroup->addRow(m_tracking);
    column->addWidget(switchGroup);
    auto* timeline = new QWidget(m_list);
    // Holds the header and, below it, the body that refresh() replaces. The body is appended at
    // the end, so nothing else should be added after the header.
    m_timeline = new QVBoxLayout(timeline);
    m_timeline->setContentsMargins(0, 0, 0, 0);
    m_timeline->setSpacing(8);
    m_timeline->addWidget(new FormSectionHeader(u"Timeline"_s, timeline));
    column->addWidget(timeline);
    column->addStretch(1);
    scroll->setWidget(m_list);
    m_pages->addWidget(scroll);

    connect(turnOn, &QAbstractButton::clicked, this, [this] {
        if (m_document != nullptr)
            versionTimeline::startTracking(*m_document);
    });
    connect(m_tracking, &ToggleRow::toggled, this, [this](bool on) {
        // The history of a shared paper can't be switched from here; refresh() locks the row in
        // that case, and this check holds even if a toggle still arrives.
        if (m_document == nullptr || m_document->isShared())
            return;
        if (on)
            versionTimeline::startTracking(*m_document);
        else
            askToStop();
    });
    // These cover what the rows are made from: the tracking state, the saved history and changes
    // merged from others. The viewed revision is followed separately below, as it belongs to the
    // viewing object.
    if (document != nullptr) {
        connect(document, &PaperDocument::trackHistoryChanged, this, &HistoryTab::refresh);
        connect(document, &PaperDocument::snapshotMirrorRefreshed, this, &HistoryTab::refresh);
        connect(document, &PaperDocument::remoteChangesMerged, this, &HistoryTab::refresh);
    }
    if (viewing != nullptr)
        connect(viewing, &RevisionViewing::viewingRevisionChanged, this, &HistoryTab::refresh);
    refresh();
}

bool HistoryTab::showsEmptyState() const
{
    return m_pages->currentWidget() == m_empty;
}

// Can be called at any time and as often as needed, since it rebuilds the timeline from scratch.
// It runs even while the invitation is showing, so the other page is up to date when it appears.
void HistoryTab::refresh()
{
    if (m_document == nullptr)
        return;
    const bool tracking = versionTimeline::isTracking(*m_document);
    // Page 1 is the scroll area, which relies on the constructor adding the invitation first.
    m_pages->setCurrentWidget(tracking ? m_pages->widget(1) : m_empty);
    m_tracking->setOn(tracking);
    m_tracking->setLocked(m_document->isShared());
    m_tracking->noteLabel()->setText(m_document->isShared()
            ? u"On while shared — collaboration keeps full history so edits merge cleanly."_s
            : u"Off keeps this file small. Turns on automatically while the paper is shared."_s);
    m_tracking->noteLabel()->setVisible(true);

    // The old rows go once the click that may have asked for this is done.
    if (m_timelineBody != nullptr) {
        m_timelineBody->hide();
        // Leaving the parent also takes the old body out of the layout, so the new one lands
        // directly under the header.
        m_timelineBody->setParent(nullptr);
        m_timelineBody->deleteLater();
    }
    // The listed views belong to the body just dropped and are about to be deleted with it.
    m_rows.clear();
    const QList<TimelineRow> rows = versionTimeline::rows(*m_document, m_viewing);
    // Tracking can be on before anything has been saved; a hint then stands in for the rows.
    // Neither kind of body is given a parent here, as adding it to the layout below supplies one.
    if (rows.isEmpty()) {
        m_timelineBody = reviewStyle::label(
            u"Each saved editing session is recorded here."_s, 12, Ink::tertiary, nullptr, QFont::Normal, true);
        m_timelineBody->setContentsMargins(1, 0, 1, 0);
    } else {
        auto* group = new InsetGroup;
        for (const TimelineRow& row : rows) {
            auto* view = new TimelineRowView(row, group);
            // The row is captured by value, because the list it comes from is gone by the time of
            // a click.
            connect(view, &TimelineRowView::clicked, this, [this, row] {
                if (m_viewing != nullptr)
                    versionTimeline::select(row, *m_viewing);
            });
            group->addRow(view);
            m_rows.append(view);
        }
        m_timelineBody = group;
    }
    m_timeline->addWidget(m_timelineBody);
}

// Asks before tracking ends and returns without waiting for the answer. While a question is
// already up, a further call does nothing.
void HistoryTab::askToStop()
{
    if (m_confirmation != nullptr)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, u"Stop tracking version history?"_s,
        u"Stop tracking version history?"_s, QMessageBox::NoButton, this);
    box->setInformativeText(u"Your current text and comments stay."_s);
    QPushButton* stop = box->addButton(u"Stop Tracking"_s, QMessageBox::DestructiveRole);
    box->addButton(u"Cancel"_s, QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmation = box;
    // Runs for each way the box can close, but only the stop button ends tracking. The document is
    // checked again because the box does not block, and the paper may have gone meanwhile.
    connect(box, &QMessageBox::finished, this, [this, box, stop] {
        if (box->clickedButton() == stop && m_document != nullptr)
            versionTimeline::stopTracking(*m_document, m_viewing);
        // Needed after Cancel too: the switch was moved to off while the document still tracks,
        // and this sets it back on.
        refresh();
    });
    box->open();
}

} // namespace lumivarka
