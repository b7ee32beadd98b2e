#pragma once

// Figures drawn for one output are made by running a cell again with a
// figure context, which is slow, so each cell's variants per target are kept
// on disk under "variants/<cell>-<target>" in the paper's figure workspace
// and reused while their key still matches: the context, the cell's source
// and its plain output images. Lookup never fails, it misses.

#include "compute/figures/HostFigureContext.h"
#include "compute/figures/HostFigureOutput.h"
#include "compute/figures/HostFigureVariantSet.h"
#include "compute/figures/HostFigureWorkspace.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

namespace lumivarka {

struct HostFigureVariantCache {
    // The cell name with every character that is neither a letter nor a
    // number replaced by "-", then "-" and the target's name.
    static QString directory(const HostFigureWorkspace& workspace, const QUuid& documentID, const QString& cellName,
        const HostFigureTarget& target);

    // 24 lower-case hex digits of one SHA-256 over the context's bytes, the
    // source's UTF-8 and each output image in order.
    static std::expected<QString, QString> key(
        const HostFigureContext& context, const QString& source, const QList<QByteArray>& images);

    // Nothing unless "entry.json" reads, holds `key`, and every file it names
    // reads (interactive pages as UTF-8).
    static std::optional<HostFigureVariantSet> load(const QString& folder, const QString& key);

    // Replaces the folder with the files and their "entry.json", written last.
    static std::expected<void, HostFigureFileError> store(
        const QMap<int, HostFigureFile>& files, const QString& key, const QString& folder);
};

} // namespace lumivarka
