#pragma once

// TimelineRowView — one saved version in the history tab: the author's dot
// and name, the change in words, and "Current" or the time. A click asks
// for the row (clicked()); its help says what a click does. Main thread.

#include "review/VersionTimeline.h"

#include <QWidget>

class QLabel;

namespace lumivarka {

class TimelineRowView final : public QWidget {
    Q_OBJECT
public:
    explicit TimelineRowView(const TimelineRow& row, QWidget* parent = nullptr);

    const TimelineRow& row() const { return m_row; }
    QLabel* authorLabel() const { return m_author; }
    QLabel* deltaLabel() const { return m_delta; }
    QLabel* timeLabel() const { return m_time; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TimelineRow m_row;
    QLabel* m_author = nullptr;
    QLabel* m_delta = nullptr;
    QLabel* m_time = nullptr;
};

} // namespace lumivarka
