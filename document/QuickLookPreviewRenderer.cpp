/*
 * Keeps one process-wide render function in a function-local static, empty until the first
 * install; the getter hands out a reference to that same object.
 */
#include "document/QuickLookPreviewRenderer.h"

namespace lumivarka {

namespace {

QuickLookPreviewRenderer& installedRenderer()
{
    static QuickLookPreviewRenderer renderer;
    return renderer;
}

} // namespace

void setQuickLookPreviewRenderer(QuickLookPreviewRenderer renderer)
{
    installedRenderer() = std::move(renderer);
}

const QuickLookPreviewRenderer& quickLookPreviewRenderer()
{
    return installedRenderer();
}

} // namespace lumivarka
