/*
 * Builds both ends of a citation link in the article page: the links in the text and the
 * references list they point to. A run of citations goes through citationRun(), which labels an
 * item by number or by author and year and links it to the anchor of its key. referencesSection()
 * fetches the entries of the cited keys, and referenceItem() turns an entry's Markdown into HTML
 * before it links bare addresses, because autolink() expects text that is already escaped.
 */
#include "export/html/HTMLReferences.h"

#include "export/html/HTMLExporter.h"
#include "export/html/HTMLRenderer.h"
#include "manuscript/ProtectedSpans.h"
#include "markdown/QtText.h"
#include "model/LanguageLabels.h"

#include <QRegularExpression>

namespace lumivarka::HTMLExporter {

namespace {

const QString doiResolver = QStringLiteral("https://doi.org/");

QString citationLabel(const CitationFormatter::RunItem& item, CitationStyle style)
{
    if (CitationFormatter::isNumeric(style))
        return QString::number(item.number);
    QString label = CitationFormatter::authorLabel(item.reference);
    // The suffix goes with the year: 2020 with suffix "a" adds ", 2020a", while a year of 0 adds
    // neither.
    if (item.reference.year > 0)
        label += QStringLiteral(", ") + QString::number(item.reference.year) + item.yearSuffix;
    return escapeHTML(label);
}

QString citeLink(const QString& key, const QString& content)
{
    // Only the key is escaped here. The content must be HTML already, as citationLabel() returns
    // it.
    return QStringLiteral("<a class=\"cite\" href=\"#ref-") + escapeHTML(key) + QStringLiteral("\">") + content
        + QStringLiteral("</a>");
}

} // namespace

QString citationRun(const QList<CitationFormatter::RunItem>& items, const PaperSettings& settings)
{
    const CitationStyle style = settings.citationStyle;
    if (items.size() == 1)
        return citeLink(items[0].key, CitationFormatter::enclose({citationLabel(items[0], style)}, style));
    QStringList links;
    for (const CitationFormatter::RunItem& item : items)
        links << citeLink(item.key, citationLabel(item, style));
    return QStringLiteral("<span class=\"cite-group\">") + CitationFormatter::enclose(links, style)
        + QStringLiteral("</span>");
}

CitationFormatter::RunRenderer citationRenderer(const PaperSettings& settings)
{
    // The settings are captured by value, so the renderer stays valid after the caller's object is
    // gone.
    return [settings](const QList<CitationFormatter::RunItem>& items) { return citationRun(items, settings); };
}

QString inlineMarkdownHTML(const QString& markdown)
{
    markdown::ParseOptions options;
    options.sourcePositions = false;
    const auto document = internal::parseProtected(markdown, options);
    if (!document)
        return escapeHTML(markdown);
    HTMLRenderer renderer({}, {}, {}, DocumentLabels::standard());
    // Trimmed because the renderer ends a paragraph with a line break, which would hide the
    // closing tag from the test below.
    const QString html = renderer.render(*document).trimmed();
    // The opening tag has 3 characters and the closing one 4, hence 7: of 10 characters around
    // "Abc", the 3 from index 3 remain.
    if (html.startsWith(QStringLiteral("<p>")) && html.endsWith(QStringLiteral("</p>")))
        return html.mid(3, html.size() - 7);
    return html;
}

QString autolink(const QString& segment)
{
    // The last character class refuses closing punctuation: in "doi:10.1/x)." group 1 is "10.1/x"
    // and ")." stays text. Only the DOI branch sets group 1, which is how the loop tells the two
    // kinds apart.
    static const QRegularExpression pattern(
        QStringLiteral(R"(https?://[^\s<]*[^\s<.,;:)\]]|(?<!//)\bdoi:(10\.[^\s<]*[^\s<.,;:)\]]))"));
    QString out;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(segment)) {
        out += QStringView(segment).mid(last, match.capturedStart() - last);
        // The segment is HTML already: its text is escaped, so the match can
        // go into the attribute as it stands.
        if (match.capturedStart(1) >= 0) {
            out += QStringLiteral("<a href=\"") + doiResolver + match.captured(1)
                + QStringLiteral("\" target=\"_blank\" rel=\"noopener\">doi:") + match.captured(1)
                + QStringLiteral("</a>");
        } else {
            out += QStringLiteral("<a href=\"") + match.captured(0)
                + QStringLiteral("\" target=\"_blank\" rel=\"noopener\">") + match.captured(0) + QStringLiteral("</a>");
        }
        last = match.capturedEnd();
    }
    out += QStringView(segment).mid(last);
    return out;
}

QString autolinkOutsideTags(const QString& html)
{
    // Splitting at tags would hand the text of an existing link to autolink(), which could put a
    // link inside a link.
    if (html.contains(QStringLiteral("<a ")))
        return html;
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString out;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& match : tag.globalMatch(html)) {
        out += autolink(html.mid(last, match.capturedStart() - last)) + match.captured(0);
        last = match.capturedEnd();
    }
    return out + autolink(html.mid(last));
}

QString referenceItem(const DocumentExporter::BibliographyEntry& entry)
{
    static const QRegularExpression listNumber(QStringLiteral(R"(^\d+\.\s+)"));
    QString text = entry.text;
    // The ordered list numbers its items itself. A leading "12. " would also be read as a Markdown
    // list by inlineMarkdownHTML().
    text.remove(listNumber);
    return QStringLiteral("<li id=\"ref-") + escapeHTML(entry.key) + QStringLiteral("\">")
        + autolinkOutsideTags(inlineMarkdownHTML(text)) + QStringLiteral("</li>");
}

QString referencesSection(const QStringList& keys, const PaperSettings& settings)
{
    const QList<DocumentExporter::BibliographyEntry> entries = DocumentExporter::bibliographyEntries(keys, settings);
    if (entries.isEmpty())
        return {};
    QStringList items;
    for (const DocumentExporter::BibliographyEntry& entry : entries)
        items << referenceItem(entry);
    return QStringLiteral("\n      <h1 class=\"unnumbered\">") + exportLabels(settings.language).references
        + QStringLiteral("</h1>\n      <ol class=\"references\">\n") + items.join(u'\n')
        + QStringLiteral("\n      </ol>\n");
}

} // namespace lumivarka::HTMLExporter
