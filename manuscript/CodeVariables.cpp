/*
 * Scans cell code for assigned names, and separately turns lists of data sources into one hash per
 * language. For the names, bracketDepthChange() measures each line while assignedVariableNames()
 * carries the running depth from line to line.
 */
#include "manuscript/CodeVariables.h"

#include "model/SourceHash.h"

#include <QByteArray>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

QStringList assignedVariableNames(QStringView code, ComputeLanguage language)
{
    // The lookahead keeps a comparison such as "x == 1" from counting as an assignment to x.
    static const QRegularExpression python(u"^([A-Za-z_][A-Za-z0-9_]*)\\s*=(?!=)"_s);
    static const QRegularExpression r(u"^([A-Za-z._][A-Za-z0-9._]*)\\s*(?:<-|=(?!=))"_s);
    if (language == ComputeLanguage::latex)
        return {};
    const QRegularExpression& assignment = language == ComputeLanguage::r ? r : python;
    QStringList names;
    int depth = 0;
    for (const QStringView line : code.tokenize(u'\n')) {
        const int change = bracketDepthChange(line);
        // The depth tested is the one before this line: "df = f(" gives df, and a following "key =
        // 2)" is skipped as an argument.
        if (depth == 0 && !line.isEmpty() && line.front() != u' ' && line.front() != u'\t') {
            const QRegularExpressionMatch match = assignment.match(line);
            if (match.hasMatch() && !names.contains(match.capturedView(1)))
                names.append(match.captured(1));
        }
        // Without the floor at 0, a stray closing bracket would leave the depth at -1, and the
        // lines after it would fail the test above.
        depth = std::max(depth + change, 0);
    }
    return names;
}

int bracketDepthChange(QStringView line)
{
    int change = 0;
    QChar quote;
    bool escaped = false;
    for (const QChar c : line) {
        // A null quote means outside a string. For print("(") the inner bracket is skipped, so the
        // line counts +1 - 1 = 0.
        if (!quote.isNull()) {
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'')
            quote = c;
        else if (c == u'#')
            break;
        else if (c == u'(' || c == u'[' || c == u'{')
            ++change;
        else if (c == u')' || c == u']' || c == u'}')
            --change;
    }
    return change;
}

QMap<ComputeLanguage, QList<DataSourceRef>> dataSourcesByLanguage(const QList<DataSourceRef>& sources)
{
    QMap<ComputeLanguage, QList<DataSourceRef>> byLanguage;
    for (const DataSourceRef& source : sources)
        byLanguage[enumFromRawValue<ComputeLanguage>(source.languageRaw).value_or(ComputeLanguage::python)].append(
            source);
    return byLanguage;
}

QMap<ComputeLanguage, QString> dataSourceListing(const QList<DataSourceRef>& sources)
{
    QList<DataSourceRef> hashed;
    for (const DataSourceRef& source : sources) {
        // Filtering before grouping lets the loop below dereference contentHash, and keeps a
        // language with no hashed source out of the result.
        if (source.contentHash)
            hashed.append(source);
    }
    QMap<ComputeLanguage, QString> listing;
    const QMap<ComputeLanguage, QList<DataSourceRef>> byLanguage = dataSourcesByLanguage(hashed);
    for (auto it = byLanguage.cbegin(); it != byLanguage.cend(); ++it) {
        struct Line {
            QString text;
            QByteArray key; // UTF-8 orders as Unicode scalar values do
        };
        QList<Line> lines;
        for (const DataSourceRef& source : it.value()) {
            QString text = source.name + u'=' + *source.contentHash;
            // Only the sort key is normalized; the hashed text keeps the name as written. The key
            // must be made before text is moved from.
            QByteArray key = text.normalized(QString::NormalizationForm_C).toUtf8();
            lines.append(Line{std::move(text), std::move(key)});
        }
        // Comparing the QStrings would order by UTF-16 units, placing surrogate pairs before
        // U+E000 to U+FFFF.
        std::ranges::stable_sort(lines, {}, &Line::key);
        QStringList texts;
        for (const Line& line : lines)
            texts.append(line.text);
        listing.insert(it.key(), normalizedSourceHash(texts.join(u'\n')));
    }
    return listing;
}

} // namespace lumivarka
