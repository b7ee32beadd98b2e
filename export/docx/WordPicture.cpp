/*
 * Tells the picture format from the leading bytes alone; input that is empty or begins otherwise
 * gives no extension.
 */
#include "export/docx/WordPicture.h"

namespace lumivarka::docx {

std::optional<QString> pictureFileExtension(const QByteArray& data)
{
    if (data.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (data.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpeg");
    if (data.startsWith("GIF8"))
        return QStringLiteral("gif");
    return std::nullopt;
}

} // namespace lumivarka::docx
