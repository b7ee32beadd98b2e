#pragma once

// A new comment thread, written into the paper's CRDT copy as its entry under
// "comments" together with the "comment" mark over the anchored passage, in
// one change: when the mark cannot be set (a range the text does not hold),
// the entry goes again within that change, so a failed attempt leaves no
// thread behind and a retry does not add a second one.

#include "document/PaperCRDTStore.h"
#include "review/CommentAuthors.h"

namespace lumivarka {

struct NewComment {
    ScalarRange anchor;
    CommentAuthor author;
    QString body;
    Date createdAt;
    QString quote;
};

// The new comment's id.
PaperCRDTResult<QString> addAnchoredComment(PaperCRDTStore& store, const NewComment& comment);

} // namespace lumivarka
