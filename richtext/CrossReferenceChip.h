#pragma once

// Cross-reference chips: "[#fig2]" in the manuscript is one chip character
// naming the element ("Figure 2") or supplement it points at.

#include "richtext/ChipStyle.h"
#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QString>

#include <optional>

namespace lumivarka {

// The label: for "supp-" ids the supplement label of the theme's labels;
// otherwise the kind name the id's form names ("Reference" for none),
// followed by a blank and the number, or " ?" without one. Accent tone with a
// number, alert tone without. Carries paperReferenceID, paperReferenceNumber
// (with a number), the base font of the heading level (the body without one)
// and the level's paragraph style.
StyledText makeCrossReferenceChip(
    const QString& id, std::optional<qint64> number, const PaperTheme& theme, std::optional<int> headingLevel);

// The same with the fonts and paragraph of chipStyle(theme, headingLevel).
StyledText makeCrossReferenceChip(
    const QString& id, std::optional<qint64> number, const DocumentLabels& labels, const ChipStyle& style);

QString crossReferenceLabel(const QString& id, std::optional<qint64> number, const DocumentLabels& labels);
// The format of such a chip, for a reader that makes many chips of one id and
// shares it among them.
QTextCharFormat crossReferenceChipFormat(const QString& id, std::optional<qint64> number, const ChipStyle& style);

} // namespace lumivarka
