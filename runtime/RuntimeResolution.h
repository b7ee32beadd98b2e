#pragma once

// Where the native runtime manager looks: the process environment, the
// user's preferences, the app's data folder and the fixed places of the
// machine. Every lookup takes one of these, so a test can point the whole
// search at a folder of its own; the app uses system().

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumivarka {

class PreferencesStore;

struct RuntimeResolution {
    QProcessEnvironment environment;
    PreferencesStore* preferences = nullptr;
    // $XDG_DATA_HOME/Lumivarka; empty when no data folder can be named.
    QString dataFolder;
    QString homeFolder;
    // Interpreters shipped beside the program; empty when there is none.
    QString resourceFolder;
    // Interpreters of the machine, tried after everything the user and the
    // app chose: Debian's python3 first.
    QStringList systemPythonCandidates;
    QStringList uvCandidates;
    QStringList rscriptCandidates;
    // Side-by-side R versions: one folder per version, each with bin/Rscript.
    QString rVersionsFolder;
    // The app's temporary folder: staging and downloads.
    QString temporaryFolder;

    // The running app's view of the machine.
    static RuntimeResolution system();
    // The app's resources installed beside its program folder, as
    // share/lumivarka next to bin; empty when that folder is not there.
    static QString resourceFolderBeside(const QString& programFolder);

    // "runtime", "envs", "r-libs" and "python-versions" under the data
    // folder. The three per-paper folders fall back to the temporary folder
    // when there is no data folder; the managed runtime has no fallback.
    std::optional<QString> managedRuntimeRoot() const;
    QString envsFolder() const;
    QString rLibsFolder() const;
    QString pythonVersionsRoot() const;

    // A non-empty preference text, or nothing.
    std::optional<QString> preference(const QString& key) const;
    // The preference's path when it names an executable file.
    std::optional<QString> executablePreference(const QString& key) const;
    // The path an environment variable names, when that file exists (and is
    // executable where asked); a variable naming nothing usable is logged
    // where asked, with the engine the code falls back to.
    std::optional<QString> environmentOverride(
        const QString& name, bool requireExecutable, bool logIfMissing, const QString& fallbackEngine) const;
};

// The preference keys of the interpreters the user picked.
inline const QString customPythonPathKey = QStringLiteral("lumivarkaCustomPythonPath");
inline const QString customRscriptPathKey = QStringLiteral("lumivarkaCustomRscriptPath");

bool isExecutableFile(const QString& path);

// Compares texts with runs of digits taken by value ("4.10" after "4.9"),
// everything else by character; negative, zero or positive.
int compareNumericText(QStringView a, QStringView b);

} // namespace lumivarka
