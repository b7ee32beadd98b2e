#pragma once

// Who wrote a comment, as stored and as shown. A new comment or reply is
// stored with the name this user goes by in the paper and the CRDT actor it
// was written under; a copy of the paper on another machine then shows that
// name. A view shows "You" only for this user's own actors (the local one,
// and those of earlier openings), and otherwise the stored name, so that in
// a shared paper each writer's comments carry their own name.

#include "document/VersionHistory.h"

#include <QString>

namespace lumivarka {

class PaperDocument;

struct CommentAuthor {
    QString name;
    QString actorID; // upper-case hexadecimal

    bool operator==(const CommentAuthor&) const = default;
};

namespace commentAuthors {

// What the paper knows of who writes it now, for authorDisplayName().
HistoryContext historyContext(const PaperDocument& document);

// The local writer: the paper's name for the local actor when it has one,
// else the account's name.
CommentAuthor local(const PaperDocument& document);

// The name to show for a comment or reply stored with `storedName` under
// `actorID`. Comments stored before names were kept all read "You"; for
// another writer's actor those show the paper's name for that actor, or
// "Collaborator".
QString shownName(const PaperDocument& document, const QString& storedName, const QString& actorID);

} // namespace commentAuthors

} // namespace lumivarka
