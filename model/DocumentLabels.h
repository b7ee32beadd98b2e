#pragma once

// The label settings every renderer takes: the paper's language, whether kind
// names are abbreviated, and how its numbered elements are presented. A plain
// value; the editor compares old and new labels to decide whether its look changed.

#include "model/ContributorRole.h"
#include "model/DocumentLanguage.h"
#include "model/ElementPresentation.h"
#include "model/MetadataKind.h"
#include "model/ReferenceKind.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

struct DocumentLabels {
    DocumentLanguage language = DocumentLanguage::english;
    bool abbreviated = false; // kind names are printed in their abbreviated form
    ElementPresentation presentation;

    // English, not abbreviated, ":" after figure and table numbers with the
    // captions below, nothing stacked or italic, supplements numbered S1, S2, ...
    static const DocumentLabels& standard();

    // The kind's name in `language`, abbreviated when `abbreviated` is set.
    QString kindName(ReferenceKind kind) const;
    // The name in running text: tables always take the full word, whatever
    // `abbreviated` says; other kinds as kindName().
    QString inTextName(ReferenceKind kind) const;
    // The singular when `count` is exactly 1, else the plural (also for none).
    QString roleName(ContributorRole role, qsizetype count) const;
    // The kind's label in `language`, the English label where no translation exists.
    QString metadataLabel(MetadataKind kind) const;
    // The supplement noun (its abbreviation when abbreviated), the separator,
    // then the presentation's prefix and the number ("Supplement S2"), or "?"
    // for a supplement that could not be found. Exports separate with a
    // no-break space.
    QString supplementLabel(std::optional<int> number, QStringView separator) const;

    friend bool operator==(const DocumentLabels&, const DocumentLabels&) = default;
};

} // namespace lumivarka
