#pragma once

// How the open paper renders its Quick Look preview: the PDF exporter's render
// of a paper (manuscript, media, settings, supplement files) to the bytes of a
// paginated PDF, empty when nothing could be rendered. The exporter lives
// above this library, so the app installs its render here at start-up; while
// none is installed, papers render no preview and keep the one they have.
//
// Main thread: the renderer is installed and called there.

#include "document/PackageNode.h"
#include "model/PaperSettings.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace lumivarka {

using QuickLookPreviewRenderer = std::function<QByteArray(
    const QString& manuscript, const FileMap& media, const PaperSettings& settings, const FileMap& supplements)>;

// Replaces the installed renderer; an empty function removes it.
void setQuickLookPreviewRenderer(QuickLookPreviewRenderer renderer);
const QuickLookPreviewRenderer& quickLookPreviewRenderer();

} // namespace lumivarka
