#pragma once

// What a brand's row in the list says about it: the accent swatch and one
// line such as "3 colours · Inter · logo, light & dark · designs", read from
// the brand's folder in the library. The heading face, font files, scheme
// and the brand's own name are left out on purpose: the row shows the name
// above the line.
//
// Reads files on the caller's thread; the rows call it on the main thread.

#include "brands/BrandDefinition.h"
#include "brands/BrandLibrary.h"

#include <QColor>
#include <QString>

#include <optional>

namespace lumivarka {

struct BrandRowSummary {
    // None: the neutral swatch (no accent, or one that is not six hex digits).
    std::optional<QColor> accent;
    QString summary;

    bool operator==(const BrandRowSummary&) const = default;

    static inline const QString unreadable = QStringLiteral("Brand file unreadable \u2014 import it again");

    // The line for a brand file that reads.
    static QString describe(const BrandDefinition& definition);
    // The brand's folder under `root` read and described. A folder that cannot
    // be read or whose file does not parse gives `unreadable` and no accent.
    static BrandRowSummary read(const QString& root, const BrandLibraryEntry& entry);
};

} // namespace lumivarka
