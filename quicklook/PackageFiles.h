#pragma once

// The members of a paper package that the file-manager tools read. The tools
// share no code with the app: the package layout is their whole contract.

#include <QByteArray>
#include <QString>

#include <optional>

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

// The whole member, when it is a regular file of at most `limit` bytes that
// can be read.
std::optional<QByteArray> readPackageMember(const QString& packagePath, QLatin1StringView member, qint64 limit);

// Whether `path` is a folder that holds something to preview: a manuscript
// or a rendered preview.
bool looksLikePaperPackage(const QString& path);

} // namespace lumivarka::quicklook
