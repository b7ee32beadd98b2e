#pragma once

// EditorLook — the look inputs of the editor: what its theme is made from.
// Plain values.

#include "model/DocumentLabels.h"
#include "model/EditorTypeface.h"
#include "model/LengthLimit.h"
#include "model/LineSpacing.h"
#include "model/PDFStyle.h"

#include <optional>

namespace lumivarka {

struct PaperTheme;

struct EditorLook {
    EditorTypeface typeface = EditorTypeface::sans;
    LineSpacing lineSpacing = LineSpacing::onePointTwo;
    DocumentLabels labels = DocumentLabels::standard();
    PDFStyle pdfStyle = PDFStyle::manuscript;
    std::optional<LengthLimit> abstractLengthLimit;
    bool showsLengthCounts = true;

    friend bool operator==(const EditorLook&, const EditorLook&) = default;

    // The editor theme of the look: typeface, line spacing and labels, the
    // abstract limit and count switch, and the quote look of the PDF design.
    PaperTheme theme() const;
};

} // namespace lumivarka
