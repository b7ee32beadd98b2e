/*
 * Walks the figures by name, points their links at the rendering made for one output, and collects
 * that rendering's bytes, file record and interactive fragment under the new name.
 */
#include "export/html/ExportFigureVariants.h"

namespace lumivarka {

ExportFigureVariants applyExportFigureVariants(const QMap<QString, QMap<HostFigureOutput, HostFigureFile>>& variants,
    HostFigureOutput output, bool interactive, const QString& manuscript, const QMap<QString, QByteArray>& media)
{
    ExportFigureVariants result{manuscript, media, {}, {}};
    // QMap iterates its keys in ascending order.
    for (auto entry = variants.constBegin(); entry != variants.constEnd(); ++entry) {
        const auto file = entry->constFind(output);
        if (file == entry->constEnd())
            continue;
        const QString& name = entry.key();
        // Only the last extension is cut: plot.v2.png with format svg becomes plot.v2.figure.svg.
        // A name without a dot is the stem as it stands.
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString stem = dot >= 0 ? name.left(dot) : name;
        const QString variantName = stem + QStringLiteral(".figure.") + file->format;
        const QString search = QStringLiteral("](media/") + name;
        // A figure whose link is not found adds nothing to the result.
        if (!result.manuscript.contains(search))
            continue;
        result.manuscript.replace(search, QStringLiteral("](media/") + variantName);
        result.media.insert(variantName, file->data);
        result.figureFiles.insert(variantName, *file);
        if (interactive && output == HostFigureOutput::html && file->interactiveFragment)
            result.interactiveFigures.insert(variantName, *file->interactiveFragment);
    }
    return result;
}

} // namespace lumivarka
