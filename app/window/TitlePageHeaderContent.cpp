/*
 * Turns a title page's metadata into the pieces a header displays: a logo reference and its size,
 * property lines, and contributor lines. The functions keep no state and work only from their
 * arguments. propertyLines leaves the choice of fields to showsInHeaderProperties, while
 * contributorLines takes its grouping from ContributorLayout. namesWithinLines shortens a names
 * text to a given number of lines in a given font and width.
 */
#include "app/window/TitlePageHeaderContent.h"

#include "export/pipeline/ContributorLayout.h"
#include "model/MetadataDates.h"
#include "model/MetadataKind.h"
#include "platform/RawEnum.h"
#include "platform/Unicode.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace lumivarka::TitlePageHeaderContent {

namespace {

constexpr double maximumLogoWidth = 200;
constexpr double maximumLogoHeight = 36;

} // namespace

// The dark logo wins only in dark appearance. Otherwise the light one is used, and a dark logo
// still serves in light appearance when it is the only one.
std::optional<QString> logoReference(const TitlePage& titlePage, bool darkAppearance)
{
    const std::optional<QString> dark = titlePage.distinctDarkLogo();
    if (darkAppearance && dark)
        return dark;
    if (auto light = titlePage.value(MetadataKind::logo))
        return light;
    return dark;
}

QString logoFileName(const QString& reference)
{
    const qsizetype slash = reference.lastIndexOf(u'/');
    return slash < 0 ? reference : reference.mid(slash + 1);
}

QSize logoDisplaySize(QSizeF imageSize)
{
    const double w = imageSize.width();
    const double h = imageSize.height();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes, before the divisions below.
    if (!(w > 0) || !(h > 0))
        return {0, 0};
    // The factor 1.0 keeps small images from being enlarged. An 800 by 100 image gets min(1, 0.36,
    // 0.25) and becomes 200 by 25.
    const double scale = std::min({1.0, maximumLogoHeight / h, maximumLogoWidth / w});
    // std::round rounds halves away from zero.
    return {int(std::round(w * scale)), int(std::round(h * scale))};
}

bool showsInHeaderProperties(const MetadataField& field)
{
    const std::optional<MetadataKind> kind = metadataKindFromLabel(field.label);
    if (kind == MetadataKind::logo || kind == MetadataKind::logoDark || kind == MetadataKind::subtitle)
        return false;
    // A field with only a label or only a value still shows; it is dropped when both are blank.
    return !unicode::trimmedWhitespaceAndNewlines(field.label).isEmpty()
        || !unicode::trimmedWhitespaceAndNewlines(field.value).isEmpty();
}

QList<PropertyLine> propertyLines(const TitlePage& titlePage, DocumentLanguage language)
{
    const QLocale locale(rawValue(language));
    QList<PropertyLine> lines;
    for (const MetadataField& field : titlePage.customFields) {
        if (!showsInHeaderProperties(field))
            continue;
        const std::optional<MetadataKind> kind = metadataKindFromLabel(field.label);
        PropertyLine line;
        // A recognised label is replaced by its name in the paper's language; a custom one keeps
        // its own wording, trimmed.
        line.label = kind ? label(*kind, language) : unicode::trimmingWhitespaceAndNewlines(field.label);
        line.value = metadataDisplayValue(field.label, field.value, locale);
        lines.append(std::move(line));
    }
    return lines;
}

QList<ContributorLine> contributorLines(const TitlePage& titlePage, const DocumentLabels& labels)
{
    // Any article type other than a study protocol gets no contributor lines.
    if (!ContributorLayout::isStudyProtocol(ContributorLayout::articleTypeValue(titlePage)))
        return {};
    QList<ContributorLine> lines;
    for (const ContributorLayout::Group& group : ContributorLayout::groups(titlePage, labels, false)) {
        QStringList names;
        for (const ContributorLayout::Site& site : group.sites) {
            for (const ContributorLayout::Person& person : site.people)
                names.append(person.name);
            // A site without people is represented by its first address line.
            if (site.people.isEmpty() && !site.addressLines.isEmpty())
                names.append(site.addressLines.first());
        }
        lines.append({group.title.toUpper(), names.join(u" \u00B7 ")});
    }
    return lines;
}

QString namesWithinLines(const QString& names, const QFont& font, int width, int maxLines)
{
    if (width <= 0 || maxLines <= 0)
        return names;
    QTextLayout layout(names, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(line);
        // One line beyond the limit is enough to prove an overflow, so a long text is not laid out
        // to its end.
        if (lines.size() > maxLines)
            break;
    }
    layout.endLayout();
    if (lines.size() <= maxLines)
        return names;
    const QTextLine& last = lines.at(maxLines - 1);
    // The last line's text runs on to the end, so it is wider than the line:
    // elided to what fits.
    const QString rest = names.mid(last.textStart());
    const QString cut = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
    // With maxLines 2, the text of the first line is kept as it is and everything from the start
    // of the second is elided to one width.
    return names.left(last.textStart()) + cut;
}

} // namespace lumivarka::TitlePageHeaderContent
