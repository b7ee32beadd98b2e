#pragma once

#include <functional>

namespace lumivarka {

class DocumentController;

// Runs the program: sets up the application object, reads the command line and
// enters the event loop. Returns the process exit code.
//
// `started`, when given, is called with the program's controller once the
// papers of the command line are being read (their windows come from the event
// loop, DocumentController::opened), just before the event loop runs (a test's
// driver works the program from there); not for a start that hands its papers
// to the program already running.
int runApplication(int argc, char** argv, const std::function<void(DocumentController&)>& started = {});

} // namespace lumivarka
