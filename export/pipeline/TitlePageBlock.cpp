/*
 * Builds the Markdown under an export's title from the title-page model. titlePageBlock() drives
 * most of the code: it joins subtitle, article type and authors with hard breaks, then adds the
 * protocol groups, the labelled metadata and the abstracts, with blank lines between these parts.
 * Text placed here goes through settingsText() inside a line or settingsLine() at its start, while
 * abstracts go in unescaped as Markdown. The affiliation list that numbers the authors lives
 * within one authorLines() call, so nothing carries over between exports. logoImageLine() stands
 * apart from the block and writes its path only after checking it.
 */
#include "export/pipeline/TitlePageBlock.h"

#include "export/pipeline/ContributorLayout.h"
#include "manuscript/ExportSafety.h"
#include "model/LanguageLabels.h"
#include "model/MarkdownEscaping.h"
#include "model/MetadataDates.h"
#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka::DocumentExporter {

namespace {

QLocale documentLocale(DocumentLanguage language)
{
    return QLocale(rawValue(language));
}

// A label of a known kind is replaced by its name in the document's language; an unknown label is
// printed as typed, without outer blanks.
QString metadataLine(const MetadataField& field, const std::optional<MetadataKind>& kind, const DocumentLabels& labels,
    const QLocale& locale)
{
    QString label = unicode::trimmingSpacesAndTabs(field.label);
    if (kind)
        label = labels.metadataLabel(*kind);
    // A date that cannot be read is printed as typed: printing today's date
    // instead would put a date on the title page that the author never wrote.
    // A value of several lines (a sponsor and its address) keeps its lines as
    // breaks inside the block: a blank one would end the block there.
    const QString shown = metadataDisplayValue(field.label, field.value, locale);
    QStringList lines;
    for (const QStringView line : QStringView(shown).split(u'\n')) {
        // Splitting at "\n" leaves a "\r" on lines that ended in CRLF. It has to go first, because
        // the trimming takes only spaces and tabs.
        const QStringView trimmed = unicode::trimmedSpacesAndTabs(line.endsWith(u'\r') ? line.chopped(1) : line);
        // Only the first line behind a label sits in mid-line, where block syntax has no effect.
        // With a label, "- A" and "- B" become "- A" and "\- B"; without one, both get the
        // backslash.
        if (!trimmed.isEmpty())
            lines.append(lines.isEmpty() && !label.isEmpty() ? settingsText(trimmed) : settingsLine(trimmed));
    }
    const QString value = lines.join(u"  \n"_s);
    if (!label.isEmpty())
        return settingsLine(label) + u": "_s + value;
    return value;
}

// Empty pieces are dropped, so a missing part leaves no extra blank lines, and a title page with
// nothing to show gives an empty string.
QString joinParagraphs(const QStringList& pieces)
{
    QStringList present;
    for (const QString& piece : pieces) {
        if (!piece.isEmpty())
            present.append(piece);
    }
    return present.join(u"\n\n"_s);
}

} // namespace

QString superscriptNumber(int number)
{
    // Superscript one, two and three lie in Latin-1, away from the others at U+2070 and up, so a
    // digit is looked up here rather than shifted by a fixed offset.
    static constexpr char16_t digits[] = {
        u'\u2070', u'\u00B9', u'\u00B2', u'\u00B3', u'\u2074', u'\u2075', u'\u2076', u'\u2077', u'\u2078', u'\u2079'};
    QString result;
    for (const QChar character : QString::number(number)) {
        if (character >= u'0' && character <= u'9')
            result += QChar(digits[character.unicode() - u'0']);
        else
            result += character;
    }
    return result;
}

// The comparison is exact, case included: "X", "Y", "X" give 1, 2, 1 and a list of two. A number
// is the position in the list plus one, so the list may only grow at its end while the numbers are
// in use.
std::optional<int> affiliationNumber(QStringView affiliation, QStringList& affiliations)
{
    const QString trimmed = unicode::trimmingSpacesAndTabs(affiliation);
    if (trimmed.isEmpty())
        return std::nullopt;
    const qsizetype index = affiliations.indexOf(trimmed);
    if (index >= 0)
        return static_cast<int>(index + 1);
    affiliations.append(trimmed);
    return static_cast<int>(affiliations.size());
}

