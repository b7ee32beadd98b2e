// The program as a writer runs it, with an export started in it: it opens
// PAPER as `lumivarka PAPER` does (the same entry), then exports the paper as
// a PDF from its window as a writer does (File ▸ Export…, Export, and TARGET
// given as the place to save) and prints "export under way" on its standard
// output once Export waits for the pages the sheet is drawing. From there on
// the program runs as it would for the writer; a test ends it meanwhile.
//
//   lumivarka_export_driver TARGET PAPER
//
// When the export cannot be started so (no window, no sheet, the pages drawn
// before Export was pressed), the reason goes to stderr and the program ends
// with exit code 2.

#include "app/ApplicationEntry.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/tests/ExportGestures.h"
#include "exportsheet/ExportSheetModel.h"

#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

using namespace lumivarka;

namespace {

constexpr int cannotStart = 2;

void refuse(const char* reason)
{
    std::fprintf(stderr, "lumivarka_export_driver: %s\n", reason);
    QCoreApplication::exit(cannotStart);
}

void startExport(DocumentWindow* window, const QString& target)
{
    if (window == nullptr || !QTest::qWaitForWindowExposed(window))
        return refuse("the paper's window did not show");
    // A long paper's text is read into the window in steps; the writer can
    // work in it (and export it) once it is in.
    if (!testing::spinUntil([&] { return !window->editorView()->editor()->textView()->isReadOnly(); }))
        return refuse("the paper's text did not come in");
    auto destination = std::make_shared<apptest::ScriptedDestination>();
    destination->next = target;
    window->editorView()->exportFlow()->setDestinationChooser(destination);
    const QPointer<ExportSheet> sheet = apptest::openExportSheetByShortcut(*window);
    if (sheet == nullptr)
        return refuse("the export sheet did not open");
    if (sheet->model().format() != ExportFormat::pdf)
        return refuse("the sheet did not start on PDF");
    if (!apptest::pressExport(*sheet))
        return refuse("Export could not be pressed");
    if (sheet == nullptr || !sheet->model().exportWhenRendered())
        return refuse("the pages were drawn before Export was pressed");
    std::printf("export under way\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: lumivarka_export_driver TARGET PAPER\n");
        return cannotStart;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    // The program's own command line: the paper alone.
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    return runApplication(int(arguments.size() - 1), arguments.data(), [&target](DocumentController& controller) {
        // The paper is read on a thread; its window shows from the event loop,
        // and the writer's keys come after.
        QObject::connect(
            &controller, &DocumentController::opened, &controller,
            [&target](DocumentWindow* window) {
                QTimer::singleShot(0, window, [window, &target] { startExport(window, target); });
            },
            Qt::SingleShotConnection);
    });
}
