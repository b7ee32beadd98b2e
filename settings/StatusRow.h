#pragma once

// StatusRow — one line that shows a RuntimeStatus: an indicator, the state's
// text, an optional detail below it and, when the status offers one and the
// row takes actions, a small button for the action. Main thread.

#include "runtime/RuntimeStatus.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lumivarka {

class StatusIndicator;

// The label of an action's button.
QString buttonTitle(RuntimeAction action);

class StatusRow final : public QWidget {
    Q_OBJECT
public:
    // A row that takes no actions never shows a button.
    explicit StatusRow(bool takesActions, QWidget* parent = nullptr);

    void setStatus(const RuntimeStatus& status);
    const RuntimeStatus& status() const { return m_status; }

    QLabel* textLabel() const { return m_text; }
    QLabel* detailLabel() const { return m_detail; }
    QPushButton* actionButton() const { return m_button; }

Q_SIGNALS:
    void actionTriggered(lumivarka::RuntimeAction action);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideDetail();

    bool m_takesActions;
    RuntimeStatus m_status;
    QString m_fullDetail;
    StatusIndicator* m_indicator = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_detail = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace lumivarka
