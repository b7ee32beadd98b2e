/*
 * Turns a manuscript into the text of a Quarto document: YAML front matter, then the body. One
 * pass over the lines does the structural work: marker comments are held until the figure, table
 * or equation they belong to turns up, code cells and equations are handled as whole blocks, and
 * ordinary lines are adjusted so that Quarto does not run code in them. The joined body then goes
 * through text passes for inline values, cross-references and supplements, in that order.
 * Abstracts are lifted out after that, because they move into the front matter and must already
 * carry those changes.
 */
#include "export/quarto/QuartoManuscript.h"

#include "export/pipeline/CodeCells.h"
#include "export/pipeline/ContributorLayout.h"
#include "export/pipeline/ExportDocument.h"
#include "export/pipeline/TitlePageBlock.h"
#include "export/quarto/QuartoSource.h"
#include "manuscript/CodeFence.h"
#include "manuscript/internal/ElementBlocks.h"
#include "model/LanguageLabels.h"
#include "model/SupplementExport.h"
#include "model/ValueRef.h"
#include "platform/Unicode.h"

#include <QRegularExpression>
#include <algorithm>

namespace lumivarka::DocumentExporter {

using namespace Qt::StringLiterals;

namespace {

bool isBackticksOnly(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char('`'); });
}

const QString idKind = QStringLiteral("lumivarka-id");
const QString captionKind = QStringLiteral("lumivarka-caption");
const QString tableKind = QStringLiteral("lumivarka-table");

// Element id -> Quarto's prefix for its kind, from the exports' one reading,
// quoted elements and every equation language included.
QMap<QString, QString> elementKinds(const QuartoSource::Source& source)
{
    const ExportDocument document
        = source.parse ? ExportDocument::read(*source.parse) : ExportDocument::read(source.text);
    QMap<QString, QString> kinds;
    // An id used by elements of two kinds keeps the later kind in this list, since insert replaces
    // the value: table over figure, equation over both.
    for (const auto& [kind, prefix] : {std::pair{ReferenceKind::figure, u"fig"_s}, {ReferenceKind::table, u"tbl"_s},
             {ReferenceKind::equation, u"eq"_s}}) {
        for (const ExportBlock& element : document.elements(kind)) {
            if (!element.id.isEmpty())
                kinds.insert(element.id, prefix);
        }
    }
    return kinds;
}

// Pandoc reads a citation key on through letters, digits and "_", and through
// ":.#$%&-+?<>~/" when a letter or digit follows, so "@fig-fig1a" (from
// "[#fig1]a", as in "Figure 1a") would name an element that does not exist.
// Such a reference keeps its brackets, which end the key.
bool continuesCitationKey(QStringView text, qsizetype at)
{
    const auto wordCharacter = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    if (at >= text.size())
        return false;
    if (wordCharacter(text[at]))
        return true;
    // A punctuation mark counts only with a letter, digit or underscore behind it: in "[#fig1]."
    // at the end of a sentence the key may stand bare, in "[#fig1].a" it needs brackets.
    return QStringView(u":.#$%&-+?<>~/").contains(text[at]) && at + 1 < text.size() && wordCharacter(text[at + 1]);
}

// Copies the stretches between matches unchanged and swaps only known references. With fig1 known
// as a figure, "see [#fig1] and [#x]" becomes "see @fig-fig1 and [#x]"; an unknown id keeps its
// brackets, and quartoManuscript later tests it against the supplements.
QString quartoCrossReferences(const QString& body, const QMap<QString, QString>& kinds)
{
    if (kinds.isEmpty())
        return body;
    static const QRegularExpression reference(QStringLiteral("\\[#([^\\]\\s]+)\\]"));
    QString result;
    result.reserve(body.size());
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : reference.globalMatch(body)) {
        const auto kind = kinds.constFind(match.captured(1));
        if (kind == kinds.cend())
            continue;
        const QString key = QLatin1Char('@') + *kind + QLatin1Char('-') + kind.key();
        result += QStringView(body).mid(copied, match.capturedStart() - copied);
        result += continuesCitationKey(body, match.capturedEnd()) ? QLatin1Char('[') + key + QLatin1Char(']') : key;
        copied = match.capturedEnd();
    }
    result += QStringView(body).mid(copied);
    return result;
}

