#pragma once

// The status rows of the Python and R runtimes, made from the app-wide
// engine choice and what the installer and its probes found; and the short
// texts the compute pane shows beside them.

#include "compute/ComputeRuntimePreference.h"
#include "runtime/ManagedRuntimeInstaller.h"
#include "runtime/RuntimeStatus.h"

namespace lumivarka {

// What the Python row says while uv is missing, and what that means for runs.
QString uvMissingText();
QString uvFallbackText();

// `uvMissing`: no uv is found now; `customPython`: the user picked a python3.
RuntimeStatus pythonRuntimeStatus(
    const ManagedRuntimePhase& phase, const RuntimeConnectionStatus& connection, bool uvMissing, bool customPython);
RuntimeStatus rRuntimeStatus(ComputeRuntimePreference preference, const RuntimeConnectionStatus& connection);

// "~" for the home folder, and the middle of a long path left out:
// /opt/…/bin/python3.
QString abbreviatedPath(const QString& path, const QString& homeFolder);
// "2 papers · 1 download"
QString environmentCountsText(int paperCount, int downloadCount);

} // namespace lumivarka
