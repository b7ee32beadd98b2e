#pragma once
// The application object benchmarks that touch fonts, palettes or widgets
// need. Google Benchmark's main makes none, so the first benchmark that asks
// makes one QApplication for the whole process (offscreen unless the caller
// chose a platform); a QApplication serves both GUI and widget benchmarks.

class QApplication;

namespace lumivarka::bench {

QApplication& benchApplication();

} // namespace lumivarka::bench
