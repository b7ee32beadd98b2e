#pragma once

// The one-character texts of the block elements the editor makes itself:
// figures, tables and code cells, each its attachment with the attributes the
// Markdown writer reads, the body font and the centred title paragraph, as
// the reader renders them. Shared by insertion, renumbering and image
// replacement, so that a made element writes and reads back the same.

#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

namespace lumivarka {

class CodeBlockTextAttachment;
class FigureTextAttachment;
class TableTextAttachment;

StyledText figureElementText(std::shared_ptr<FigureTextAttachment> figure, const PaperTheme& theme);
StyledText tableElementText(std::shared_ptr<TableTextAttachment> table, const PaperTheme& theme);
StyledText codeBlockElementText(std::shared_ptr<CodeBlockTextAttachment> cell, const PaperTheme& theme);

// A media name for new picture bytes: the first eight hexadecimal digits of a
// new UUID, upper case, a full stop and the extension in lower case ("png"
// when empty). Drawn again while `media` already holds the name, so that new
// bytes never replace a picture the paper has.
QString freshMediaName(const QString& fileExtension, const QMap<QString, QByteArray>& media);

} // namespace lumivarka
