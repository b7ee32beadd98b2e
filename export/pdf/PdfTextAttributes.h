#pragma once

// The PDF export's own marks on the styled text, beside the bridge's keys
// (richtext/TextAttributes.h). Both are paragraph marks on the block format;
// a mark counts only when its value is boolean true.

#include <QTextFormat>

namespace lumivarka::pdf {

// The paper's title paragraph: line numbers start after it and the column
// layouts end their full-width front part with the first heading after it.
constexpr int paperDocumentTitle = QTextFormat::UserProperty + 200;
// The paragraph begins a new page.
constexpr int paperPageBreakBefore = QTextFormat::UserProperty + 201;

inline bool isMarked(const QTextFormat& format, int property)
{
    const QVariant value = format.property(property);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace lumivarka::pdf
