#pragma once

// A table in the editor's text: its cells (always normalised), the code
// variable that fills it, its number, caption, kind label, caption layout and
// element id.

#include "model/CaptionStyle.h"
#include "model/PaperTable.h"
#include "model/TableSource.h"
#include "richtext/TextAttachment.h"

#include <QString>

#include <optional>

namespace lumivarka {

class TableTextAttachment final : public TextAttachment {
public:
    AttachmentKind kind() const override { return AttachmentKind::table; }

    static CaptionStyle defaultCaptionStyle() { return CaptionStyle{QStringLiteral(":"), false, false, false}; }

    PaperTable table{PaperTable::normalizedRows({})};
    bool wantsInitialFocus = false;
    std::optional<TableSource> source;
    qint64 number = 1;
    QString caption;
    QString referenceLabel = QStringLiteral("Table");
    CaptionStyle captionStyle = defaultCaptionStyle();
    std::optional<QString> elementID;
};

} // namespace lumivarka
