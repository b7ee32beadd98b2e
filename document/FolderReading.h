#pragma once

// Listing a folder and reading a file within a byte budget, for every reader
// of packages and of the folders around them (the package reader, the sync
// coordinator's reads of other copies, the conflict-copy search). Each takes
// descriptors that the caller opened, so a caller that opens members relative
// to their open folder without following links keeps that guarantee.
//
// Reentrant: nothing here keeps state.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <limits>
#include <optional>

namespace lumivarka::folders {

// Why a listing or a read stopped: a system error, or the budget ran out.
struct ReadFailure {
    int error = 0; // errno, 0 when the budget ran out
    bool isOverBudget() const { return error == 0; }
};

// The raw names in the open folder `folder`, without "." and "..", in byte
// order. The folder's descriptor stays open and usable (the listing reads a
// duplicate). More than `maxEntries` names fail over budget, so a huge folder
// is never listed whole into memory.
std::expected<QList<QByteArray>, ReadFailure> entryNames(
    int folder, qsizetype maxEntries = std::numeric_limits<qsizetype>::max());

// The name as text when its bytes are valid UTF-8 that converts back to the
// same bytes; nothing otherwise (such a name could not be written back).
std::optional<QString> decodedName(const QByteArray& raw);

// The names of the open folder `folder` that decode, in order; the names
// that do not are left out.
std::expected<QStringList, ReadFailure> decodedEntryNames(int folder);
// The same for the folder at `path`; empty when it cannot be opened or listed.
QStringList decodedEntryNames(const QString& path);

// The rest of the open file `fd`, at most `budget` bytes; a file that is or
// grows larger fails over budget, and nothing is reserved beyond the budget.
std::expected<QByteArray, ReadFailure> readToEnd(int fd, qint64 budget);

// The target of the symbolic link `name` in the open folder `folder`, at most
// `budget` bytes.
std::expected<QByteArray, ReadFailure> readLinkAt(int folder, const QByteArray& name, qint64 budget);

} // namespace lumivarka::folders
