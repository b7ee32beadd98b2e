/*
 * Turns a reference to an element or supplement into one chip character. The theme overload works
 * out a ChipStyle and passes it on; the other overload joins a chip picture, drawn from the label,
 * with a format that holds the id and number as attributes. Callers with many chips of one id can
 * take the format alone and share it.
 */
#include "richtext/CrossReferenceChip.h"

#include "manuscript/ElementID.h"
#include "model/Supplement.h"
#include "richtext/InlineChip.h"
#include "richtext/TextAttributes.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace lumivarka {

QString crossReferenceLabel(const QString& id, std::optional<qint64> number, const DocumentLabels& labels)
{
    if (Supplement::isAnchor(id)) {
        std::optional<int> supplementNumber;
        // A number that does not fit an int counts as none: 3000000000 leaves supplementNumber
        // empty instead of becoming another value in the cast.
        if (number && *number >= std::numeric_limits<int>::min() && *number <= std::numeric_limits<int>::max())
            supplementNumber = static_cast<int>(*number);
        return labels.supplementLabel(supplementNumber, u" ");
    }
    const std::optional<ReferenceKind> kind = referenceKindFromElementID(id);
    QString label = kind ? labels.kindName(*kind) : u"Reference"_s;
    label += number ? u' ' + QString::number(*number) : u" ?"_s;
    return label;
}

StyledText makeCrossReferenceChip(
    const QString& id, std::optional<qint64> number, const PaperTheme& theme, std::optional<int> headingLevel)
{
    return makeCrossReferenceChip(id, number, theme.labels, chipStyle(theme, headingLevel));
}

StyledText makeCrossReferenceChip(
    const QString& id, std::optional<qint64> number, const DocumentLabels& labels, const ChipStyle& style)
{
    auto chip = makeInlineChip(crossReferenceLabel(id, number, labels), style.labelFont,
        number ? InlineChipTone::accent : InlineChipTone::alert, style.baseFont);
    return StyledText::attachmentCharacter(
        std::move(chip), crossReferenceChipFormat(id, number, style), style.paragraph);
}

QTextCharFormat crossReferenceChipFormat(const QString& id, std::optional<qint64> number, const ChipStyle& style)
{
    QTextCharFormat format = style.chipFormat;
    setAttribute(format, TextAttribute::paperReferenceID, id);
    // An unnumbered reference gets no number attribute here, rather than a made-up 0.
    if (number)
        setAttribute(format, TextAttribute::paperReferenceNumber, *number);
    return format;
}

} // namespace lumivarka
