#pragma once

// The bookkeeping of a paper's version history and of who wrote it.
//
// While a paper tracks its history or is shared, every save snapshot may add
// an entry (recordRevisionIfNeeded) and records this user's CRDT actor as a
// participant (rememberLocalParticipant). One author's snapshots that follow
// each other within 180 seconds stay one entry, which takes the time of the
// latest; a pause of 180 s or more, or another author's entry in between,
// starts a new one.
//
// Each opening of a paper may write under another actor id, so the ids under
// which this user wrote a paper are kept in the preferences, per paper, under
// "lumivarkaOwnActors." and the paper's document id (at most 500, the newest
// last); entries and comments of earlier openings then still show as "You".
// Whoever makes a document that records changes under an actor of its own for
// this paper (a rebuilt, history-free copy too) remembers that actor here.
//
// These are free functions over the values a paper holds (its revisions, its
// participants, its ids) so that the paper object calls them with its fields.
// Main thread, like those fields; the preferences store is thread-safe.

#include "document/SavedRevision.h"
#include "platform/Date.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

namespace lumivarka {

class PreferencesStore;

inline constexpr double revisionCoalescingSeconds = 180.0;
inline constexpr qsizetype ownActorListLimit = 500;

// What a paper knows about itself when a snapshot is taken.
struct HistoryContext {
    bool trackHistory = false;
    bool isShared = false;
    QString localActorID; // the CRDT store's actor, upper-case hexadecimal
    QUuid documentID; // the id stored in meta.json

    // History is kept while it is tracked or the paper is shared.
    bool isRecording() const { return trackHistory || isShared; }
};

// The 64-bit FNV-1a hash of the text's UTF-8 bytes, as a signed integer. The
// same on every run and machine; the empty text gives the offset basis.
qint64 textHash(QStringView text);

// The words of a manuscript's body as the outline and the export sheet show
// them (ManuscriptLength::measure): prose only, without the abstracts; code,
// tables, markers, images, citations and cross-references count nothing.
qsizetype wordCount(QStringView text);

// The account's full name (the passwd entry's comment field up to its first
// comma), trimmed of white space and line breaks; "Author" when that is empty.
QString localUserDisplayName();
// The same rule for a given comment field.
QString displayNameFromAccountComment(const QByteArray& comment);

// Adds an entry for `manuscript` to `revisions`, or updates the last one (see
// the header comment). Nothing happens when history is not being recorded or
// the last entry already has this text's hash. `headsBase64` is the store's
// current heads, `now` the time of the snapshot.
void recordRevisionIfNeeded(QList<SavedRevision>& revisions, const HistoryContext& context, QStringView manuscript,
    const QString& headsBase64, Date now);

// While history is recorded: remembers the local actor as one of this user's
// and, when `participants` has no name for it yet, names it with
// localUserDisplayName(). An existing name is never replaced here.
void rememberLocalParticipant(
    QMap<QString, QString>& participants, const HistoryContext& context, PreferencesStore& preferences);

// "lumivarkaOwnActors." followed by the id's upper-case text.
QString ownActorsKey(const QUuid& documentID);
// The actor ids under which this user wrote the paper, oldest first.
QStringList ownActors(const QUuid& documentID, const PreferencesStore& preferences);
// Appends `actorID` to the paper's list unless it is there already, keeping
// the newest 500.
void rememberOwnActor(const QString& actorID, const QUuid& documentID, PreferencesStore& preferences);

// "You" for the local actor or one of this user's earlier actors, else the
// participant's stored name, else "Collaborator".
QString authorDisplayName(const QString& actorID, const HistoryContext& context,
    const QMap<QString, QString>& participants, const PreferencesStore& preferences);

} // namespace lumivarka
