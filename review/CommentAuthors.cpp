/*
 * Works out the author stored with a new comment and the name shown for a stored one, both from
 * the paper's participants and its local CRDT actor.
 */
#include "review/CommentAuthors.h"

#include "document/PaperDocument.h"
#include "document/VersionHistory.h"
#include "platform/PreferencesStore.h"
#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka::commentAuthors {

namespace {

// Compared with what authorDisplayName() returns, so both must use the same word.
const QString you = u"You"_s;

} // namespace

HistoryContext historyContext(const PaperDocument& document)
{
    return HistoryContext{
        .trackHistory = document.trackHistory(),
        .isShared = document.isShared(),
        .localActorID = document.crdtStore().localActorID(),
        .documentID = document.documentID(),
    };
}

CommentAuthor local(const PaperDocument& document)
{
    const QString actorID = document.crdtStore().localActorID();
    // An unknown actor gives an empty name, and a name of spaces becomes one; both fall back to
    // the account's name.
    QString name = unicode::trimmingWhitespaceAndNewlines(document.participants().value(actorID));
    if (name.isEmpty())
        name = localUserDisplayName();
    return {name, actorID};
}

QString shownName(const PaperDocument& document, const QString& storedName, const QString& actorID)
{
    const QString known
        = authorDisplayName(actorID, historyContext(document), document.participants(), PreferencesStore::standard());
    if (known == you)
        return you;
    const QString stored = unicode::trimmingWhitespaceAndNewlines(storedName);
    // A stored "You" was true for its writer, not for this reader, so the known name replaces it.
    if (!stored.isEmpty() && stored != you)
        return stored;
    return known;
}

} // namespace lumivarka::commentAuthors
