#pragma once

// The figure context: a small JSON document, written before a run, that tells
// the figure library what to draw for (output, width, resolution, typeface,
// scheme, brand) and where to write its files. Its exact bytes name the
// context file and key the figure variant cache, so one context always
// encodes to the same bytes.

#include "compute/figures/HostFigureDocumentStyle.h"
#include "compute/figures/HostFigureOutput.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace lumivarka {

struct HostFigureContext {
    struct Design {
        QString font;
        QString scheme; // "light" or "dark"

        bool operator==(const Design&) const = default;
    };

    std::optional<QStringList> brand; // paths of the brand files; null when absent
    HostFigureOutput output = HostFigureOutput::screen;
    bool interactive = false;
    double widthMM = 0;
    int dpi = 144;
    QString figureDirectory;
    Design design;

    bool operator==(const HostFigureContext&) const = default;

    // The context of a rendering for `target` in the paper's style, drawn
    // into `figureDirectory`; an empty brand list is written as none.
    static HostFigureContext make(const HostFigureTarget& target, const HostFigureDocumentStyle& style,
        const QString& figureDirectory, const QStringList& brandFiles);

    // Compact UTF-8 JSON with members sorted by key, non-ASCII characters as
    // \u escapes and numbers as Python writes them, plus "host" and
    // "version". Fails only for a width that is not a finite number.
    std::expected<QByteArray, QString> encodedJSON() const;
};

} // namespace lumivarka
