#pragma once

// AbstractCommentHost — what the main editor asks of an abstract element's
// container view about comments. An abstract has its own inner editor, so
// comments anchored inside its body are painted there, with the container's
// own badge, and a comment started on a selection of the inner editor is
// anchored in the abstract's own Markdown first. The container view
// implements this interface; the coordinator finds it among the hosted
// element views (MarkdownTextViewCoordinator, CommentHighlights.h).

#include "editor/CommentHighlights.h"

#include <QRect>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace lumivarka {

// The inner editor's selection, anchored in the abstract's own Markdown.
struct AbstractCommentAnchor {
    qint64 lower = 0; // Unicode-scalar offsets into the abstract's Markdown
    qint64 upper = 0;
    QString text; // the selected characters as plain text
    QRect rect; // the selection's rectangle

    friend bool operator==(const AbstractCommentAnchor&, const AbstractCommentAnchor&) = default;
};

class AbstractCommentHost {
public:
    virtual ~AbstractCommentHost() = default;

    // Replaces the inner editor's highlights with `highlights` (ranges in the
    // abstract's own Markdown; an empty list clears them) and keeps `onOpen`
    // for its own badge, which calls it with the ids under its caret.
    virtual void paintCommentHighlights(
        const QList<PaperCommentHighlight>& highlights, std::function<void(const QSet<QString>&)> onOpen)
        = 0;
    // The inner editor's selection; none when it is empty, or the container
    // is in no window.
    virtual std::optional<AbstractCommentAnchor> selectionCommentAnchor() const = 0;
};

} // namespace lumivarka
