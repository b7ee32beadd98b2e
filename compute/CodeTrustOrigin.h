#pragma once

// Where a paper came from, as far as running its code is concerned. Code of a
// paper that came from elsewhere must not run until the user on this machine
// has allowed it; the permission is keyed by the paper and its origin, so a
// paper that arrives again with another download time is asked about again.
//
// On this platform a paper is foreign when its package folder or its
// manuscript carries the download origin that browsers attach
// (`user.xdg.origin.url`), and also when nothing says it was created on this
// machine: papers copied in from a sync folder, a USB stick or an archive
// carry no mark at all, so only a paper created here, in a place this
// program saved it to, counts as local.
//
// The records live in the user's preferences under
// "lumivarkaCodeTrust.<UUID>.origin" ("shared", or "download:" and the time),
// the permission under "lumivarkaCodeTrust.<UUID>.<time>" (".download" without
// a time, ".shared" for a shared paper), and the mark of a paper created
// here under "lumivarkaCodeTrust.<UUID>.createdHere", the places it was saved
// to under "lumivarkaCodeTrust.<UUID>.savedHere".
//
// A received paper whose arrival has no time (no download mark, or a mark
// without a birth time) has nothing but its id to tell one arrival from
// another, and the id is in its own files: any paper can carry it. Its
// permission is therefore kept for the place where the user allowed it,
// "lumivarkaCodeTrust.<UUID>.place.<digest of the package path>", and
// follows the paper when this program saves it to another place. Allowing a
// paper always allows its place too, so a paper whose download mark went with
// a save keeps its permission where it is.

#include <QString>
#include <QUuid>

#include <optional>

namespace lumivarka {

class PreferencesStore;

struct CodeTrustOrigin {
    enum class Kind { downloaded, local, shared };

    Kind kind = Kind::local;
    // Whole seconds since 1970 of the download, when known.
    std::optional<QString> timestamp;

    bool operator==(const CodeTrustOrigin&) const = default;

    static CodeTrustOrigin downloaded(std::optional<QString> timestamp)
    {
        return {Kind::downloaded, std::move(timestamp)};
    }
    static CodeTrustOrigin local() { return {Kind::local, std::nullopt}; }
    static CodeTrustOrigin shared() { return {Kind::shared, std::nullopt}; }
};

inline const char* const downloadOriginAttribute = "user.xdg.origin.url";

// Marks the paper `documentID` as created on this machine.
void recordPaperCreatedHere(const QUuid& documentID, PreferencesStore& defaults);
bool wasPaperCreatedHere(const QUuid& documentID, const PreferencesStore& defaults);
// The id is written in the paper's own files, so anyone holding a copy of a
// paper made here can give another paper the same id: a paper counts as made
// here only in the places this program saved it to. A save records its place
// when the paper was made here and was never saved (`previousPath` none) or
// was saved here before. A save from a place where the user allowed the
// paper's code carries that permission to the new place.
void recordPaperSavedHere(const QUuid& documentID, const QString& packagePath,
    const std::optional<QString>& previousPath, PreferencesStore& defaults);
bool wasPaperSavedHere(const QUuid& documentID, const QString& packagePath, const PreferencesStore& defaults);

// The origin of the paper whose package is at `packagePath` (none for a paper
// never saved, which exists only here). A download origin on the package
// folder or on its manuscript.md makes it downloaded, with the birth time of
// the marked item when the file system keeps one; otherwise a paper not
// created here is downloaded without a time; otherwise local.
CodeTrustOrigin codeTrustOrigin(
    const std::optional<QString>& packagePath, const QUuid& documentID, const PreferencesStore& defaults);

// Stores the origin of the package for the paper, unless it is local: an
// origin recorded earlier stays until another foreign origin replaces it.
void recordCodeTrustOrigin(
    const std::optional<QString>& packagePath, const QUuid& documentID, PreferencesStore& defaults);
// The recorded origin; never local. A text that is neither "shared" nor a
// "download:" entry counts as none.
std::optional<CodeTrustOrigin> storedCodeTrustOrigin(const QUuid& documentID, const PreferencesStore& defaults);
// The preference key of the user's permission for that origin; none for local.
std::optional<QString> codeTrustKey(const CodeTrustOrigin& origin, const QUuid& documentID);

// The preference key of the user's permission for the paper at `packagePath`.
QString codeTrustPlaceKey(const QUuid& documentID, const QString& packagePath);

// Whether the paper's code may run: yes without a recorded origin; for an
// origin with a download time or a shared one, when the user allowed that
// origin; for a download without a time, only when the user allowed the paper
// at this place.
bool isCodeTrusted(const std::optional<QString>& packagePath, const QUuid& documentID, PreferencesStore& defaults);

// Stores the user's permission for `origin` (the origin the prompt showed) and
// for the paper's place when it has one.
void allowCodeToRun(const CodeTrustOrigin& origin, const QUuid& documentID, const std::optional<QString>& packagePath,
    PreferencesStore& defaults);

} // namespace lumivarka
