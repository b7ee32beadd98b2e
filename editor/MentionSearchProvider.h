#pragma once

// MentionSearchProvider — the inline search that an at sign starts
// (references, figures, tables and values). The editor tells it about typing;
// the search decides what the typing means for it. Registered on the window's
// EditorProviderRegistry. Main thread.

#include <QString>

#include <optional>

namespace lumivarka {

class MentionSearchProvider {
public:
    virtual ~MentionSearchProvider() = default;
    // An at sign was typed where a mention may start (called on the next turn
    // of the event loop).
    virtual void beginMentionSearch() = 0;
    // After every change, while the search may be open.
    virtual void refreshMentionSearch() = 0;
    // A typed change comes (the replacement text; none for attributes only):
    // the search decides whether it closes or takes the change as an edit of
    // its query.
    virtual void mentionSearchChangeComing(const std::optional<QString>& replacement) = 0;
};

} // namespace lumivarka
