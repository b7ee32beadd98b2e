/*
 * Builds the title block of an article page from the title page's fixed and custom fields.
 * titleBlock() first looks up the custom fields that have a place of their own, matching their
 * labels against word lists, and then writes the pieces from top to bottom. The set `used` links
 * the two halves: each lookup adds the key of the field it took, and metaRow() receives the set to
 * know what is shown elsewhere. Every lookup therefore has to run before metaRow() is called.
 */
#include "export/html/HTMLTitleBlock.h"

#include "export/html/ContributorLayoutHTML.h"
#include "export/html/HTMLByline.h"
#include "export/html/HTMLExporter.h"
#include "export/html/HTMLPageHead.h"
#include "export/html/HTMLRenderer.h"
#include "export/pipeline/PreprintStamp.h"
#include "manuscript/ProtectedSpans.h"
#include "markdown/QtText.h"
#include "model/LanguageLabels.h"
#include "model/MetadataDates.h"
#include "model/MetadataKind.h"
#include "platform/Unicode.h"

#include <QLocale>
#include <QSet>

#include <optional>

namespace lumivarka::HTMLExporter {

namespace {

// Entries in these sets are compared with the result of fieldKey(), so they must be lower case and
// have no outer spaces. The languages are mixed on purpose of matching: a German paper may label a
// field "Keywords". A word belongs in one set only, since a field matching two sets would be shown
// twice.
const QSet<QString> kickerLabels
    = {u"artikeltyp"_qs, u"article type"_qs, u"type"_qs, u"kicker"_qs, u"rubrik"_qs, u"section"_qs,
        u"type d'article"_qs, u"rubrique"_qs, u"tipo de artículo"_qs, u"tipo"_qs, u"sección"_qs, u"rúbrica"_qs};
const QSet<QString> subtitleLabels = {u"subtitle"_qs, u"untertitel"_qs, u"lead"_qs, u"sous-titre"_qs, u"subtítulo"_qs};
const QSet<QString> abstractLabels = {u"abstract"_qs, u"zusammenfassung"_qs, u"summary"_qs, u"abriss"_qs, u"résumé"_qs,
    u"resume"_qs, u"abrégé"_qs, u"resumen"_qs};
const QSet<QString> keywordLabels
    = {u"keywords"_qs, u"schlüsselwörter"_qs, u"keyword"_qs, u"schlagwörter"_qs, u"stichwörter"_qs, u"mots-clés"_qs,
        u"mots clés"_qs, u"mot-clé"_qs, u"palabras clave"_qs, u"palabras-clave"_qs, u"palabra clave"_qs};
const QSet<QString> dateLabels
    = {u"date"_qs, u"datum"_qs, u"veröffentlicht"_qs, u"published"_qs, u"publication date"_qs, u"publié"_qs,
        u"date de publication"_qs, u"fecha"_qs, u"publicado"_qs, u"fecha de publicación"_qs};

// Makes labels comparable: outer spaces and tabs go and the rest becomes lower case, so "
// Keywords\t" gives "keywords". Other characters stay, so "Keywords:" matches nothing in the sets.
QString fieldKey(const QString& label)
{
    qsizetype begin = 0;
    qsizetype end = label.size();
    while (begin < end && (label[begin] == u' ' || label[begin] == u'\t'))
        ++begin;
    while (end > begin && (label[end - 1] == u' ' || label[end - 1] == u'\t'))
        --end;
    return label.mid(begin, end - begin).toLower();
}

// Collects the logo labels of every document language plus some further spellings. titleBlock()
// starts `used` with them because logoImages() draws the logos, so their fields need no lookup
// here.
QSet<QString> logoLabels()
{
    QSet<QString> labels
        = {u"institution logo"_qs, u"journal logo"_qs, u"logotype"_qs, u"dark logo"_qs, u"logo dark"_qs};
    for (const DocumentLanguage language : allCases<DocumentLanguage>()) {
        labels << label(MetadataKind::logo, language).toLower() << label(MetadataKind::logoDark, language).toLower();
    }
    return labels;
}

// The display value of the first field with one of `labels` that shows
// something; its key joins `used`.
std::optional<QString> scan(
    const TitlePage& titlePage, const QSet<QString>& labels, const QLocale& locale, QSet<QString>& used)
{
    // The order of the paper's fields decides, not that of the label set. A field whose display
    // value is empty is passed over without being marked: with an empty "Kicker" followed by
    // "Rubrik" holding "Essay", the result is "Essay" and only "rubrik" joins `used`.
    for (const MetadataField& field : titlePage.customFields) {
        const QString key = fieldKey(field.label);
        if (!labels.contains(key))
            continue;
        const QString value = metadataDisplayValue(field.label, field.value, locale);
        if (value.isEmpty())
            continue;
        used << key;
        return value;
    }
    return std::nullopt;
}

} // namespace

QString titleBlock(const PaperSettings& settings, const QList<AbstractSection>& abstracts,
    const QMap<QString, QByteArray>& media, Date now)
{
    const TitlePage& titlePage = settings.titlePage;
    const QLocale locale(rawValue(settings.language));
    const DocumentLabels labels = documentLabels(settings);
    QSet<QString> used = logoLabels();

    const std::optional<QString> kicker = scan(titlePage, kickerLabels, locale, used);
    const std::optional<QString> subtitle = scan(titlePage, subtitleLabels, locale, used);
    QList<AbstractSection> shownAbstracts = abstracts;
    // The lookup runs even when abstracts were passed in, because it also marks the field as used.
    // Testing abstracts.isEmpty() first would skip that and leave the field unmarked for the
    // metadata row.
    if (const auto field = scan(titlePage, abstractLabels, locale, used); field && abstracts.isEmpty())
        shownAbstracts = {AbstractSection{settings.language, *field}};
    const std::optional<QString> keywords = scan(titlePage, keywordLabels, locale, used);
    const std::optional<QString> published = scan(titlePage, dateLabels, locale, used);

    const bool studyProtocol = ContributorLayout::isStudyProtocol(ContributorLayout::articleTypeValue(titlePage));
    // Sponsor fields are marked only for a study protocol that has sponsor lines. In other papers
    // they stay unmarked when metaRow() is called. The keys go through fieldKey() to have the same
    // form as those scan() adds.
    if (studyProtocol && ContributorLayout::sponsorLines(titlePage)) {
        for (const MetadataField& field : titlePage.customFields) {
            if (metadataKindFromLabel(field.label) == MetadataKind::sponsor)
                used << fieldKey(field.label);
        }
    }

    QString out = u"    <div class=\"titleblock\">\n"_qs;
    out += logoImages(settings, media, u"      "_qs);
    out += preprintNotice(settings);
    if (kicker)
        out += QStringLiteral("      <p class=\"kicker\">") + escapeHTML(*kicker) + QStringLiteral("</p>\n");
    // An empty title writes no heading at all, unlike pageTitle(), which falls back to "Untitled"
    // for the title element.
    if (const QString title = unicode::trimmingWhitespaceAndNewlines(titlePage.title); !title.isEmpty())
        out += QStringLiteral("      <h1 class=\"title\">") + escapeHTML(title) + QStringLiteral("</h1>\n");
    if (subtitle)
        out += QStringLiteral("      <p class=\"subtitle\">") + escapeHTML(*subtitle) + QStringLiteral("</p>\n");
    out += authorsBlock(titlePage);
    out += authorNotes(titlePage, labels);
    if (studyProtocol)
        out += ContributorLayout::titleBlockHTML(ContributorLayout::groups(titlePage, labels, false));
    // Called after all lookups, when `used` is complete. The publication date is handed over
    // separately because scan() has already marked its field as used.
    out += metaRow(titlePage, published, labels, used, locale, preprintStampText(settings, now));
    for (const AbstractSection& abstract : shownAbstracts) {
        // Each abstract is a document of its own and gets a new renderer, since heading ids and
        // figure lists carry over within one. The renderer holds no media or supplements. If
        // parsing yields nothing, the block still appears with its heading and no text.
        QString html;
        if (const auto document = internal::parseProtected(abstract.text, {.sourcePositions = false})) {
            HTMLRenderer renderer({}, {}, {}, labels);
            html = renderer.render(*document);
        }
        // The heading is in the abstract's own language, matching the lang attribute, while the
        // keywords heading below follows the paper's language.
        out += QStringLiteral("      <div class=\"abstract\" lang=\"") + rawValue(abstract.language)
            + QStringLiteral("\"><div class=\"block-title\">") + exportLabels(abstract.language).abstract
            + QStringLiteral("</div>") + html + QStringLiteral("</div>\n");
    }
    if (keywords) {
        QString spans;
        for (const QString& keyword : keywordList(*keywords))
            spans += QStringLiteral("<span class=\"kw\">") + escapeHTML(keyword) + QStringLiteral("</span>");
        // A keywords field can be filled and still yield no entries from keywordList(); the
        // heading is then left out too.
        if (!spans.isEmpty()) {
            out += QStringLiteral("      <div class=\"keywords\"><div class=\"block-title\">")
                + exportLabels(settings.language).keywords + QStringLiteral("</div><div class=\"kw-list\">") + spans
                + QStringLiteral("</div></div>\n");
        }
    }
    return out + QStringLiteral("    </div>\n");
}

} // namespace lumivarka::HTMLExporter
