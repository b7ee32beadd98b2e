#pragma once

// The operations the document setup drawer changes a paper's people with, as
// plain functions over the list of structured authors (byline order, roles
// interleaved). Every operation finds an entry by id in the list as it is now
// and uses the first entry with that id; an id that is gone makes it do
// nothing.

#include "model/AuthorEntry.h"
#include "model/ContributorRole.h"
#include "model/TitlePage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace lumivarka {

enum class AuthorDropPlacement { before, after };

// One drop position: before or after the card of the author `id`.
struct AuthorDropTarget {
    QUuid id;
    AuthorDropPlacement placement = AuthorDropPlacement::before;

    friend bool operator==(const AuthorDropTarget&, const AuthorDropTarget&) = default;
};

// The People library as the drawer changes it.
struct PeopleLibraryList {
    QList<AuthorEntry> people;
    std::optional<QUuid> meID;
};

namespace authorList {

// The roles that occur, always in the order author, investigator, collaborator.
QList<ContributorRole> presentRoles(const QList<AuthorEntry>& list);
// Only authors, or nobody: the drawer's texts say "author" rather than "person".
bool isAuthorsOnly(const QList<AuthorEntry>& list);
QList<AuthorEntry> authorsOf(const QList<AuthorEntry>& list, ContributorRole role);
// Trimmed, non-empty, each text once (letter case counts), in order of first
// appearance.
QStringList distinctAffiliations(const QList<AuthorEntry>& list);
bool canSaveToLibrary(const AuthorEntry& entry, const QList<AuthorEntry>& libraryPeople);

// The entry with `id`, or a blank author with a new id (not stored) when there
// is none.
AuthorEntry author(const QList<AuthorEntry>& list, const QUuid& id);
// Replaces the entry with the value's id; false (nothing written) when gone.
bool writeAuthor(QList<AuthorEntry>& list, const AuthorEntry& value);

// Appends a blank entry of the role; returns its id, which takes the focus.
QUuid addAuthor(QList<AuthorEntry>& list, ContributorRole role);
// Appends a fresh copy of a People library person as an author.
void addFromLibrary(QList<AuthorEntry>& list, const AuthorEntry& person);
bool removeAuthor(QList<AuthorEntry>& list, const QUuid& id);
// Swaps the two entries in the whole list (across other roles between them).
bool moveAuthor(QList<AuthorEntry>& list, const QUuid& id, const QUuid& other);
// Gives the entry the role and moves it to the end of the list.
bool changeRole(QList<AuthorEntry>& list, const QUuid& id, ContributorRole role);
// A drop of `droppedID` (the canonical upper-case text of an id) on a slot:
// the entry moves there and takes the role of the target's entry. Returns
// whether anything changed.
bool reorderAuthor(QList<AuthorEntry>& list, const QString& droppedID, const AuthorDropTarget& target);

// Return in the name field of `id`, with the role's list as the drawer drew
// it. The next person of the role takes the focus; on the last one, a blank
// entry of the role is added when the name is not blank.
struct SubmitResult {
    std::optional<QUuid> focus;
    bool added = false;
};
SubmitResult submitAuthor(
    QList<AuthorEntry>& list, const QUuid& id, const QList<AuthorEntry>& roleList, ContributorRole role);

// Appends a fresh copy to the library; the first person saved into an empty
// library becomes the library's own person.
PeopleLibraryList savedToLibrary(PeopleLibraryList library, const AuthorEntry& entry);

// The plain author and affiliation lines of the title page, from the authors
// only (investigators and collaborators never reach them).
void syncPlainAuthorText(TitlePage& titlePage);

// The canonical text of an id that a drag carries: upper-case hexadecimal in
// groups of 8, 4, 4, 4 and 12.
QString canonicalIDText(const QUuid& id);

} // namespace authorList

} // namespace lumivarka
