#pragma once
// Writing a paper for a benchmark and opening it in a window as the program
// does, with preferences and a recovery folder of the benchmark's own.

#include "app/DocumentController.h"
#include "platform/PreferencesStore.h"

class QString;
class QTemporaryDir;

namespace lumivarka {
struct PaperSettings;
}

namespace lumivarka::bench {

enum class CodeTrust { asked, madeHere };

// Writes a new paper of `manuscript` to `path`; false if it could not be written.
// madeHere records it in the user's preferences as made and saved on this computer,
// so that its code cells run without asking (run such benchmarks under a private HOME).
bool writePaper(
    const QString& path, const QString& manuscript, const PaperSettings& settings, CodeTrust trust = CodeTrust::asked);

// A document controller whose preferences and recovery folder lie in `folder`.
class BenchController {
public:
    explicit BenchController(const QTemporaryDir& folder);
    BenchController(const BenchController&) = delete;
    BenchController& operator=(const BenchController&) = delete;

    DocumentController& operator*() { return m_controller; }
    DocumentController* operator->() { return &m_controller; }

private:
    PreferencesStore m_preferences;
    DocumentController m_controller;
};

} // namespace lumivarka::bench
