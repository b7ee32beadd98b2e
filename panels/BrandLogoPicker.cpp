/*
 * Asks for one file and passes its path to loadPickedLogo; a cancelled panel gives an empty path,
 * returned as std::monostate without loading.
 */
#include "panels/BrandLogoPicker.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

namespace lumivarka {

LogoPick pickLogoImage(QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(),
        u"Images (*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.pdf *.PDF *.svg *.SVG *.webp *.WEBP)"_s);
    if (path.isEmpty())
        return std::monostate{};
    return loadPickedLogo(path);
}

} // namespace lumivarka
