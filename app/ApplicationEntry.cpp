#include "app/ApplicationEntry.h"

#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace lumivarka {

int runApplication(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(u"Lumivarka"_s);
    QApplication::setApplicationName(u"Lumivarka"_s);
    QApplication::setApplicationVersion(QStringLiteral(LUMIVARKA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Lumivarka: write scholarly manuscripts."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(u"papers"_s, u"Papers to open."_s, u"[papers…]"_s);
    parser.process(app);

    const QStringList papers = parser.positionalArguments();
    // A program already running takes the papers; this start ends here.
    if (SingleInstance::forwardToRunningInstance(papers))
        return 0;
    SingleInstance instance;
    instance.listen();

    DocumentController::Options options;
    options.quitsApplication = true;
    DocumentController controller(options);

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &controller, [&controller] { controller.quit(); });
    // Whatever ends the event loop with papers still open, their changes are
    // written before the process goes.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, [&controller] { controller.saveAllNow(); });

    QObject::connect(&instance, &SingleInstance::openRequested, &controller, [&controller](const QStringList& paths) {
        if (!paths.isEmpty()) {
            controller.open(paths);
        } else if (!controller.windows().isEmpty()) {
            DocumentWindow* window = controller.windows().constLast();
            window->raise();
            window->activateWindow();
        } else {
            controller.newDocument();
        }
    });

    if (papers.isEmpty())
        controller.newDocument();
    else
        controller.open(papers);

    const int exitCode = QApplication::exec();
    // A save still being written finishes before the process ends.
    QThreadPool::globalInstance()->waitForDone();
    for (DocumentWindow* window : controller.windows())
        delete window;
    // Windows closed on the way out are still waiting for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}

} // namespace lumivarka
