/*
 * Turns a TitlePage into finished HTML strings for the byline, the author notes and the metadata
 * row, and splits keyword text into a plain list. authorsBlock and authorNotes both walk the
 * authors kept by namedAuthors, so they list the same people in the same order. The affiliation
 * list starts empty in authorsBlock and grows while affiliationNumber reads it, so the markers
 * must be made before the list is printed. Labels and values travel as plain text and are escaped
 * where they enter the markup. An empty string stands for a block with nothing to show.
 */
#include "export/html/HTMLByline.h"

#include "export/html/HTMLExporter.h"
#include "export/pipeline/ContributorLayout.h"
#include "model/LanguageLabels.h"
#include "model/MetadataDates.h"
#include "model/MetadataKind.h"
#include "platform/Unicode.h"

#include <QRegularExpression>

namespace lumivarka::HTMLExporter {

namespace {

// Inline markup, appended without escaping. The icon is hidden from assistive technology, so the
// title on the surrounding link has to name it.
const QString orcidIcon = QStringLiteral(
    "<svg viewBox=\"0 0 256 256\" aria-hidden=\"true\"><circle cx=\"128\" cy=\"128\" r=\"128\" fill=\"#A6CE39\"/>"
    "<path fill=\"#fff\" d=\"M86 96h20v96H86zM96 58a12 12 0 1 1 0 24a12 12 0 1 1 0-24zM124 96h38c32 0 54 21 54 48"
    "s-22 48-54 48h-38zM144 114v60h16c20 0 34-12 34-30s-14-30-34-30z\"/></svg>");

// Entries whose name is only spaces or tabs are dropped here, so they get neither a byline span
// nor a note, and their affiliations take no number.
QList<AuthorEntry> namedAuthors(const TitlePage& titlePage)
{
    QList<AuthorEntry> authors;
    for (const AuthorEntry& entry : ContributorLayout::authorsOnly(titlePage.structuredAuthors)) {
        if (!unicode::trimmingSpacesAndTabs(entry.name).isEmpty())
            authors << entry;
    }
    return authors;
}

// A label that maps to a known kind is shown in the document's language; any other label stays as
// the user typed it. The result is still unescaped text.
QString shownLabel(const QString& trimmedLabel, DocumentLanguage language)
{
    const std::optional<MetadataKind> kind = metadataKindFromLabel(trimmedLabel);
    return kind ? label(*kind, language) : trimmedLabel;
}

// Both arguments are escaped here, so callers pass raw text. The address is used as given, which
// means the caller must already have put a scheme in front.
QString externalLink(const QString& address, const QString& text)
{
    return QStringLiteral("<a href=\"") + escapeHTML(address) + QStringLiteral("\" target=\"_blank\" rel=\"noopener\">")
        + escapeHTML(text) + QStringLiteral("</a>");
}

} // namespace

// With the list holding A and B, " B " returns 2 and leaves the list alone, while C is appended
// and returns 3. The comparison is exact after trimming, so a difference in case makes a separate
// entry. Numbers stay valid only as long as the caller never removes or reorders items.
std::optional<int> affiliationNumber(const QString& affiliation, QStringList& affiliations)
{
    const QString text = unicode::trimmingWhitespaceAndNewlines(affiliation);
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype index = affiliations.indexOf(text);
    if (index >= 0)
        return int(index + 1);
    affiliations << text;
    return int(affiliations.size());
}

QString authorsBlock(const TitlePage& titlePage)
{
    const QList<AuthorEntry> authors = namedAuthors(titlePage);
    // The plain text fields are read only in this branch; one named structured author is enough to
    // make the block ignore them both. Each field is tested separately, so an affiliation can
    // appear without an author line.
    if (authors.isEmpty()) {
        QString out;
        if (const QString plain = unicode::trimmingWhitespaceAndNewlines(titlePage.authors); !plain.isEmpty())
            out += QStringLiteral("      <div class=\"authors\"><span class=\"author\">") + escapeHTML(plain)
                + QStringLiteral("</span></div>\n");
        if (const QString plain = unicode::trimmingWhitespaceAndNewlines(titlePage.affiliation); !plain.isEmpty())
            out += QStringLiteral("      <div class=\"affiliations\"><div><span>") + escapeHTML(plain)
                + QStringLiteral("</span></div></div>\n");
        return out;
    }
    QStringList affiliations;
    QString spans;
    for (const AuthorEntry& author : authors) {
        spans += QStringLiteral("<span class=\"author\">") + escapeHTML(unicode::trimmingSpacesAndTabs(author.name));
        // Numbers follow first appearance. If the first and third authors share one affiliation
        // and the second has another, the markers read 1, 2, 1. A blank affiliation gives no
        // marker.
        if (const auto number = affiliationNumber(author.affiliationLine(), affiliations))
            spans += QStringLiteral("<sup>") + QString::number(*number) + QStringLiteral("</sup>");
        if (const QString orcid = unicode::trimmingSpacesAndTabs(author.orcid); !orcid.isEmpty()) {
            spans += QStringLiteral("<a class=\"orcid\" href=\"https://orcid.org/") + escapeHTML(orcid)
                + QStringLiteral("\" title=\"ORCID\" target=\"_blank\" rel=\"noopener\">") + orcidIcon
                + QStringLiteral("</a>");
        }
        if (author.isCorresponding) {
            std::optional<QString> email;
            // The first field labelled "email" settles the matter. If its value is blank, the
            // search still stops and the mark below is written without a link.
            for (const MetadataField& field : author.fields) {
                if (field.label.toLower() == QStringLiteral("email")) {
                    if (const QString value = unicode::trimmingWhitespaceAndNewlines(field.value); !value.isEmpty())
                        email = value;
                    break;
                }
            }
            if (email) {
                spans += QStringLiteral("<a class=\"corr\" href=\"mailto:") + escapeHTML(*email)
                    + QStringLiteral("\" title=\"Corresponding author: ") + escapeHTML(*email)
                    + QStringLiteral("\">\u2709</a>");
            } else {
                spans += QStringLiteral("<span class=\"corr\" title=\"Corresponding author\">\u2709</span>");
            }
        }
        spans += QStringLiteral("</span>");
    }
    QString out = QStringLiteral("      <div class=\"authors\">") + spans + QStringLiteral("</div>\n");
    if (!affiliations.isEmpty()) {
        out += QStringLiteral("      <div class=\"affiliations\">");
        // The list index plus one must match what affiliationNumber returned, since that is what
        // ties a marker in the byline to its line here.
        for (qsizetype i = 0; i < affiliations.size(); ++i) {
            out += QStringLiteral("<div><sup>") + QString::number(i + 1) + QStringLiteral("</sup><span>")
                + escapeHTML(affiliations[i]) + QStringLiteral("</span></div>");
        }
        out += QStringLiteral("</div>\n");
    }
    return out;
}

// Returns one note as finished HTML, or nothing when the field should not appear among the notes.
// Callers must not escape the result again.
std::optional<QString> authorNoteLine(
    const MetadataField& field, const AuthorEntry& author, const DocumentLabels& labels)
{
    const QString value = unicode::trimmingWhitespaceAndNewlines(field.value);
    if (value.isEmpty())
        return std::nullopt;
    const std::optional<MetadataKind> kind = metadataKindFromLabel(field.label);
    if (kind == MetadataKind::city || kind == MetadataKind::country)
        return std::nullopt;
    if (kind == MetadataKind::email && author.isCorresponding)
        return std::nullopt;
    // A recognised kind gets its translated name, so differently typed labels of one kind read
    // alike. A custom label is only trimmed, and may turn out empty.
    const QString shown = kind ? label(*kind, labels.language) : unicode::trimmingSpacesAndTabs(field.label);
    const QString valueHTML = kind == MetadataKind::email ? QStringLiteral("<a href=\"mailto:") + escapeHTML(value)
            + QStringLiteral("\">") + escapeHTML(value) + QStringLiteral("</a>")
                                                          : escapeHTML(value);
    // A field labelled "Role" with the value "Editor" becomes "Role: Editor"; without a label the
    // value stands alone, with no stray colon.
    return shown.isEmpty() ? valueHTML : escapeHTML(shown) + QStringLiteral(": ") + valueHTML;
}

QString authorNotes(const TitlePage& titlePage, const DocumentLabels& labels)
{
    QString lines;
    for (const AuthorEntry& author : namedAuthors(titlePage)) {
        // Notes are collected per author first, so that an author whose fields all yield nothing
        // gets no row with a bare name.
        QStringList notes;
        for (const MetadataField& field : author.fields) {
            if (const auto note = authorNoteLine(field, author, labels))
                notes << *note;
        }
        if (!notes.isEmpty()) {
            lines += QStringLiteral("<div><span class=\"who\">")
                + escapeHTML(unicode::trimmingSpacesAndTabs(author.name)) + QStringLiteral("</span><span>")
                + notes.join(QStringLiteral(" \u00B7 ")) + QStringLiteral("</span></div>");
        }
    }
    return lines.isEmpty() ? QString()
                           : QStringLiteral("      <div class=\"author-notes\">") + lines + QStringLiteral("</div>\n");
}

// The label decides which kind of link is made, and the visible text stays as typed even where the
// target is changed. It has to be the field's own label rather than the translated one, because
// the kind is looked up from it.
QString metaValueHTML(const QString& label, const QString& value)
{
    const QString text = unicode::trimmingSpacesAndTabs(value);
    const std::optional<MetadataKind> kind = metadataKindFromLabel(label);
    if (kind == MetadataKind::email)
        return QStringLiteral("<a href=\"mailto:") + escapeHTML(text) + QStringLiteral("\">") + escapeHTML(text)
            + QStringLiteral("</a>");
    // The target keeps only digits and plus signs: "+44 (20) 7" is shown in full but links to
    // "+44207".
    if (kind == MetadataKind::phone)
        return QStringLiteral("<a href=\"tel:") + escapeHTML(telephoneDigits(text)) + QStringLiteral("\">")
            + escapeHTML(text) + QStringLiteral("</a>");
    // A value that already starts with "http", in any case, is taken as a complete address;
    // otherwise the prefix is added to the target only. DOIs follow the same pattern below, so a
    // bare "10.1000/5" is shown unchanged while its link leads to the resolver.
    if (kind == MetadataKind::website)
        return externalLink(
            text.toLower().startsWith(QStringLiteral("http")) ? text : QStringLiteral("https://") + text, text);
    if (kind == MetadataKind::doi)
        return externalLink(
            text.toLower().startsWith(QStringLiteral("http")) ? text : QStringLiteral("https://doi.org/") + text, text);
    return escapeHTML(text);
}

// Two labels are needed: `label` selects the link treatment and `displayLabel` is what the reader
// sees. An empty display label omits the label span altogether.
QString metaItem(const QString& label, const QString& displayLabel, const QString& value)
{
    QString out = QStringLiteral("<span class=\"meta\">");
    if (!displayLabel.isEmpty())
        out += QStringLiteral("<span class=\"label\">") + escapeHTML(displayLabel) + QStringLiteral("</span>");
    return out + QStringLiteral("<span class=\"value\">") + metaValueHTML(label, value)
        + QStringLiteral("</span></span>");
}

// The order of the items is fixed: date, custom fields in their stored order, then the extra text.
// The row's wrapper is written only if at least one item was produced.
QString metaRow(const TitlePage& titlePage, const std::optional<QString>& published, const DocumentLabels& labels,
    const QSet<QString>& excluded, const QLocale& locale, const std::optional<QString>& extra)
{
    QString items;
    if (published)
        items += metaItem(QStringLiteral("Date"), exportLabels(labels.language).published, *published);
    for (const MetadataField& field : titlePage.customFields) {
        const QString fieldLabel = unicode::trimmingSpacesAndTabs(field.label);
        // The field's label is lower-cased before the lookup but the set is not, so an entry
        // containing a capital letter would never match.
        if (excluded.contains(fieldLabel.toLower()))
            continue;
        // Emptiness is tested on the formatted value rather than the stored one, since the
        // formatted value is what would be shown.
        const QString value = metadataDisplayValue(fieldLabel, field.value, locale);
        if (value.isEmpty())
            continue;
        items += metaItem(fieldLabel, shownLabel(fieldLabel, labels.language), value);
    }
    if (extra)
        items += metaItem(QString(), QString(), *extra);
    return items.isEmpty() ? QString()
                           : QStringLiteral("      <div class=\"meta-row\">") + items + QStringLiteral("</div>\n");
}

// "a; b,, c" gives a, b and c. Splitting drops the empty piece between the two commas, and the
// check after trimming drops pieces made only of white space. Order and duplicates are kept, and
// the keywords are not escaped.
QStringList keywordList(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\u2022]"));
    QStringList keywords;
    for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
        if (const QString keyword = unicode::trimmingWhitespaceAndNewlines(piece); !keyword.isEmpty())
            keywords << keyword;
    }
    return keywords;
}

} // namespace lumivarka::HTMLExporter
