/*
 * Produces the abstract metadata, logo images and preprint notice as ready lines of HTML. Logos go
 * from a settings value to a name in the media map, then to bytes embedded in the page, so the
 * result needs no separate image files. Whatever is absent or cannot be drawn yields an empty
 * string or no value rather than an error, and callers can simply concatenate the results.
 */
#include "export/html/HTMLPageHead.h"

#include "brands/LogoAssets.h"
#include "export/html/HTMLExporter.h"
#include "model/LanguageLabels.h"
#include "model/MetadataKind.h"
#include "platform/Unicode.h"

namespace lumivarka::HTMLExporter {

// Line breaks are flattened because the result goes into a quoted attribute; escaping comes last,
// over the joined text.
QString flatText(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        if (const QString trimmed = unicode::trimmingWhitespaceAndNewlines(line); !trimmed.isEmpty())
            lines << trimmed;
    }
    return escapeHTML(lines.join(u' '));
}

QString abstractMeta(const QList<AbstractSection>& abstracts)
{
    if (abstracts.isEmpty())
        return {};
    QString out = QStringLiteral("<meta name=\"description\" content=\"") + flatText(abstracts.first().text)
        + QStringLiteral("\">\n");
    for (const AbstractSection& abstract : abstracts) {
        out += QStringLiteral("<meta name=\"dcterms.abstract\" lang=\"") + rawValue(abstract.language)
            + QStringLiteral("\" content=\"") + flatText(abstract.text) + QStringLiteral("\">\n");
    }
    return out;
}

// Only the part after the last slash is looked up, so "logos/a.png" finds the media entry "a.png".
std::optional<QString> logoDataURL(const std::optional<QString>& value, const QMap<QString, QByteArray>& media)
{
    if (!value)
        return std::nullopt;
    const QString name = value->section(u'/', -1);
    const auto bytes = media.constFind(name);
    if (bytes == media.constEnd())
        return std::nullopt;
    // The leading bytes decide, not the extension, so a PDF stored under an image name is still
    // converted and labelled as PNG.
    if (bytes->startsWith("%PDF")) {
        const std::optional<QByteArray> png = pdfLogoPNG(*bytes);
        if (!png)
            return std::nullopt;
        return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png->toBase64());
    }
    if (!drawableImage(*bytes))
        return std::nullopt;
    return QStringLiteral("data:") + logoContentType(*value) + QStringLiteral(";base64,")
        + QString::fromLatin1(bytes->toBase64());
}

// With two usable logos, each gets its own class so that styles can tell them apart. If only one
// can be embedded, it is written with the plain class, even when it is the dark one, so it is not
// tied to a colour scheme.
QString logoImages(const PaperSettings& settings, const QMap<QString, QByteArray>& media, const QString& indent)
{
    const std::optional<QString> light = logoDataURL(settings.titlePage.value(MetadataKind::logo), media);
    const std::optional<QString> dark = logoDataURL(settings.titlePage.distinctDarkLogo(), media);
    if (light && dark) {
        return indent + QStringLiteral("<img class=\"logo logo-light\" src=\"") + escapeHTML(*light)
            + QStringLiteral("\" alt=\"\">\n") + indent + QStringLiteral("<img class=\"logo logo-dark\" src=\"")
            + escapeHTML(*dark) + QStringLiteral("\" alt=\"\">\n");
    }
    if (const std::optional<QString> one = light ? light : dark)
        return indent + QStringLiteral("<img class=\"logo\" src=\"") + escapeHTML(*one)
            + QStringLiteral("\" alt=\"\">\n");
    return {};
}

QString preprintNotice(const PaperSettings& settings)
{
    if (!settings.preprint.showsNotice)
        return {};
    return QStringLiteral("      <p class=\"preprint-notice\">")
        + escapeHTML(exportLabels(settings.language).preprintNotice) + QStringLiteral("</p>\n");
}

} // namespace lumivarka::HTMLExporter
