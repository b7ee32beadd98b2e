#pragma once

// The checks and file steps of installing the managed runtime: an archive's
// SHA-256 against the published one, a look at every entry of a .tar.gz
// before anything is unpacked, unpacking with the system's tar, test runs of
// the unpacked tools, and the swap into place through a backup.

#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <optional>

namespace lumivarka {

class ManagedRuntimeArchive {
public:
    // Hashes in 1 MiB reads; the mismatch text names `displayName`.
    static std::expected<void, QString> verifyChecksum(
        const QString& file, const QString& expected, const QString& displayName);
    // Refuses an archive with an entry whose path leaves the folder it is
    // unpacked into (absolute, or climbing out with ".."), a link pointing
    // outside it, or a device node; also one that cannot be read to its end.
    static std::expected<void, QString> checkEntries(const QString& archive);
    // checkEntries(), then the system's tar into `folder`.
    static std::expected<void, QString> extract(const QString& archive, const QString& folder);
    // The program's output when it ran and exited 0 (else the fallback, else
    // ""); an error with its output, the fallback or "Validation failed.".
    static std::expected<QString, QString> runTool(const QString& executable, const QStringList& arguments,
        const std::optional<QString>& fallback, std::chrono::milliseconds timeout = std::chrono::milliseconds(30'000));

    // Moves the staged "python" and "uv" into `root`, the old ones into a
    // backup folder first. A failed move puts the old ones back. Once both
    // moves succeeded the new runtime stays: a backup that cannot be deleted
    // is only logged.
    static std::expected<void, QString> installStaged(const QString& staging, const QString& root);
    // Puts `replacement` at `destination`, keeping the old one until then.
    static std::expected<void, QString> replaceItem(const QString& destination, const QString& replacement);

    // Files or folders, recursively; the tar and the swap use it.
    static bool removeItem(const QString& path);
};

} // namespace lumivarka