// A line's block quote markers ("> > "), kept in front of what the line
// becomes; empty outside a quote.
qsizetype quotePrefixLength(QStringView line)
{
    // Marks the position after the last ">", plus one space. For "> > text" it is 1, then 3, then
    // 4 with the space; deeper indentation stays with the content. Leading blanks without a marker
    // give 0.
    qsizetype end = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'>')
            end = i + 1;
        else if (c != u' ' && c != u'\t')
            break;
    }
    if (end > 0 && end < line.size() && line[end] == u' ')
        ++end;
    return end;
}

QStringView quoted(QStringView line)
{
    return unicode::trimmedSpacesAndTabs(line.sliced(quotePrefixLength(line)));
}

// "```math", "```LaTeX", "```tex" and the like open a display equation.
bool isEquationFence(QStringView trimmed)
{
    if (!trimmed.startsWith(u"```"))
        return false;
    qsizetype start = 0;
    while (start < trimmed.size() && trimmed[start] == u'`')
        ++start;
    const QStringView info = unicode::trimmedSpacesAndTabs(trimmed.sliced(start));
    const qsizetype space = info.indexOf(u' ');
    const QStringView language = space < 0 ? info : info.first(space);
    return !language.isEmpty() && internal::isEquationLanguage(language.toUtf8().toStdString());
}

// Keeps Quarto from running code in lines that the layout does not list as cell openings. ">
// ```{python}" becomes "> ```{.python}", a class name instead of an engine, and "`r 1+1`" becomes
// "` r 1+1`", which is no longer inline R. In HTML lines the dot is added after a backtick
// anywhere on the line, not just after a fence at its start.
QString rewrittenLine(const QString& line, bool inHTML)
{
    static const QRegularExpression nestedFence(QStringLiteral("^([\\t >]*`{3,}\\s*)\\{(\\s*[A-Za-z0-9_])"));
    static const QRegularExpression inlineR(QStringLiteral("`r([ #])"));
    static const QRegularExpression htmlBrace(QStringLiteral("`(\\s*)\\{(\\s*[A-Za-z0-9_])"));
    QString result = line;
    result.replace(nestedFence, QStringLiteral("\\1{.\\2"));
    result.replace(inlineR, QStringLiteral("` r\\1"));
    if (inHTML)
        result.replace(htmlBrace, QStringLiteral("`\\1{.\\2"));
    return result;
}

QString languageCode(DocumentLanguage language)
{
    return rawValue(language);
}

} // namespace

std::optional<QString> markerValue(QStringView trimmedLine, QStringView kind)
{
    const QString prefix = QStringLiteral("<!-- ") + kind.toString() + QLatin1Char(':');
    if (!trimmedLine.startsWith(prefix) || !trimmedLine.endsWith(QStringLiteral("-->")))
        return std::nullopt;
    // The 3 is the length of the closing "-->". For "<!-- lumivarka-id: fig1 -->" the prefix takes
    // 18 of 27 characters, leaving the 6 of " fig1 ", which are trimmed to "fig1". A marker with
    // nothing in between gives an empty string, not nullopt.
    const qsizetype valueLength = trimmedLine.size() - prefix.size() - 3;
    if (valueLength < 0)
        return std::nullopt;
    return unicode::trimmingSpacesAndTabs(trimmedLine.sliced(prefix.size(), valueLength));
}

QString quartoInlineValues(
    QStringView text, const QMap<QString, QString>& values, const QMap<QString, QList<ComputeValueField>>& fields)
{
    static const QRegularExpression span(QStringLiteral("`+\\s*\\{[A-Za-z0-9]+\\}[^`]+?`+"));
    QList<QRegularExpressionMatch> matches;
    for (auto it = span.globalMatch(text); it.hasNext();)
        matches.append(it.next());
    QString result = text.toString();
    // Goes from the last match to the first: a replacement can change the length of the text, and
    // the offsets of the matches before it must still fit.
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        const QString spanText = match->captured(0);
        qsizetype start = 0;
        qsizetype end = spanText.size();
        while (start < end && spanText[start] == QLatin1Char('`'))
            ++start;
        while (end > start && spanText[end - 1] == QLatin1Char('`'))
            --end;
        const QString code = unicode::trimmingSpacesAndTabs(QStringView(spanText).sliced(start, end - start));
        const auto ref = ValueRef::fromInlineCode(code);
        // Skips code that is no value reference, and references whose display is the default:
        // those are the plain expressions left to Quarto.
        if (!ref || ref->display == ValueDisplay{})
            continue;
        result.replace(
            match->capturedStart(0), match->capturedLength(0), resolveInlineValues(spanText, values, fields));
    }
    return result;
}

