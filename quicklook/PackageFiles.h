#pragma once

// The members of a paper package that the file-manager tools read. The tools
// share no code with the app: the package layout is their whole contract.
//
// A received package may hold anything under a member's name: a link to a
// file elsewhere, a named pipe that blocks whoever opens it, a device. The
// tools open members only through openPackageMember(), which reaches regular
// files inside the package and nothing else, without ever blocking.

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

class QFile;

namespace lumivarka::quicklook {

namespace packageMembers {
inline constexpr auto manuscript = QLatin1StringView("manuscript.md");
inline constexpr auto settings = QLatin1StringView("settings.json");
inline constexpr auto media = QLatin1StringView("media");
inline constexpr auto previewPDF = QLatin1StringView("QuickLook/Preview.pdf");
inline constexpr auto previewSignature = QLatin1StringView("QuickLook/Signature.sha256");
} // namespace packageMembers

// Settings larger than this are not read: no paper's settings come near it,
// and a file that does is no reason to stall a file manager.
inline constexpr qint64 settingsReadLimit = 32 * 1024 * 1024;

QString packageMemberPath(const QString& packagePath, QLatin1StringView member);

// Opens `member` ("/"-separated names below the package) for reading into
// `file` when every step of it is a real folder or file of the package (no
// symbolic link is followed below the package folder) and it ends at a
// regular file. Else the reason, and `file` stays closed.
std::expected<void, QString> openPackageMember(QFile& file, const QString& packagePath, const QString& member);

// The whole member, when it is a regular file of at most `limit` bytes that
// can be read.
std::optional<QByteArray> readPackageMember(const QString& packagePath, QLatin1StringView member, qint64 limit);

// Whether `path` is a folder that holds something to preview: a manuscript
// or a rendered preview.
bool looksLikePaperPackage(const QString& path);

// A path by which a library that takes only names opens `file` (which must be
// open): the descriptor's own entry, so the name cannot lead anywhere else.
QString openFilePath(const QFile& file);

} // namespace lumivarka::quicklook
