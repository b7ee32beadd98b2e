/*
 * Writes the comment's entry first, because the mark over the passage needs its id.
 */
#include "review/AnchoredComment.h"

namespace lumivarka {

PaperCRDTResult<QString> addAnchoredComment(PaperCRDTStore& store, const NewComment& comment)
{
    // Lives until the function returns, so the removal below still belongs to this change.
    auto scope = store.doc().beginChange();
    auto id
        = store.addComment(comment.author.name, comment.author.actorID, comment.body, comment.createdAt, comment.quote);
    if (!id)
        return id;
    if (auto marked = store.setCommentMark(comment.anchor, *id); !marked) {
        (void)store.deleteComment(*id);
        return std::unexpected(marked.error());
    }
    return id;
}

} // namespace lumivarka