QString quartoContributors(QStringView body, const PaperSettings& settings)
{
    const bool isProtocol = ContributorLayout::isStudyProtocol(ContributorLayout::articleTypeValue(settings.titlePage));
    const auto groups = ContributorLayout::groups(settings.titlePage, documentLabels(settings), !isProtocol);
    if (groups.isEmpty())
        return body.toString();
    QStringList blocks;
    for (const auto& group : groups)
        blocks.append(ContributorLayout::markdownBlock(group, !isProtocol, QStringLiteral(" {.unnumbered}")));
    const QString joined = blocks.join(QStringLiteral("\n\n"));
    // Here the groups go in front and the body is appended untouched. Only the other path trims
    // line breaks, so that one blank line separates the body from the sections after it.
    if (isProtocol)
        return joined + QStringLiteral("\n\n") + body.toString();
    qsizetype start = 0;
    qsizetype end = body.size();
    auto isBreak = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    while (start < end && isBreak(body[start]))
        ++start;
    while (end > start && isBreak(body[end - 1]))
        --end;
    return body.sliced(start, end - start).toString() + QStringLiteral("\n\n") + joined;
}

QString yamlQuoted(QStringView text)
{
    QString result = QStringLiteral("\"");
    // Walks code points rather than UTF-16 units, so a character outside the basic plane is
    // appended whole. Control characters without a short form use two hex digits: U+0007 becomes
    // \x07.
    for (char32_t scalar : text.toUcs4()) {
        switch (scalar) {
        case U'\t':
            result += QStringLiteral("\\t");
            break;
        case U'\n':
            result += QStringLiteral("\\n");
            break;
        case U'\r':
            result += QStringLiteral("\\r");
            break;
        case U'"':
            result += QStringLiteral("\\\"");
            break;
        case U'\\':
            result += QStringLiteral("\\\\");
            break;
        default:
            if (scalar < 0x20 || scalar == 0x7F)
                result += QString::asprintf("\\x%02X", unsigned(scalar));
            else
                result += QString::fromUcs4(&scalar, 1);
        }
    }
    result += QLatin1Char('"');
    return result;
}

QStringList quartoCrossrefLines(const DocumentLabels& labels)
{
    QStringList lines{QStringLiteral("crossref:"),
        QStringLiteral("  fig-title: ") + yamlQuoted(labels.inTextName(ReferenceKind::figure)),
        QStringLiteral("  tbl-title: ") + yamlQuoted(labels.inTextName(ReferenceKind::table))};
    const auto& figure = labels.presentation.figureCaption;
    // Lines with two leading spaces belong to the crossref mapping, so title-delim must be added
    // before the first caption location, which starts a new top-level key. A stacked figure
    // caption adds no delimiter.
    if (!figure.stacked)
        lines.append(QStringLiteral("  title-delim: ") + yamlQuoted(figure.punctuation));
    lines.append(
        QStringLiteral("fig-cap-location: ") + (figure.above ? QStringLiteral("top") : QStringLiteral("bottom")));
    lines.append(QStringLiteral("tbl-cap-location: ")
        + (labels.presentation.tableCaption.above ? QStringLiteral("top") : QStringLiteral("bottom")));
    return lines;
}

