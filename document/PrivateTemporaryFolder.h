#pragma once

// Temporary copies that the app hands to other programs (a supplement opened
// in its default application, say) go into a folder only this user can enter:
// "Lumivarka" in $XDG_RUNTIME_DIR when that folder is usable (an absolute path
// to a directory of this user's that no one else may enter), else
// "Lumivarka/Temporary" in the user's cache folder; mode 0700 either way. A
// fixed name in a shared folder such as /tmp could be taken or linked by
// another user first.

#include "document/FileError.h"

#include <QString>

#include <expected>

namespace lumivarka {

// The app's private temporary folder, created when missing.
std::expected<QString, FileError> privateTemporaryFolder();

// The folder `name` inside `parent`, created with mode 0700 when missing. An
// existing one must be a directory of this user's, not a symbolic link; its
// mode is narrowed to 0700 when others may enter it.
std::expected<QString, FileError> makePrivateFolder(const QString& parent, const QString& name);

} // namespace lumivarka
