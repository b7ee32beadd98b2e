/*
 * Cuts the expression down to its leading name, then searches the cells from last to first, so
 * that the latest assignment wins when several cells assign the same name.
 */
#include "export/SourceCell.h"

#include "export/CodeVariables.h"

#include <ranges>

namespace lumivarka {

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QStringView leadingName(QStringView expression, ComputeLanguage language)
{
    // The empty check also protects front() below, which needs at least one character.
    if (language == ComputeLanguage::latex || expression.isEmpty())
        return expression;
    const bool python = language == ComputeLanguage::python;
    const auto starts = [&](QChar c) { return isAsciiLetter(c) || (python ? c == u'_' : c == u'.'); };
    const auto continues
        = [&](QChar c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || (!python && c == u'.'); };
    if (!starts(expression.front()))
        return expression;
    // A dot ends a Python name but continues an R one: `df.x + 1` gives `df` in Python and `df.x`
    // in R.
    qsizetype end = 1;
    while (end < expression.size() && continues(expression[end]))
        ++end;
    return expression.first(end);
}

} // namespace

std::optional<ExportValidator::CodeCell> sourceCell(
    QStringView expression, ComputeLanguage language, const QList<ExportValidator::CodeCell>& cells)
{
    const QStringView name = leadingName(expression, language);
    for (const ExportValidator::CodeCell& cell : cells | std::views::reverse) {
        if (cell.language == language && assignedVariableNames(cell.source).contains(name))
            return cell;
    }
    return std::nullopt;
}

} // namespace lumivarka