// Optional keys are left out when they have no content, while an empty title falls back to
// Untitled. Free text from the settings goes through yamlQuoted; abstracts become literal blocks
// instead, where line breaks stay as they are.
QString quartoFrontMatter(const PaperSettings& settings, const QList<AbstractSection>& abstracts)
{
    QStringList lines{QStringLiteral("---")};
    QString title = unicode::trimmingWhitespaceAndNewlines(settings.titlePage.title);
    if (title.isEmpty())
        title = QStringLiteral("Untitled");
    // Quarto reads the title as Markdown.
    lines.append(QStringLiteral("title: ") + yamlQuoted(settingsText(title)));
    if (const auto subtitle = settings.titlePage.value(MetadataKind::subtitle))
        lines.append(QStringLiteral("subtitle: ") + yamlQuoted(settingsText(*subtitle)));

    QList<AuthorEntry> authors;
    for (const AuthorEntry& author : ContributorLayout::authorsOnly(settings.titlePage.structuredAuthors))
        if (!author.name.isEmpty())
            authors.append(author);
    if (!authors.isEmpty()) {
        lines.append(QStringLiteral("author:"));
        for (const AuthorEntry& author : authors) {
            // Quarto reads every one of these as Markdown, as it reads the title.
            lines.append(QStringLiteral("  - name: ") + yamlQuoted(settingsLine(author.name)));
            if (const QString affiliation = author.affiliationLine(); !affiliation.isEmpty())
                lines.append(QStringLiteral("    affiliation: ") + yamlQuoted(settingsLine(affiliation)));
            if (!author.orcid.isEmpty())
                lines.append(QStringLiteral("    orcid: ") + yamlQuoted(settingsLine(author.orcid)));
            if (author.isCorresponding)
                lines.append(QStringLiteral("    corresponding: true"));
            // Every author's address, as the title page shows it; Quarto
            // marks the corresponding one by the flag above.
            if (const auto email = correspondingEmail(author))
                lines.append(QStringLiteral("    email: ") + yamlQuoted(settingsLine(*email)));
        }
    }

    QList<AbstractSection> kept;
    for (const AbstractSection& abstract : abstracts)
        if (!abstract.text.isEmpty())
            kept.append(abstract);
    // A literal block ends at a text line indented less than its content, so each line gets the
    // prefix: two spaces under a top-level key, six under text, which itself stands at four.
    auto indented = [](const QString& text, int spaces) {
        QStringList result;
        for (const QString& line : text.split(QLatin1Char('\n')))
            result.append(QString(spaces, QLatin1Char(' ')) + line);
        return result;
    };
    if (!kept.isEmpty()) {
        lines.append(QStringLiteral("abstract: |"));
        lines.append(indented(kept.first().text, 2));
        // With two or more abstracts the first appears twice, as abstract and again in the
        // abstracts list with its language.
        if (kept.size() >= 2) {
            lines.append(QStringLiteral("abstracts:"));
            for (const AbstractSection& abstract : kept) {
                lines.append(QStringLiteral("  - lang: ") + languageCode(abstract.language));
                lines.append(QStringLiteral("    text: |"));
                lines.append(indented(abstract.text, 6));
            }
        }
    }
    if (const auto keywords = settings.titlePage.value(MetadataKind::keywords)) {
        // Separated as the title page and the HTML export separate them.
        static const QRegularExpression separators(QStringLiteral("[,;\u2022]"));
        // For "a; b, ,c" this gathers three items: the blank piece between the commas is trimmed
        // to nothing and skipped. Gathering comes first so that no keywords key is written without
        // items.
        QStringList items;
        for (const QString& piece : keywords->split(separators, Qt::SkipEmptyParts)) {
            if (const QString keyword = unicode::trimmingWhitespaceAndNewlines(piece); !keyword.isEmpty())
                items.append(QStringLiteral("  - ") + yamlQuoted(settingsLine(keyword)));
        }
        if (!items.isEmpty()) {
            lines.append(QStringLiteral("keywords:"));
            lines.append(items);
        }
    }
    if (!settings.references.isEmpty())
        lines.append(QStringLiteral("bibliography: references.bib"));
    if (settings.numberSections)
        lines.append(QStringLiteral("number-sections: true"));
    lines.append(quartoCrossrefLines(documentLabels(settings)));
    lines.append(QStringLiteral("lang: ") + languageCode(settings.language));
    lines.append(QStringLiteral("---"));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString quartoManuscript(QStringView manuscript, const PaperSettings& settings)
{
    return quartoManuscript(QuartoSource::strippedSource(manuscript), settings);
}

QString quartoManuscript(const QuartoSource::Source& source, const PaperSettings& settings)
{
    const QString& text = source.text;
    const QuartoSource::Layout& layout = source.layout;
    // The layout's line numbers count over this same split, so empty lines must stay in the list.
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QMap<QString, QString> kinds = elementKinds(source);
    // Held back until the first Python cell and then reset, so it appears once, and not at all in
    // a paper without such a cell.
    std::optional<QString> setupCell = QuartoSource::pythonPathCell(settings);
    // Both are set by marker lines and kept across blank lines, text and code cells until an
    // element uses them. A later marker of the same kind overwrites the earlier one.
    std::optional<QString> pendingID;
    std::optional<QString> pendingCaption;
    QStringList output;

    qsizetype index = 0;
    while (index < lines.size()) {
        const QString& original = lines[index];
        std::optional<CodeFence::Opening> opening;
        if (layout.codeBlockOpenings.contains(index))
            opening = CodeFence::Opening::fromLine(original);
        // A cell's opening line must skip rewrittenLine, which would turn its "{python}" into a
        // class and stop the cell from running.
        const QString line = opening ? original : rewrittenLine(original, layout.htmlLines.contains(index));
        // Inside a block quote the rules read what follows its markers.
        const QString quote = line.left(quotePrefixLength(line));
        const QString trimmed = quoted(line).toString();

        if (!opening) {
            if (auto id = markerValue(trimmed, idKind)) {
                pendingID = *id;
                ++index;
                continue;
            }
            if (auto caption = markerValue(trimmed, captionKind)) {
                pendingCaption = *caption;
                ++index;
                continue;
            }
            // This marker is dropped without keeping its value; the table is recognised by its
            // rows further down.
            if (markerValue(trimmed, tableKind)) {
                ++index;
                continue;
            }
        }
        if (opening) {
            QStringList body;
            qsizetype next = index + 1;
            // A closing fence may be longer than the opening one but not shorter: after a fence of
            // four backticks, a line of three is part of the body. Without a closing line the cell
            // takes the rest of the text, and index then lands past the end and stops the outer
            // loop.
            while (next < lines.size()) {
                const QString closing = unicode::trimmingSpacesAndTabs(lines[next]);
                if (closing.startsWith(opening->fence) && isBackticksOnly(closing))
                    break;
                body.append(lines[next]);
                ++next;
            }
            if (opening->language == ComputeLanguage::python && setupCell) {
                output.append(*setupCell);
                output.append(QString());
                setupCell.reset();
            }
            output.append(
                QuartoSource::codeCellLines(opening->fence, opening->language, opening->linkedFileName, body));
            index = next + 1;
            continue;
        }
        if (isEquationFence(trimmed)) {
            QStringList body;
            QString caption;
            qsizetype next = index + 1;
            // Body lines are copied with their quote markers, so the equation stays inside the
            // quote. Caption comments are kept out of the formula, and the first one that is not
            // empty wins; 10 is the length of "% caption:".
            while (next < lines.size() && quoted(lines[next]) != u"```") {
                const QString content = quoted(lines[next]).toString();
                if (!content.startsWith(u"% caption:", Qt::CaseInsensitive))
                    body.append(lines[next]);
                else if (caption.isEmpty())
                    caption = unicode::trimmingSpacesAndTabs(content.mid(10));
                ++next;
            }
            QString entry = quote + u"$$\n"_s + body.join(QLatin1Char('\n')) + u"\n"_s + quote + u"$$"_s;
            if (pendingID)
                entry += QStringLiteral(" {#eq-") + *pendingID + QLatin1Char('}');
            // Quarto numbers the equation beside it; its caption goes under
            // it as the other formats print it, a paragraph without a lead.
            if (!caption.isEmpty()) {
                // The trimmed prefix makes a blank line that is still part of the quote: "> "
                // becomes ">". Another one follows when text comes right after the fence, or
                // Markdown would join that text to the caption.
                const QString blank = unicode::trimmingSpacesAndTabs(quote);
                entry += u'\n' + blank + u'\n' + quote + caption;
                if (next + 1 < lines.size() && !unicode::trimmingSpacesAndTabs(quoted(lines[next + 1])).isEmpty())
                    entry += u'\n' + blank;
            }
            output.append(entry);
            pendingID.reset();
            index = next + 1;
            continue;
        }
        if (trimmed.startsWith(QStringLiteral("![")) && trimmed.contains(QStringLiteral("]("))) {
            QString figure = line;
            if (pendingCaption) {
                // The held caption replaces the text between the brackets: in "![old](a.png)" open
                // is 0 and close is 5, so three characters from position 2 on are swapped. With a
                // pending id the line ends up as "![New](a.png){#fig-fig1}".
                const qsizetype open = figure.indexOf(QStringLiteral("!["));
                const qsizetype close = open < 0 ? -1 : figure.indexOf(QLatin1Char(']'), open + 2);
                if (open >= 0 && close >= 0)
                    figure.replace(open + 2, close - open - 2, *pendingCaption);
            }
            if (pendingID)
                figure += QStringLiteral("{#fig-") + *pendingID + QLatin1Char('}');
            output.append(figure);
            pendingID.reset();
            pendingCaption.reset();
            ++index;
            continue;
        }
        if (trimmed.startsWith(QLatin1Char('|'))) {
            while (index < lines.size() && quoted(lines[index]).startsWith(QLatin1Char('|'))) {
                output.append(lines[index]);
                ++index;
            }
            // Pandoc takes a paragraph starting with ":" next to a table as its caption. The line
            // is written even when only an id is known, because the id is attached through it, as
            // in ": Results {#tbl-t1}".
            if (pendingCaption || pendingID) {
                output.append(unicode::trimmingSpacesAndTabs(quote));
                QString caption = quote + QStringLiteral(": ") + pendingCaption.value_or(QString());
                if (pendingID)
                    caption += QStringLiteral(" {#tbl-") + *pendingID + QLatin1Char('}');
                output.append(caption);
            }
            pendingID.reset();
            pendingCaption.reset();
            continue;
        }
        output.append(line);
        ++index;
    }

    QString body = output.join(QLatin1Char('\n'));
    body = quartoInlineValues(body, settings.computeCache.values, settings.computeCache.fields);
    body = quartoCrossReferences(body, kinds);

    // The cross-reference pass leaves unknown ids in brackets, and this loop picks out those that
    // name a supplement.
    for (const Supplement& supplement : settings.supplements) {
        const QString anchor = supplement.anchor();
        body.replace(
            QStringLiteral("[#") + anchor + QLatin1Char(']'), SupplementExport::reference(anchor, settings, true));
    }
    const SupplementLabels& supplementWords = supplementLabels(settings.language);
    // Must follow the loop above: it takes each "[#supp-...]" that is left, and run earlier it
    // would also swallow references to existing supplements whose anchor starts that way. What
    // remains prints as the supplement word, a no-break space and a question mark.
    static const QRegularExpression missingSupplement(QStringLiteral("\\[#supp-[^\\]\\s]+\\]"));
    body.replace(missingSupplement,
        (documentLabels(settings).abbreviated ? supplementWords.abbreviation : supplementWords.noun) + QChar(0x00A0)
            + QLatin1Char('?'));

    // Added after the passes above, so they do not touch the section's text. An empty section adds
    // nothing, not even the heading.
    QString section = SupplementExport::section(settings, true);
    if (!section.isEmpty()) {
        const QString heading = QStringLiteral("## ") + supplementWords.heading;
        section.replace(heading, heading + QStringLiteral(" {.unnumbered}"));
        body += QStringLiteral("\n\n") + section + QLatin1Char('\n');
    }

    const ExtractedAbstracts extracted = extractAbstracts(body, settings.language);
    if (!extracted.abstracts.isEmpty())
        body = extracted.body;

    // The front matter ends in one line feed; the second one makes the blank line before what
    // follows.
    QString result = quartoFrontMatter(settings, extracted.abstracts) + QLatin1Char('\n');
    result += logoImageLine(settings.titlePage);
    result += quartoContributors(body, settings) + QLatin1Char('\n');
    return result;
}

} // namespace lumivarka::DocumentExporter
