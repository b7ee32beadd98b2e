/*
 * Builds the parts of an article page that do not depend on its theme. The manuscript is read into
 * a body and abstracts, one list of cited keys is taken from both, and that list drives the
 * citation links in each text as well as the reference section. Citations are formatted while the
 * body is still Markdown; only then is it parsed and rendered, and the figure and table lists come
 * from the same renderer.
 */
#include "export/html/HTMLArticleBody.h"

#include "export/html/ContributorLayoutHTML.h"
#include "export/html/HTMLExporter.h"
#include "export/html/HTMLPageHead.h"
#include "export/html/HTMLReferences.h"
#include "export/html/HTMLStandardPage.h"
#include "export/pipeline/DocumentExporter.h"
#include "manuscript/ProtectedSpans.h"
#include "markdown/QtText.h"
#include "model/LanguageLabels.h"
#include "platform/Unicode.h"
#include "references/InTextCitations.h"

namespace lumivarka::HTMLExporter {

using namespace Qt::StringLiterals;

// The link works through entry.id, which has to match the id of the element in the rendered body.
// With kind name Figure and number 3 the item reads Figure 3, held together by a non-breaking
// space; a caption of nothing but whitespace adds no caption span.
QString floatListItem(const HTMLRenderer::ListedElement& entry, const QString& kindName)
{
    QString item = u"<li><a class=\"xref\" href=\"#"_s + escapeHTML(entry.id) + u"\"><span class=\"fl-num\">"_s
        + escapeHTML(kindName) + u"&nbsp;"_s + QString::number(entry.number) + u"</span>"_s;
    if (const QString caption = unicode::trimmingWhitespaceAndNewlines(entry.caption); !caption.isEmpty())
        item += u" <span class=\"fl-cap\">"_s + escapeHTML(caption) + u"</span>"_s;
    return item + u"</a></li>"_s;
}

QString floatList(const QString& title, const QString& kindName, const QList<HTMLRenderer::ListedElement>& entries)
{
    if (entries.isEmpty())
        return {};
    QString items;
    for (const HTMLRenderer::ListedElement& entry : entries)
        items += floatListItem(entry, kindName);
    const QString escapedTitle = escapeHTML(title);
    return u"      <nav class=\"float-list\" aria-label=\""_s + escapedTitle + u"\"><p class=\"block-title\">"_s
        + escapedTitle + u"</p><ul>"_s + items + u"</ul></nav>\n"_s;
}

HTMLArticleBody articleBody(const QString& manuscript, const PaperSettings& settings,
    const QMap<QString, QByteArray>& media, const QMap<QString, QByteArray>& supplementFiles,
    const QMap<QString, QString>& interactiveFigures)
{
    const DocumentExporter::Reading reading
        = DocumentExporter::read(manuscript, settings, settings.htmlExcludedAbstractLanguages, true, false);
    QList<AbstractSection> kept;
    for (const AbstractSection& abstract : reading.abstracts) {
        // An abstract without text is dropped here, so it reaches neither the head metadata nor
        // the list of cited keys.
        if (!abstract.text.isEmpty())
            kept << abstract;
    }
    // Body first: here the numeric styles number the body's citations before
    // the abstracts'.
    QStringList texts{reading.body};
    for (const AbstractSection& abstract : kept)
        texts << abstract.text;
    const QStringList keys = CitationFormatter::uniqueCitedKeys(texts.join(u'\n'));
    const CitationFormatter::RunRenderer citations = citationRenderer(settings);

    HTMLArticleBody result;
    // The metadata takes the abstracts before their citations are turned into links.
    result.headMeta = abstractMeta(kept);
    for (const AbstractSection& abstract : kept) {
        result.abstracts << AbstractSection{
            abstract.language, CitationFormatter::formatCitations(abstract.text, keys, settings.references, citations)};
    }

    const DocumentLabels labels = documentLabels(settings);
    HTMLRenderer renderer(media, interactiveFigures, settings.supplements, labels);
    const QString bodyMarkdown = CitationFormatter::formatCitations(reading.body, keys, settings.references, citations);
    markdown::ParseOptions options;
    options.sourcePositions = false;
    // If parsing yields no document the body stays empty, and the rest of the article is still
    // built.
    if (const auto document = internal::parseProtected(bodyMarkdown, options))
        result.body = renderer.render(*document);

    if (settings.includeFigureTableLists) {
        // This has to follow render, since the renderer learns of the figures and tables from the
        // document passed there.
        const ExportLabels& words = exportLabels(settings.language);
        result.frontContent = floatList(words.figures, labels.kindName(ReferenceKind::figure), renderer.listOfFigures())
            + floatList(words.tables, labels.kindName(ReferenceKind::table), renderer.listOfTables());
    }

    // A study protocol shows its contributors in the title block, so they are left out here to
    // avoid showing them twice.
    if (!ContributorLayout::isStudyProtocol(ContributorLayout::articleTypeValue(settings.titlePage)))
        result.backMatter
            += ContributorLayout::sectionsHTML(ContributorLayout::groups(settings.titlePage, labels, true));
    result.backMatter += referencesSection(keys, settings);
    result.backMatter += supplementsSection(settings, supplementFiles);
    return result;
}

} // namespace lumivarka::HTMLExporter
