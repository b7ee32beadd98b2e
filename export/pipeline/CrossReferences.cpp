/*
 * Rewrites each "[#id]" of a Markdown text in one pass from left to right. The overload without a
 * number map parses the text for the numbers and hands over to the other, so both give the same
 * wording. Supplement ids are settled first and need no number; other ids are looked up in the
 * map.
 */
#include "export/pipeline/CrossReferences.h"

#include "export/pipeline/ExportDocument.h"
#include "manuscript/ElementID.h"
#include "model/LanguageLabels.h"
#include "model/SupplementExport.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka::DocumentExporter {

QString resolveCrossReferences(QStringView text, const PaperSettings& settings, bool linkSupplementFiles)
{
    if (!text.contains(u"[#"_s))
        return text.toString();
    return resolveCrossReferences(text, ExportDocument::read(text).numbers(), settings, linkSupplementFiles);
}

QString resolveCrossReferences(
    QStringView text, const QMap<QString, int>& numbers, const PaperSettings& settings, bool linkSupplementFiles)
{
    if (!text.contains(u"[#"_s))
        return text.toString();
    const DocumentLabels labels = documentLabels(settings);
    // The id runs to the first "]" and holds no whitespace, so "[#a b]" stays as written.
    static const QRegularExpression pattern(u"\\[#([^\\]\\s]+)\\]"_s);
    QString result;
    result.reserve(text.size());
    // End of the text already copied. In "see [#fig1]." the gap "see " is added, this moves to 11,
    // and the "." follows after the loop.
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text)) {
        result += text.sliced(copied, match.capturedStart() - copied);
        copied = match.capturedEnd();
        const QString id = match.captured(1);
        if (Supplement::isAnchor(id)) {
            result += SupplementExport::reference(id, settings, linkSupplementFiles);
            continue;
        }
        const std::optional<ReferenceKind> kind = referenceKindFromElementID(id);
        // Tables take the abbreviation here like the other kinds.
        const QString label = kind ? labels.kindName(*kind) : exportLabels(settings.language).reference;
        const auto number = numbers.constFind(id);
        result += label + QChar(0x00A0) + (number != numbers.cend() ? QString::number(*number) : u"?"_s);
    }
    result += text.sliced(copied);
    return result;
}

} // namespace lumivarka::DocumentExporter
