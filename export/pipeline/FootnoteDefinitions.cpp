/*
 * Walks the text line by line and puts a backslash before the bracket of a footnote definition, so
 * "> [^1]: Ibid." becomes "> \[^1]: Ibid."; the number of lines stays the same.
 */
#include "export/pipeline/FootnoteDefinitions.h"

#include "manuscript/internal/ManuscriptLines.h"
#include "platform/Unicode.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka::DocumentExporter {

QString footnoteDefinitionsAsText(QStringView text)
{
    if (!text.contains(u"[^"_s))
        return text.toString();
    static const QRegularExpression definition(u"^((?:[ ]{0,3}>[ ]?)*[ ]{0,3})(\\[\\^[^\\[\\]]+\\]:)"_s);
    QStringList lines;
    internal::FenceTracker fences;
    for (const QStringView line : text.split(u'\n')) {
        // The tracker carries its state from line to line, so it must see every line in order,
        // before the pattern is tried; a skipped fence would misjudge the lines after it.
        if (fences.isFenceOrInside(unicode::trimmedSpacesAndTabs(line))) {
            lines.append(line.toString());
            continue;
        }
        const QRegularExpressionMatch match = definition.match(line);
        if (!match.hasMatch()) {
            lines.append(line.toString());
            continue;
        }
        lines.append(match.captured(1) + u'\\' + line.sliced(match.capturedStart(2)).toString());
    }
    return lines.join(u'\n');
}

} // namespace lumivarka::DocumentExporter
