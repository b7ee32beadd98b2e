#pragma once

// HistoryTab — the history tab of the review sidebar: without tracking, a
// note and "Turn on version history"; with it, the "Track version history"
// switch and the timeline of saved versions, newest first, each row naming
// its author, its change in words and its time. A click on a row opens that
// version for comparison in the window, or closes it (VersionTimeline.h).
// Switching tracking off asks first ("Stop tracking version history?").
// Main thread only.

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QStackedLayout;
class QVBoxLayout;

namespace lumivarka {

class InsetGroup;
class PaperDocument;
class RevisionViewing;
class ToggleRow;
class TimelineRowView;

class HistoryTab final : public QWidget {
    Q_OBJECT
public:
    HistoryTab(PaperDocument* document, RevisionViewing* viewing, QWidget* parent = nullptr);

    bool showsEmptyState() const;
    QAbstractButton* turnOnButton() const { return m_turnOn; }
    ToggleRow* trackingRow() const { return m_tracking; }
    QList<TimelineRowView*> rows() const { return m_rows; }
    // The confirmation while it is asked.
    QMessageBox* stopConfirmation() const { return m_confirmation; }

    void refresh();

private:
    void askToStop();

    QPointer<PaperDocument> m_document;
    QPointer<RevisionViewing> m_viewing;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QAbstractButton* m_turnOn = nullptr;
    ToggleRow* m_tracking = nullptr;
    QVBoxLayout* m_timeline = nullptr;
    QWidget* m_timelineBody = nullptr;
    QList<TimelineRowView*> m_rows;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace lumivarka
