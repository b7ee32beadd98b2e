#pragma once
// The application object benchmarks that touch fonts, palettes or widgets
// need. Google Benchmark's main makes none, so the first benchmark that asks
// makes one QApplication for the whole process (offscreen unless the caller
// chose a platform); a QApplication serves both GUI and widget benchmarks.

class QApplication;

namespace lumivarka::bench {

QApplication& benchApplication();

// Lets queued work run for half a second (size reports, the first spelling
// pass, syncs, the save copy), so that a measurement sees the paper settled.
void settle();

} // namespace lumivarka::bench
