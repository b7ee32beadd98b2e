/*
 * Folds the events of a run, one call per event, into the output, value, plots and error that are
 * kept of it.
 */
#include "compute/ComputeResult.h"

namespace lumivarka {

void ComputeResult::fold(const ComputeEvent& event)
{
    switch (event.kind) {
    case ComputeEvent::Kind::stdoutText:
        stdoutText += event.text;
        break;
    case ComputeEvent::Kind::stderrText:
        stderrText += event.text;
        break;
    case ComputeEvent::Kind::value:
        value = event.text;
        break;
    case ComputeEvent::Kind::plot:
        plots.append(event.plot);
        break;
    case ComputeEvent::Kind::failed:
        // What was gathered before the failure stays, so a result can hold both output and an
        // error.
        error = event.error;
        break;
    case ComputeEvent::Kind::done:
    case ComputeEvent::Kind::progress:
        break;
    }
}

} // namespace lumivarka
