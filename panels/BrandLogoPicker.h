#pragma once

// The open panel for a brand logo: one image file (PNG, JPEG, PDF, SVG, WebP),
// read and checked by the brands layer.

#include "brands/LogoAssets.h"

class QWidget;

namespace lumivarka {

// Runs the panel over `parent`, then loadPickedLogo(). Main thread.
LogoPick pickLogoImage(QWidget* parent);

} // namespace lumivarka
