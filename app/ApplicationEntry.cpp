#include "app/ApplicationEntry.h"

#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "document/QuickLookPreviewRenderer.h"
#include "export/pdf/PDFExporter.h"
#include "platform/DescriptorHeadroom.h"
#include "platform/DisposableWork.h"
#include "platform/LongWork.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "update/AppInfo.h"
#include "update/AppUpdater.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSessionManager>
#include <QThreadPool>

#include <cstdio>

#include <optional>
#include <string_view>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

void describeApplication()
{
    QCoreApplication::setOrganizationName(u"Lumivarka"_s);
    QCoreApplication::setApplicationName(u"Lumivarka"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMIVARKA_VERSION));
}

void describeCommandLine(QCommandLineParser& parser)
{
    parser.setApplicationDescription(u"Lumivarka: write scholarly manuscripts."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(u"papers"_s, u"Papers to open."_s, u"[papers…]"_s);
}

// Whether the command line only asks for the version or the help text, which
// need no display: answered before a window system is looked for.
bool asksOnlyForInformation(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--version" || argument == "-v" || argument == "--help" || argument == "-h"
            || argument == "--help-all")
            return true;
    }
    return false;
}

// Hands the papers to the program already running, or makes this start the
// one that listens for later starts. An exit code when this start ends here.
std::optional<int> becomeTheOnlyProgram(SingleInstance& instance, const QStringList& papers)
{
    // Twice: a program that started in between takes the papers instead.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (SingleInstance::forwardToRunningInstance(papers)) {
        case SingleInstance::Handover::taken:
            return 0;
        case SingleInstance::Handover::stillBusy:
            // Opening the papers here could read a package the other program
            // is still writing.
            qCritical().noquote() << "Lumivarka is still running or ending and did not answer in time; the "
                                     "papers were not opened.";
            return 1;
        case SingleInstance::Handover::noneRunning:
            break;
        }
        if (instance.listen())
            return std::nullopt;
    }
    // The socket cannot be made here: the program runs without it.
    return std::nullopt;
}

} // namespace

int runApplication(int argc, char** argv, const std::function<void(DocumentController&)>& started)
{
    if (asksOnlyForInformation(argc, argv)) {
        QCoreApplication information(argc, argv);
        describeApplication();
        QCommandLineParser parser;
        describeCommandLine(parser);
        parser.process(information); // prints and exits
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setWindowIcon(AppInfo::applicationIcon());
    describeApplication();
    // Papers keep a preview of their pages in the package for file managers.
    setQuickLookPreviewRenderer(&pdf::PDFExporter::renderPreview);

    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(app);

    const QStringList papers = parser.positionalArguments();
    // Taken over before anything else starts: a signal that comes meanwhile
    // waits for the event loop (or, while a paper's window is made with
    // nothing to keep, ends the process from the watcher). Papers given here
    // are read on a thread while the event loop runs.
    TerminationSignals termination;
    SingleInstance instance;
    if (const std::optional<int> exitCode = becomeTheOnlyProgram(instance, papers))
        return *exitCode;
    TerminationSignals::removeOnQuickEnd(SingleInstance::socketPath());

    // Threads started later would each need a descriptor, and GLib ends the
    // program when it finds none (another local process can use them up).
    descriptorHeadroom::keepSharedThreadsStarted();
    DocumentController::Options options;
    options.quitsApplication = true;
    DocumentController controller(options);

    bool endedBySignal = false;
    QObject::connect(&termination, &TerminationSignals::received, &controller, [&controller, &endedBySignal] {
        endedBySignal = true;
        // With every paper on disk and no save being written (work on the
        // pool, such as reading a package, holds nothing to keep) the program
        // ends here, rather than after what the event loop takes up before
        // it returns (laying a long paragraph out again, measuring a large
        // table), which can keep it for seconds.
        if (controller.holdsNothingUnsaved(false)) {
            AppUpdater::relaunchIfRequested();
            std::fflush(nullptr);
            TerminationSignals::endNow(0);
        }
        controller.endWithoutQuestions();
    });
    // Laying out one very long paragraph or measuring a large table keeps
    // the main thread in one piece; with every paper on disk, the watcher
    // answers a signal meanwhile.
    longWork::setListener([&controller](bool begins) { controller.noteLongWork(begins); });
    // The session is ending: it may end the process right after, so nothing
    // waits for an answer here either.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &controller,
        [&controller](QSessionManager&) { controller.endWithoutQuestions(); });
    // Whatever ends the event loop with papers still open, their changes are
    // written, and never-saved ones kept for the next start, before the
    // process goes. A later start meanwhile waits for this one to be gone.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, [&controller, &instance] {
        instance.setQuitting(true);
        controller.preserveAllNow();
    });
    QObject::connect(
        &controller, &DocumentController::quitStarted, &instance, [&instance] { instance.setQuitting(true); });
    QObject::connect(&controller, &DocumentController::quitFinished, &instance, [&instance](bool allClosed) {
        // A window kept open (its question was cancelled) keeps the program.
        if (!allClosed)
            instance.setQuitting(false);
    });

    QObject::connect(&instance, &SingleInstance::openRequested, &controller, [&controller](const QStringList& paths) {
        if (!paths.isEmpty()) {
            controller.openInBackground(paths);
        } else if (!controller.windows().isEmpty()) {
            DocumentWindow* window = controller.windows().constLast();
            window->raise();
            window->activateWindow();
        } else {
            controller.newDocument();
        }
    });

    // Papers kept when the program last had to end are offered again first.
    const bool recovered = !controller.reopenRecovered().isEmpty();
    // The papers of the command line are read the way later ones are: on the
    // controller's thread, each window made on the main thread once its
    // paper is read and its text filled in from the event loop, so that a
    // long paper leaves the program answering and painting meanwhile.
    if (!papers.isEmpty())
        controller.openInBackground(papers);
    else if (!recovered)
        controller.newDocument();
    if (started)
        started(controller);

    const int exitCode = QApplication::exec();
    longWork::setListener({});
    // A save still being written finishes before the process ends.
    QThreadPool::globalInstance()->waitForDone();
    // Told to end by a signal, the program has kept every paper (above) and
    // ends at once: taking apart the window of a long paper, or of one whose
    // text is still being read in, can take longer than the signal's sender
    // waits.
    if (endedBySignal) {
        AppUpdater::relaunchIfRequested();
        std::fflush(nullptr);
        TerminationSignals::endNow(exitCode);
    }
    for (DocumentWindow* window : controller.windows())
        delete window;
    // Windows closed on the way out are still waiting for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An installed update starts once the papers are saved.
    AppUpdater::relaunchIfRequested();
    // A paper still being read holds nothing to keep, nor does an export or
    // preview still being drawn, and either may take a while on a large
    // paper: the process does not wait for them.
    if (controller.isReadingPapers() || disposableWork::isBusy()) {
        std::fflush(nullptr);
        TerminationSignals::endNow(exitCode);
    }
    return exitCode;
}

} // namespace lumivarka
