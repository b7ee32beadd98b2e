/*
 * Moves plots between code cells and the paper's compute cache, in both directions, under keys
 * worked out from the whole text. Storing computes the keys afresh and uses them twice, to file
 * the cell's output and to prune entries no cell owns any more. Restoring takes the keys from its
 * caller, so one pass over the text can serve many cells.
 */
#include "codecells/CellRunCache.h"

#include "model/SourceHash.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/CodeRunIndex.h"

#include <QSet>

namespace lumivarka {

QHash<const CodeBlockTextAttachment*, QString> collectCellKeys(const QTextDocument& text)
{
    QHash<const CodeBlockTextAttachment*, QString> keys;
    QHash<QString, int> seen;
    for (const CodeRunIndex::Cell& placed : CodeRunIndex::of(text).current()->cells) {
        const CodeBlockTextAttachment* cell = placed.cell.get();
        // A cell placed twice keeps its first key and is not counted again.
        if (keys.contains(cell))
            continue;
        const QString hash = normalizedSourceHash(cell->source);
        // A hash not seen yet gives 0. Three cells of equal source get h, h#1 and h#2.
        const int before = seen.value(hash);
        seen.insert(hash, before + 1);
        keys.insert(cell, before == 0 ? hash : hash + u'#' + QString::number(before));
    }
    return keys;
}

bool cacheCellOutputs(ComputeCache& cache, const QTextDocument& text, const CodeBlockTextAttachment& cell)
{
    if (cell.errorText.has_value())
        return false;
    const QHash<const CodeBlockTextAttachment*, QString> keys = collectCellKeys(text);
    const auto found = keys.find(&cell);
    if (found == keys.end())
        return false;
    const QString& key = *found;
    if (cell.outputImageData.isEmpty())
        cache.outputImages.remove(key);
    else
        cache.outputImages.insert(key, cell.outputImageData);
    cache.setOutputFigures(cell.outputHostFigures, key);
    const QList<QString> present = keys.values();
    const QSet<QString> live(present.begin(), present.end());
    // keys() returns a separate list, so removing entries inside the loop is fine.
    for (const QString& stored : cache.outputImages.keys())
        if (!live.contains(stored))
            cache.outputImages.remove(stored);
    for (const QString& stored : cache.outputFigures.keys())
        if (!live.contains(stored))
            cache.outputFigures.remove(stored);
    return true;
}

bool restoreCachedOutputs(CodeBlockTextAttachment& cell, const QHash<const CodeBlockTextAttachment*, QString>& keys,
    const ComputeCache& cache)
{
    if (!cell.outputImageData.isEmpty())
        return false;
    const auto key = keys.find(&cell);
    if (key == keys.end())
        return false;
    const QList<QByteArray> images = cache.outputImages.value(*key);
    if (images.isEmpty())
        return false;
    cell.outputImageData = images;
    const auto figures = cache.outputFigures.find(*key);
    // Figures belong to images by position, so a list of another length is left out and the images
    // are restored alone.
    if (figures != cache.outputFigures.end() && figures->size() == images.size())
        cell.outputHostFigures = *figures;
    // The restored plots count as the result of the current source, which their key was made from.
    cell.lastRunSource = cell.source;
    return true;
}

} // namespace lumivarka
