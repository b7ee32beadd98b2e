/*
 * Parses a fence line in one pass from left to right: leading spaces, the run of backticks, then
 * the trimmed rest as the info string. The info string is read twice, once for the language and
 * once by a regular expression for the file setting.
 */
#include "manuscript/CodeFence.h"

#include "platform/Unicode.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka::CodeFence {

namespace {

// A quoted name with backslash escapes undone: a backslash gives the
// character after it; one at the very end stays.
QString unescaped(QStringView quoted)
{
    QString name;
    name.reserve(quoted.size());
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        // Stepping over the backslash makes the next character literal, even another backslash.
        if (quoted[i] == u'\\' && i + 1 < quoted.size())
            ++i;
        name += quoted[i];
    }
    return name;
}

} // namespace

std::optional<Opening> Opening::fromLine(QStringView line)
{
    qsizetype position = 0;
    while (position < line.size() && line[position] == u' ')
        ++position;
    const qsizetype fenceStart = position;
    while (position < line.size() && line[position] == u'`')
        ++position;
    if (position - fenceStart < 3)
        return std::nullopt;

    const QStringView info = unicode::trimmedSpacesAndTabs(line.sliced(position));
    const std::optional<ComputeLanguage> language = computeLanguageFromFenceInfo(info);
    // An empty optional differs from both values, so this also refuses an unknown language, and
    // *language below always holds one.
    if (language != ComputeLanguage::python && language != ComputeLanguage::r)
        return std::nullopt;

    Opening opening{line.sliced(fenceStart, position - fenceStart).toString(), *language, std::nullopt};
    static const QRegularExpression fileSetting(
        u"(?:^|\\s)file=(?:\"((?:[^\"\\\\]|\\\\.)*)\"|(\\S+))"_s, QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = fileSetting.match(info);
    if (match.hasMatch()) {
        // Group 1 counts as captured even when empty, so file="" gives an empty name, not an
        // absent one.
        if (match.hasCaptured(1))
            opening.linkedFileName = unescaped(match.capturedView(1));
        else
            opening.linkedFileName = match.captured(2);
    }
    return opening;
}

} // namespace lumivarka::CodeFence
