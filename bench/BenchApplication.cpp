/*
 * Creates one QApplication for the process on first request, and runs its event loop for a fixed
 * stretch when asked.
 */
#include "BenchApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

namespace lumivarka::bench {

QApplication& benchApplication()
{
    static QApplication* application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so both must live as long as it does.
        static int argc = 1;
        static char name[] = "lumivarka_bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *application;
}

void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

} // namespace lumivarka::bench
