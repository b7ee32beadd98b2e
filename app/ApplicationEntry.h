#pragma once

namespace lumivarka {

// Runs the program: sets up the application object, reads the command line and
// enters the event loop. Returns the process exit code.
int runApplication(int argc, char** argv);

} // namespace lumivarka
