/*
 * Prepares manuscript text in two independent passes, one that filters lines and one that
 * substitutes spans. removeCodeCells() carries one piece of state from line to line, the fence of
 * the cell it is in, and resolveInlineValues() copies the text between matches unchanged while it
 * swaps in captured values.
 */
#include "export/pipeline/CodeCells.h"

#include "manuscript/CodeFence.h"
#include "model/ComputeCache.h"
#include "model/ValueDisplay.h"
#include "model/ValueRef.h"
#include "platform/Unicode.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka::DocumentExporter {

QString removeCodeCells(QStringView text)
{
    QStringList kept;
    std::optional<QString> openFence;
    for (const QStringView line : text.split(u'\n')) {
        if (openFence) {
            // The closing line is dropped along with the cell, since the loop continues either
            // way.
            if (unicode::trimmedSpacesAndTabs(line).startsWith(*openFence))
                openFence.reset();
            continue;
        }
        if (const auto opening = CodeFence::Opening::fromLine(line)) {
            openFence = opening->fence;
            continue;
        }
        kept.append(line.toString());
    }
    static const QRegularExpression blankRuns(u"\n{3,}"_s);
    // A cell between two blank lines leaves both of them behind, "a\n\n\nb", which this reduces to
    // "a\n\nb".
    return kept.join(u'\n').replace(blankRuns, u"\n\n"_s);
}

QString resolveInlineValues(
    QStringView text, const QMap<QString, QString>& values, const QMap<QString, QList<ComputeValueField>>& fields)
{
    static const QRegularExpression spans(u"`+\\s*\\{[A-Za-z0-9]+\\}[^`]+?`+"_s);
    QString result;
    result.reserve(text.size());
    // End of the last match handled; text from here on has not been copied yet.
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : spans.globalMatch(text)) {
        result += text.sliced(copied, match.capturedStart() - copied);
        copied = match.capturedEnd();
        QStringView inner = match.capturedView();
        while (inner.startsWith(u'`'))
            inner = inner.sliced(1);
        while (inner.endsWith(u'`'))
            inner.chop(1);
        const std::optional<ValueRef> ref = ValueRef::fromInlineCode(unicode::trimmedSpacesAndTabs(inner));
        const QString key = ref ? ComputeCache::valueKey(ref->language, ref->expression) : QString();
        // A span that does not parse is treated like a value that was not found, so both take the
        // branch that copies the span back. `ref` is therefore set wherever its display is used.
        const auto value = ref ? values.constFind(key) : values.cend();
        if (value == values.cend()) {
            result += match.capturedView();
            continue;
        }
        result += applyValueDisplay(ref->display, *value, fields.value(key));
    }
    result += text.sliced(copied);
    return result;
}

} // namespace lumivarka::DocumentExporter
