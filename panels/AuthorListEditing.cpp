/*
 * Edits and queries one flat list in which people of different roles are interleaved, so an
 * entry's place within its role follows from its place in the whole list. The editing functions
 * look up indexes afresh on each call and report through their result whether anything changed. A
 * dragged id arrives as text and is matched by putting each entry's id through canonicalIDText,
 * the same form the drag carries.
 */
#include "panels/AuthorListEditing.h"

#include "platform/RawEnum.h"
#include "platform/Unicode.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::authorList {

namespace {

// Gives the first match, or -1, which callers must test before indexing.
qsizetype indexOf(const QList<AuthorEntry>& list, const QUuid& id)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id == id)
            return i;
    }
    return -1;
}

QString trimmed(const QString& text)
{
    return unicode::trimmedSpacesAndTabs(text).toString();
}

} // namespace

QList<ContributorRole> presentRoles(const QList<AuthorEntry>& list)
{
    QList<ContributorRole> roles;
    // Looping over the roles rather than the people yields each role once and in the enum's order,
    // whatever the order of the list.
    for (const ContributorRole role : allCases<ContributorRole>()) {
        if (std::ranges::any_of(list, [role](const AuthorEntry& entry) { return entry.role == role; }))
            roles.append(role);
    }
    return roles;
}

bool isAuthorsOnly(const QList<AuthorEntry>& list)
{
    const QList<ContributorRole> roles = presentRoles(list);
    return roles.isEmpty() || roles == QList{ContributorRole::author};
}

QList<AuthorEntry> authorsOf(const QList<AuthorEntry>& list, ContributorRole role)
{
    QList<AuthorEntry> result;
    for (const AuthorEntry& entry : list) {
        if (entry.role == role)
            result.append(entry);
    }
    return result;
}

QStringList distinctAffiliations(const QList<AuthorEntry>& list)
{
    QStringList result;
    for (const AuthorEntry& entry : list) {
        // Trimming comes before the duplicate test, so "Physics " and "Physics" count as one.
        const QString affiliation = trimmed(entry.affiliation);
        if (!affiliation.isEmpty() && !result.contains(affiliation))
            result.append(affiliation);
    }
    return result;
}

bool canSaveToLibrary(const AuthorEntry& entry, const QList<AuthorEntry>& libraryPeople)
{
    return !trimmed(entry.name).isEmpty() && !matchesAny(entry, libraryPeople);
}

AuthorEntry author(const QList<AuthorEntry>& list, const QUuid& id)
{
    const qsizetype at = indexOf(list, id);
    return at >= 0 ? list[at] : AuthorEntry{};
}

bool writeAuthor(QList<AuthorEntry>& list, const AuthorEntry& value)
{
    const qsizetype at = indexOf(list, value.id);
    // An entry equal to the stored one also returns false, so a true result means the list really
    // differs.
    if (at < 0 || list[at] == value)
        return false;
    list[at] = value;
    return true;
}

QUuid addAuthor(QList<AuthorEntry>& list, ContributorRole role)
{
    AuthorEntry entry;
    entry.role = role;
    list.append(entry);
    // The list holds a copy with the same id, so this id finds the new entry later.
    return entry.id;
}

void addFromLibrary(QList<AuthorEntry>& list, const AuthorEntry& person)
{
    list.append(freshCopy(person));
}

bool removeAuthor(QList<AuthorEntry>& list, const QUuid& id)
{
    const qsizetype at = indexOf(list, id);
    if (at < 0)
        return false;
    list.removeAt(at);
    return true;
}

bool moveAuthor(QList<AuthorEntry>& list, const QUuid& id, const QUuid& other)
{
    const qsizetype i = indexOf(list, id);
    const qsizetype j = indexOf(list, other);
    if (i < 0 || j < 0 || i == j)
        return false;
    // With author A, investigator B, author C, moving A past C gives C, B, A: the investigator
    // between them keeps its index.
    list.swapItemsAt(i, j);
    return true;
}

bool changeRole(QList<AuthorEntry>& list, const QUuid& id, ContributorRole role)
{
    const qsizetype at = indexOf(list, id);
    if (at < 0 || list[at].role == role)
        return false;
    // Taken out and appended, the entry becomes the last of its new role: A, B, C with A changed
    // gives B, C, A.
    AuthorEntry entry = list.takeAt(at);
    entry.role = role;
    list.append(entry);
    return true;
}

bool reorderAuthor(QList<AuthorEntry>& list, const QString& droppedID, const AuthorDropTarget& target)
{
    qsizetype from = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The comparison is of exact text, so lower-case or malformed text matches nobody and the
        // drop does nothing.
        if (canonicalIDText(list[i].id) == droppedID) {
            from = i;
            break;
        }
    }
    const qsizetype to = indexOf(list, target.id);
    if (from < 0 || to < 0)
        return false;
    const qsizetype after = target.placement == AuthorDropPlacement::after ? 1 : 0;
    // The destination is an index in the list after the entry is taken out, so a move towards the
    // end loses one place. In A, B, C, D, dropping A after C gives 0 < 3, destination 2, and B, C,
    // A, D. Dropping D before B keeps destination 1 and gives A, D, B, C.
    const qsizetype destination = from < to + after ? to + after - 1 : to + after;
    // Read before takeAt, which shifts the indexes behind the removed entry.
    const ContributorRole role = list[to].role;
    // Landing in the same place still counts as a change when the target has another role, as at
    // the border between two role groups.
    if (destination == from && list[from].role == role)
        return false;
    AuthorEntry entry = list.takeAt(from);
    entry.role = role;
    list.insert(std::clamp<qsizetype>(destination, 0, list.size()), entry);
    return true;
}

SubmitResult submitAuthor(
    QList<AuthorEntry>& list, const QUuid& id, const QList<AuthorEntry>& roleList, ContributorRole role)
{
    // The neighbour is sought in the list as drawn, so focus goes to the card the user sees next.
    const qsizetype at = indexOf(roleList, id);
    if (at < 0)
        return {};
    if (at + 1 < roleList.size())
        return {roleList[at + 1].id, false};
    // The name is read from the current list, since the drawn copy may lag behind typing; a blank
    // name adds nobody, so repeated Return does not pile up empty entries.
    const qsizetype current = indexOf(list, id);
    if (current < 0 || trimmed(list[current].name).isEmpty())
        return {};
    return {addAuthor(list, role), true};
}

PeopleLibraryList savedToLibrary(PeopleLibraryList library, const AuthorEntry& entry)
{
    const AuthorEntry copy = freshCopy(entry);
    library.people.append(copy);
    // A size of 1 after the append means the library was empty. The id stored is that of the copy,
    // not of the paper's entry.
    if (library.people.size() == 1)
        library.meID = copy.id;
    return library;
}

void syncPlainAuthorText(TitlePage& titlePage)
{
    QStringList names;
    QStringList affiliations;
    for (const AuthorEntry& entry : titlePage.structuredAuthors) {
        if (entry.role != ContributorRole::author)
            continue;
        // Names and affiliations are filtered independently, so the two joined texts need not line
        // up by position, and an affiliation shared by two authors appears twice. Without authors
        // both fields become empty.
        if (const QString name = trimmed(entry.name); !name.isEmpty())
            names.append(name);
        if (const QString line = entry.affiliationLine(); !line.isEmpty())
            affiliations.append(line);
    }
    titlePage.authors = names.join(u", "_s);
    titlePage.affiliation = affiliations.join(u", "_s);
}

QString canonicalIDText(const QUuid& id)
{
    // QUuid writes lower-case digits, hence the conversion.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace lumivarka::authorList
