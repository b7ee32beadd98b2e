/*
 * Traces an inline value back to the code cell that defines it. The expression is cut to its
 * leading name, and the cells of the same language are then searched for an assignment to that
 * name. sourceCell() only repacks its cells as pairs and turns the position found back into a
 * cell, so both searches follow one rule.
 */
#include "manuscript/SourceCell.h"

#include "manuscript/CodeVariables.h"

namespace lumivarka {

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiDigitChar(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QStringView valueRootName(QStringView expression, ComputeLanguage language)
{
    // The empty case must leave here, because front() below needs a character.
    if (language == ComputeLanguage::latex || expression.isEmpty())
        return expression;
    const bool python = language == ComputeLanguage::python;
    const auto starts = [&](QChar c) { return isAsciiLetter(c) || (python ? c == u'_' : c == u'.'); };
    const auto continues
        = [&](QChar c) { return isAsciiLetter(c) || isAsciiDigitChar(c) || c == u'_' || (!python && c == u'.'); };
    if (!starts(expression.front()))
        return expression;
    // For "df.x" the scan stops at "df" in Python but takes "df.x" in R.
    qsizetype end = 1;
    while (end < expression.size() && continues(expression[end]))
        ++end;
    return expression.first(end);
}

std::optional<ExportValidator::CodeCell> sourceCell(
    QStringView expression, ComputeLanguage language, const QList<ExportValidator::CodeCell>& cells)
{
    QList<std::pair<ComputeLanguage, QString>> pairs;
    pairs.reserve(cells.size());
    for (const ExportValidator::CodeCell& cell : cells)
        pairs.append({cell.language, cell.source});
    const std::optional<qsizetype> index = definingCellIndex(expression, language, pairs);
    // The position fits both lists, since pairs holds one entry per cell in order.
    return index ? std::optional(cells[*index]) : std::nullopt;
}

std::optional<qsizetype> definingCellIndex(
    QStringView expression, ComputeLanguage language, const QList<std::pair<ComputeLanguage, QString>>& cells)
{
    if (language == ComputeLanguage::latex)
        return std::nullopt;
    const QStringView name = valueRootName(expression, language);
    // Going backwards makes the last assignment win: with x set in cells 0 and 2, the result is 2.
    for (qsizetype i = cells.size() - 1; i >= 0; --i) {
        if (cells[i].first == language && assignedVariableNames(cells[i].second, language).contains(name))
            return i;
    }
    return std::nullopt;
}

} // namespace lumivarka
