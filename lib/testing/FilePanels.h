#pragma once

// Answering a modal open panel from inside its event loop, for tests that
// click what opens one.

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <memory>

namespace lumivarka::testing {

// Answers the next file panel: chooses `path`, or cancels for an empty path.
// `answered` counts the panels answered; the watch ends when the returned
// timer goes.
inline std::unique_ptr<QTimer> answerNextFilePanel(const QString& path, int* answered)
{
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(10);
    QObject::connect(poll.get(), &QTimer::timeout, [timer = poll.get(), path, answered] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (panel == nullptr)
            return;
        timer->stop();
        ++*answered;
        if (path.isEmpty()) {
            panel->reject();
            return;
        }
        panel->selectFile(path);
        // QFileDialog keeps accept() protected; QDialog's is what Open does.
        static_cast<QDialog*>(panel)->accept();
    });
    poll->start();
    return poll;
}

} // namespace lumivarka::testing
