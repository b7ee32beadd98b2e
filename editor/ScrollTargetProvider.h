#pragma once

// ScrollTargetProvider — scrolls the editor to what the outline, the
// bibliography and the comments sidebar point at: the heading of that text
// and level, the first citation of a key, a comment's range of Markdown scalar
// offsets. Registered on the window's EditorProviderRegistry. Main thread.

#include "editor/EditorCommand.h"

#include <QString>

namespace lumivarka {

class ScrollTargetProvider {
public:
    virtual ~ScrollTargetProvider() = default;
    virtual void scrollToHeading(const QString& text, int level) = 0;
    virtual void scrollToCitation(const QString& key) = 0;
    virtual void scrollToComment(MarkdownRange range) = 0;
};

} // namespace lumivarka
