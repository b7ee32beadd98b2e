/*
 * Turns each save snapshot into history: the text's hash decides whether anything changed, and the
 * last entry's author and age decide whether that entry is refreshed or a new one appended. Beside
 * this, the actor ids this user wrote under go to the preferences, and names shown for authors are
 * looked up there first. Both recording functions do nothing unless the context says history is
 * kept.
 */
#include "document/VersionHistory.h"

#include "manuscript/ManuscriptLength.h"

#include "platform/PreferencesStore.h"
#include "platform/Unicode.h"

#include <QUuid>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

constexpr quint64 fnvOffsetBasis = 14695981039346656037ULL;
constexpr quint64 fnvPrime = 1099511628211ULL;

// The comment (GECOS) field of the current user's passwd entry.
QByteArray accountComment()
{
    // sysconf gives -1 when the system names no size; 16384 bytes are then tried first.
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? std::size_t(suggested) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int status = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. The buffer doubles up to 1 MiB; past that the error
        // ends in an empty comment, which is shown as "Author".
        if (status == ERANGE && buffer.size() < (std::size_t(1) << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A user without an entry gives status 0 and a null result, so both must be checked.
        if (status != 0 || !found || !found->pw_gecos)
            return {};
        // A copy, because pw_gecos points into the buffer, which is gone after the return.
        return QByteArray(found->pw_gecos);
    }
}

} // namespace

qint64 textHash(QStringView text)
{
    quint64 hash = fnvOffsetBasis;
    const QByteArray bytes = text.toUtf8();
    for (const char byte : bytes) {
        // Without the step through quint8, a byte such as 0xC3 could be sign-extended where char
        // is signed and flip the upper 56 bits too.
        hash ^= quint64(quint8(byte));
        hash *= fnvPrime;
    }
    return qint64(hash);
}

qsizetype wordCount(QStringView text)
{
    // The outline's and the export sheet's number, the body's words, so that
    // a version's gain reads in the words they show. The language only orders
    // the abstracts, which count apart against their own limit.
    return qsizetype(ManuscriptLength::measure(text, DocumentLanguage::english).body.words);
}

QString displayNameFromAccountComment(const QByteArray& comment)
{
    // "Full Name,Room 4" gives "Full Name"; a comment without a comma is used whole.
    const qsizetype comma = comment.indexOf(',');
    const QString fullName = QString::fromUtf8(comma < 0 ? comment : comment.first(comma));
    const QString trimmed = unicode::trimmingWhitespaceAndNewlines(fullName);
    return trimmed.isEmpty() ? u"Author"_s : trimmed;
}

QString localUserDisplayName()
{
    return displayNameFromAccountComment(accountComment());
}

void recordRevisionIfNeeded(QList<SavedRevision>& revisions, const HistoryContext& context, QStringView manuscript,
    const QString& headsBase64, Date now)
{
    if (!context.isRecording())
        return;
    const qint64 hash = textHash(manuscript);
    // Only the last entry is compared, so a text that returns to an older state is recorded again.
    // An unchanged save leaves the timestamp alone and so does not lengthen the 180 seconds.
    if (!revisions.isEmpty() && revisions.constLast().textHash == hash)
        return;
    const qint64 words = wordCount(manuscript);
    if (!revisions.isEmpty()) {
        SavedRevision& last = revisions.last();
        // The window slides with each merge: an entry of 12:00:00 saved at 12:02:59 moves there,
        // and a save at 12:05:58 still joins it. Exactly 180 seconds later a new entry starts. The
        // entry keeps its id.
        if (last.authorID == context.localActorID && now < last.timestamp.addingSeconds(revisionCoalescingSeconds)) {
            last.timestamp = now;
            last.wordCount = words;
            last.textHash = hash;
            last.headsBase64 = headsBase64;
            return;
        }
    }
    revisions.append(SavedRevision{
        .id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
        .timestamp = now,
        .authorID = context.localActorID,
        .wordCount = words,
        .textHash = hash,
        .headsBase64 = headsBase64,
    });
}

void rememberLocalParticipant(
    QMap<QString, QString>& participants, const HistoryContext& context, PreferencesStore& preferences)
{
    if (!context.isRecording())
        return;
    rememberOwnActor(context.localActorID, context.documentID, preferences);
    if (!participants.contains(context.localActorID))
        participants.insert(context.localActorID, localUserDisplayName());
}

QString ownActorsKey(const QUuid& documentID)
{
    return u"lumivarkaOwnActors."_s + documentID.toString(QUuid::WithoutBraces).toUpper();
}

QStringList ownActors(const QUuid& documentID, const PreferencesStore& preferences)
{
    return preferences.stringListValue(ownActorsKey(documentID)).value_or(QStringList());
}

void rememberOwnActor(const QString& actorID, const QUuid& documentID, PreferencesStore& preferences)
{
    QStringList actors = ownActors(documentID, preferences);
    if (actors.contains(actorID))
        return;
    actors.append(actorID);
    // Ids are appended, so the oldest are at the front: a list of 501 loses its first.
    if (actors.size() > ownActorListLimit)
        actors.remove(0, actors.size() - ownActorListLimit);
    preferences.setStringList(ownActorsKey(documentID), actors);
}

QString authorDisplayName(const QString& actorID, const HistoryContext& context,
    const QMap<QString, QString>& participants, const PreferencesStore& preferences)
{
    // Checked before the stored names, since this user is among the participants under the
    // account's name too.
    if (actorID == context.localActorID || ownActors(context.documentID, preferences).contains(actorID))
        return u"You"_s;
    if (const auto name = participants.constFind(actorID); name != participants.cend())
        return name.value();
    return u"Collaborator"_s;
}

} // namespace lumivarka
