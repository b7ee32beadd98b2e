#pragma once

// The supplementary-material section of the single-file HTML exports: the
// list of supplements and, for the files small enough to travel inside the
// page, their bytes with an in-page viewer.
//
// Pure; any thread.

#include "model/DocumentLanguage.h"
#include "model/PaperSettings.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace lumivarka::SupplementExport {

// A single file above this is never embedded, nor one that would take all
// embedded files above the total.
inline constexpr qint64 embeddedFileLimit = 20'000'000;
inline constexpr qint64 embeddedTotalLimit = 50'000'000;

// `files`: stored name -> bytes. The empty text without supplements.
QString htmlSection(const PaperSettings& settings, const QMap<QString, QByteArray>& files);
QSet<QString> embeddedAnchors(const PaperSettings& settings, const QMap<QString, QByteArray>& files);
std::optional<QString> dataScript(qsizetype index, const Supplement& supplement, const QSet<QString>& embedded,
    const QMap<QString, QByteArray>& files, const PaperSettings& settings);
QString viewerBlock(const PaperSettings& settings, const QMap<QString, QByteArray>& files);
QString viewerScript(DocumentLanguage language);

} // namespace lumivarka::SupplementExport
