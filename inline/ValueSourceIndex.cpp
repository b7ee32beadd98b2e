/*
 * Hashes the sources of the code cells and tells which cell defines a value. The constructor does
 * all the reading of the cells; later queries look a cell up by its attachment's address and use
 * its place among the cells of its own language. Dependency hashes are computed on first request
 * and kept, which holds because the source hashes do not change after construction.
 */
#include "inline/ValueSourceIndex.h"

#include "manuscript/CodeVariables.h"
#include "manuscript/SourceCell.h"
#include "model/SourceHash.h"
#include "richtext/CodeBlockTextAttachment.h"

namespace lumivarka {

CodeSourceIndex::CodeSourceIndex(const QList<ValueCodeCell>& cells, const QMap<ComputeLanguage, QString>& dataListing)
    : m_dataListing(dataListing)
{
    for (const ValueCodeCell& cell : cells) {
        const TextAttachment* identity = cell.attachment.get();
        QStringList& hashes = m_sourceHashes[cell.language];
        // The size before the append is the cell's ordinal within its language: for Python, R,
        // Python the ordinals are 0, 0 and 1.
        m_positions.insert(identity, Position{cell.language, hashes.size()});
        hashes.append(normalizedSourceHash(cell.source));
        // A later cell's insert replaces an earlier one under the same name, which makes the last
        // assignment win.
        for (const QString& name : assignedVariableNames(cell.source, cell.language))
            m_definers[cell.language].insert(name, identity);
    }
}

const TextAttachment* CodeSourceIndex::definingCell(const QString& expression, ComputeLanguage language) const
{
    const auto definers = m_definers.constFind(language);
    if (definers == m_definers.constEnd())
        return nullptr;
    return definers->value(valueRootName(expression, language).toString(), nullptr);
}

std::optional<QString> CodeSourceIndex::currentSourceHash(const TextAttachment* cell) const
{
    const auto position = m_positions.constFind(cell);
    if (position == m_positions.constEnd())
        return std::nullopt;
    return m_sourceHashes.value(position->language).value(position->ordinal);
}

std::optional<QString> CodeSourceIndex::dependencyHash(const TextAttachment* cell) const
{
    if (const auto memo = m_dependencyMemo.constFind(cell); memo != m_dependencyMemo.constEnd())
        return *memo;
    const auto position = m_positions.constFind(cell);
    if (position == m_positions.constEnd())
        return std::nullopt;
    // Ordinal 1 takes the first two hashes, its own included. Editing an earlier cell therefore
    // changes the result, while editing a later one does not.
    QStringList parts = m_sourceHashes.value(position->language).mid(0, position->ordinal + 1);
    if (const auto listing = m_dataListing.constFind(position->language); listing != m_dataListing.constEnd())
        parts.append(QStringLiteral("data:") + *listing);
    const QString hash = normalizedSourceHash(parts.join(u'\n'));
    m_dependencyMemo.insert(cell, hash);
    return hash;
}

} // namespace lumivarka
