#pragma once

// The process-wide memory of the last connection probe per language: an
// interpreter that was found but failed its probe stops counting as
// available until a later probe of the same path succeeds. Thread-safe.

#include "model/ComputeLanguage.h"
#include "runtime/RuntimeConnectionStatus.h"

#include <QHash>
#include <QMutex>

#include <optional>

namespace lumivarka {

class RuntimeCompatibilityCache {
public:
    static RuntimeCompatibilityCache& shared();

    // Ready records a positive verdict for its path, invalid a negative one;
    // unavailable and checking leave the language's verdict as it was.
    void record(const RuntimeConnectionStatus& status, ComputeLanguage language);
    // The verdict for exactly this path, if the language's last one was about it.
    std::optional<bool> lookup(ComputeLanguage language, const QString& path) const;
    void clear();

private:
    struct Entry {
        QString path;
        bool ready = false;
    };
    mutable QMutex m_lock;
    QHash<ComputeLanguage, Entry> m_entries;
};

} // namespace lumivarka
