#pragma once

// RunningCodeOverlay — while the paper's code runs before an export, a scrim
// over the whole window with a card: a progress bar, "Running code… N of M"
// and "Cancel". It covers its parent and follows its size. Main thread only.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lumivarka {

class RunningCodeOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit RunningCodeOverlay(QWidget* parent);

    // The bar's total is at least 1; the counter shows the total unchanged.
    void setProgress(int done, int total);

    QProgressBar* bar() const { return m_bar; }
    QLabel* counter() const { return m_counter; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void cancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QProgressBar* m_bar = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace lumivarka
