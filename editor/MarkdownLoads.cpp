/*
 * Keeps one notifier per coordinator by using Qt's child list as the registry.
 */
#include "editor/MarkdownLoads.h"

#include "editor/MarkdownTextViewCoordinator.h"

namespace lumivarka {

MarkdownLoads::MarkdownLoads(QObject* parent)
    : QObject(parent)
{
}

MarkdownLoads& MarkdownLoads::of(MarkdownTextViewCoordinator& coordinator)
{
    if (auto* loads = coordinator.findChild<MarkdownLoads*>(QString(), Qt::FindDirectChildrenOnly))
        return *loads;
    // Not a leak: the parent deletes it, and later calls find it.
    return *new MarkdownLoads(&coordinator);
}

} // namespace lumivarka
