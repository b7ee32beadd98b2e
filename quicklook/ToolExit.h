#pragma once

// The exit codes both file-manager tools end with, so scripts and file
// managers can tell a refusal from a failure.

namespace lumivarka::quicklook {

enum ToolExit : int {
    exitWritten = 0,
    exitUsage = 1, // the arguments are not what the tool takes
    exitMissingInput = 2, // nothing at the input path
    exitNotAPaper = 3, // the input is no paper package
    exitUnreadable = 4, // the package holds nothing that could be read or rendered
    exitOutputFailed = 5, // the result could not be written
    exitLimitReached = 6, // the run passed its time or memory bound (RunLimits.h)
};

} // namespace lumivarka::quicklook
