/*
 * Leads from a character position to the code cell that computes the value shown there.
 * valueSourceCell reads the expression and language off the character's format, gathers the cells
 * in the order CodeRunIndex holds them, and has definingCellIndex choose among them. Each step
 * hands on an empty optional, so a position without a pill ends the lookup before any cell is
 * gathered. codeCellView goes from a cell's attachment to its view in the editor.
 */
#include "inline/ValueSourceCells.h"

#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "elements/CodeBlockContainerView.h"
#include "manuscript/SourceCell.h"
#include "platform/RawEnum.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/CodeRunIndex.h"
#include "richtext/TextAttributes.h"

#include <QTextDocument>

namespace lumivarka {

std::optional<ValuePillReference> valuePillReference(const QTextDocument& text, std::optional<int> location)
{
    // The range check comes before the format is read: in a text of length 5 the positions 0 to 4
    // pass and 5 is refused.
    if (!location || *location < 0 || *location >= textLength(text))
        return std::nullopt;
    const QTextCharFormat format = attributesAt(text, *location).character;
    const std::optional<QString> expression = stringAttribute(format, TextAttribute::paperValueExpression);
    const std::optional<QString> languageRaw = stringAttribute(format, TextAttribute::paperValueLanguage);
    if (!expression || !languageRaw)
        return std::nullopt;
    const std::optional<ComputeLanguage> language = enumFromRawValue<ComputeLanguage>(*languageRaw);
    if (!language)
        return std::nullopt;
    return ValuePillReference{*expression, *language};
}

QList<ValueCodeCell> collectValueCodeCells(const QTextDocument& text)
{
    QList<ValueCodeCell> cells;
    for (const CodeRunIndex::Cell& placed : CodeRunIndex::of(text).current()->cells) {
        const std::shared_ptr<CodeBlockTextAttachment>& cell = placed.cell;
        // A cell takes up one character of the text, so one placed at 12 gets the range {12, 1}.
        if (cell->language != ComputeLanguage::latex)
            cells.append(ValueCodeCell{cell, cell->language, cell->source, TextRange{placed.position, 1}});
    }
    return cells;
}

std::optional<qsizetype> definingValueCell(
    const QString& expression, ComputeLanguage language, const QList<ValueCodeCell>& cells)
{
    // Built in the order of cells, so that the index found in it can be used on cells directly.
    QList<std::pair<ComputeLanguage, QString>> sources;
    sources.reserve(cells.size());
    for (const ValueCodeCell& cell : cells)
        sources.append({cell.language, cell.source});
    return definingCellIndex(expression, language, sources);
}

std::optional<ValueCodeCell> valueSourceCell(const QTextDocument& text, std::optional<int> location)
{
    const std::optional<ValuePillReference> pill = valuePillReference(text, location);
    if (!pill)
        return std::nullopt;
    const QList<ValueCodeCell> cells = collectValueCodeCells(text);
    const std::optional<qsizetype> index = definingValueCell(pill->expression, pill->language, cells);
    if (!index)
        return std::nullopt;
    return cells[*index];
}

CodeBlockContainerView* codeCellView(const MarkdownTextViewCoordinator& coordinator, const TextAttachment* cell)
{
    // Cells are matched by address and the pointer is not dereferenced, so a cell that has left
    // the text matches nothing and gives null.
    for (const CodeRunIndex::Cell& placed : CodeRunIndex::of(coordinator.core().document()).current()->cells) {
        if (placed.cell.get() == cell)
            return dynamic_cast<CodeBlockContainerView*>(coordinator.elementContainerAt(placed.position));
    }
    return nullptr;
}

} // namespace lumivarka