std::optional<QString> correspondingEmail(const AuthorEntry& author)
{
    for (const MetadataField& field : author.fields) {
        if (metadataKindFromLabel(field.label) != MetadataKind::email)
            continue;
        const QString value = unicode::trimmingSpacesAndTabs(field.value);
        // A blank first e-mail field ends the search; a filled one after it is not tried.
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// Ann at X (corresponding), Bo at Y and Cy at X give "Ann¹✉, Bo², Cy¹" and then "*¹ X  ·  ² Y*".
// An empty list would still give one empty line; titlePageBlock() takes its other branch in that
// case.
QStringList authorLines(const QList<AuthorEntry>& authors)
{
    QStringList affiliations;
    std::optional<QString> email;
    QStringList names;
    for (const AuthorEntry& author : authors) {
        QString name = settingsLine(author.name);
        if (const auto number = affiliationNumber(author.affiliationLine(), affiliations))
            name += superscriptNumber(*number);
        if (author.isCorresponding) {
            name += u"\u2709"_s;
            // Each corresponding author gets the mark, but one address is printed: that of the
            // last one who has an e-mail. A later one without an e-mail does not clear it.
            if (const auto address = correspondingEmail(author))
                email = address;
        }
        names.append(name);
    }
    QStringList lines{names.join(u", "_s)};
    if (!affiliations.isEmpty()) {
        QStringList entries;
        for (qsizetype i = 0; i < affiliations.size(); ++i)
            entries.append(superscriptNumber(static_cast<int>(i + 1)) + u' ' + settingsText(affiliations[i]));
        lines.append(u'*' + entries.join(u"  \u00B7  "_s) + u'*');
    }
    if (email)
        lines.append(u"\u2709 "_s + settingsText(*email));
    return lines;
}

// The value comes back unescaped. titlePageBlock() escapes the subtitle and the article type
// itself and inserts the abstract as Markdown.
std::optional<QString> titleFieldValue(MetadataKind kind, const TitlePage& titlePage, const QLocale& locale)
{
    for (const MetadataField& field : titlePage.customFields) {
        if (metadataKindFromLabel(field.label) != kind)
            continue;
        const QString value = metadataDisplayValue(field.label, field.value, locale);
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

QStringList protocolContributorBlocks(const TitlePage& titlePage, const DocumentLabels& labels)
{
    QStringList blocks;
    if (!ContributorLayout::isStudyProtocol(ContributorLayout::articleTypeValue(titlePage)))
        return blocks;
    for (const ContributorLayout::Group& group : ContributorLayout::groups(titlePage, labels, false))
        blocks.append(ContributorLayout::markdownBlock(group, false, QString()));
    return blocks;
}

QString titlePageBlock(const TitlePage& titlePage, const DocumentLabels& labels,
    const QList<AbstractSection>& abstracts, bool hasAbstractSections)
{
    const QLocale locale = documentLocale(labels.language);
    // Authors without a name are dropped before the numbering, so an affiliation that only they
    // have takes no number and is not listed.
    QList<AuthorEntry> named;
    for (const AuthorEntry& author : ContributorLayout::authorsOnly(titlePage.structuredAuthors)) {
        if (!unicode::trimmedSpacesAndTabs(author.name).isEmpty())
            named.append(author);
    }

    QStringList titleLines;
    if (const auto subtitle = titleFieldValue(MetadataKind::subtitle, titlePage, locale))
        titleLines.append(u'*' + settingsText(*subtitle) + u'*');
    if (const auto articleType = titleFieldValue(MetadataKind::articleType, titlePage, locale))
        titleLines.append(settingsLine(*articleType));
    // The free-text authors and affiliation are a fallback, used only when no structured author
    // has a name; the two sources are not mixed.
    if (!named.isEmpty()) {
        titleLines.append(authorLines(named));
    } else {
        // A blank line here would end the block.
        if (const QString authors = settingsLine(titlePage.authors); !authors.isEmpty())
            titleLines.append(authors);
        if (const QStringView affiliation = unicode::trimmedSpacesAndTabs(titlePage.affiliation);
            !affiliation.isEmpty())
            titleLines.append(u'*' + settingsText(affiliation) + u'*');
    }
    QString head = titleLines.join(u"  \n"_s);
    for (const QString& block : protocolContributorBlocks(titlePage, labels))
        head = head.isEmpty() ? block : head + u"\n\n"_s + block;

    const bool isProtocol = ContributorLayout::isStudyProtocol(ContributorLayout::articleTypeValue(titlePage));
    // The contributor groups of a protocol already print the sponsor when sponsorLines() finds
    // one, so the loop below leaves that field out to avoid showing it twice.
    const bool sponsorInGroups = isProtocol && ContributorLayout::sponsorLines(titlePage).has_value();
    QStringList metadata;
    for (const MetadataField& field : titlePage.customFields) {
        const std::optional<MetadataKind> kind = metadataKindFromLabel(field.label);
        // Subtitle and article type are already in the head, the abstract is handled further down,
        // and logos are not text lines. A label of no known kind equals none of these and is kept.
        if (kind == MetadataKind::abstract || kind == MetadataKind::subtitle || kind == MetadataKind::articleType
            || kind == MetadataKind::logo || kind == MetadataKind::logoDark)
            continue;
        if (kind == MetadataKind::sponsor && sponsorInGroups)
            continue;
        const QString line = metadataLine(field, kind, labels, locale);
        if (!line.isEmpty())
            metadata.append(line);
    }

    QStringList paragraphs{joinParagraphs({head, metadata.join(u"  \n"_s)})};
    bool printedAbstract = false;
    for (const AbstractSection& section : abstracts) {
        if (section.text.isEmpty())
            continue;
        // The label follows the language of the section, not of the paper, so a German abstract in
        // an English paper gets the German word.
        paragraphs.append(u"**"_s + exportLabels(section.language).abstract + u".** "_s + section.text);
        printedAbstract = true;
    }
    // When sections exist but all were excluded, no abstract is printed; using the field then
    // could bring back what the exclusion took out.
    if (!printedAbstract && !hasAbstractSections) {
        if (const auto value = titleFieldValue(MetadataKind::abstract, titlePage, locale))
            paragraphs.append(u"**"_s + exportLabels(labels.language).abstract + u".** "_s + *value);
    }
    return joinParagraphs(paragraphs);
}

QString settingsText(QStringView text)
{
    // Line breaks inside the text become entities, since a real one would split the line and a
    // blank line would end the block.
    return MarkdownEscaping::escaped(text, {.lineBreaksAsEntities = true});
}

QString settingsLine(QStringView text)
{
    // The inline escaping must run first: a backslash added before it would itself be escaped. A
    // leading "*" already starts with a backslash by now and so does not get a second one.
    QString line = settingsText(unicode::trimmedSpacesAndTabs(text));
    if (line.isEmpty())
        return line;
    // What the inline escaping leaves alone but a line start reads as block
    // syntax. "*", "_", "`" and a second "-" are escaped already.
    if (QStringView(u"#>-+=~|").contains(line.front())) {
        line.prepend(u'\\');
        return line;
    }
    // Digits before "." or ")" would open a numbered list. The backslash goes before the mark, as
    // Markdown does not treat one before a digit as an escape: "12. Dept" becomes "12\. Dept",
    // while a plain "2020" stays.
    qsizetype digits = 0;
    while (digits < line.size() && line[digits] >= u'0' && line[digits] <= u'9')
        ++digits;
    if (digits > 0 && digits < line.size() && (line[digits] == u'.' || line[digits] == u')'))
        line.insert(digits, u'\\');
    return line;
}

QString logoImageLine(const TitlePage& titlePage)
{
    const std::optional<QString> logo = titlePage.value(MetadataKind::logo);
    // The path is written without escaping, so one with characters that could end the destination
    // early is refused, not repaired.
    if (!logo || logo->isEmpty() || !exportSafety::isSafeLinkDestination(*logo) || logo->startsWith(u'/')
        || logo->contains(u'\\') || logo->contains(u'<') || logo->contains(u'>'))
        return {};
    // Whole pieces are compared: "a/../b.png" is refused, "a..b.png" is not.
    for (const QStringView piece : QStringView(*logo).tokenize(u'/')) {
        if (piece == u".."_s)
            return {};
    }
    // A line break is a control character too and would cut the image line in two.
    for (const QChar c : *logo) {
        if (c.category() == QChar::Other_Control)
            return {};
    }
    // In angle brackets a destination may hold spaces and parentheses.
    const bool plain = !logo->contains(u' ') && !logo->contains(u'(') && !logo->contains(u')');
    return (plain ? u"![]("_s + *logo + u')' : u"![](<"_s + *logo + u">)"_s) + u"\n\n"_s;
}

} // namespace lumivarka::DocumentExporter
