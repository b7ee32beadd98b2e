/*
 * Splits a manuscript into its body and its abstracts in one pass over the lines, and writes the
 * marker lines that this pass recognises. Both scanAbstractSections() overloads reduce a Markdown
 * parse to one LineStart per line and hand the list to scanLines(), which decides where each line
 * goes. extractAbstracts() passes that result through extracted(), which trims the texts and puts
 * the wanted language first. The line numbers of the parse and of the split at "\n" must agree, or
 * block starts would land on the wrong lines.
 */
#include "manuscript/AbstractSections.h"

#include "markdown/Document.h"
#include "model/LanguageLabels.h"
#include "platform/Unicode.h"

#include <QByteArray>

#include <string_view>

using namespace Qt::StringLiterals;

namespace lumivarka::DocumentExporter {

namespace {

// The match is case-sensitive and includes the colon. abstractMarker() spells the same word out,
// so both must change together, or new templates would no longer scan as tagged.
const QString markerWord = u"lumivarka-abstract:"_s;

// The text is a view into the line it was read from, so that line must outlive it.
struct AtxHeading {
    QStringView text;
    int level = 0;
};

// Looks at the line alone and ignores its indentation, so an indented code line "    ## x" passes
// too. scanLines() therefore asks only for lines where the parser saw a heading begin.
std::optional<AtxHeading> atxHeading(QStringView line)
{
    const QStringView trimmed = unicode::trimmedSpacesAndTabs(line);
    qsizetype hashes = 0;
    while (hashes < trimmed.size() && trimmed[hashes] == u'#')
        ++hashes;
    if (hashes < 1 || hashes > 6)
        return std::nullopt;
    // Turns down "#2f6fde" and also a tab after the hashes; a line of hashes alone is a heading
    // with empty text.
    if (hashes < trimmed.size() && trimmed[hashes] != u' ')
        return std::nullopt;
    return AtxHeading{unicode::trimmedSpacesAndTabs(trimmed.sliced(hashes)), static_cast<int>(hashes)};
}

// What a line of the manuscript opens at the top level of the Markdown
// block structure. Only there can a line be an abstract's marker or
// heading: a heading-like line inside code, an HTML block or a paragraph
// (a triple-backtick code span that opens a paragraph is no fence) is not.
enum class LineStart : quint8 {
    other,
    heading,
    htmlBlock,
};

// Visits only the direct children of the root, which leaves headings inside quotes and list items
// as LineStart::other.
QList<LineStart> lineStartsOf(const markdown::Document& parsed, qsizetype lineCount)
{
    QList<LineStart> starts(lineCount, LineStart::other);
    for (const markdown::Node block : parsed.root().children()) {
        const markdown::NodeKind kind = block.kind();
        if (kind != markdown::NodeKind::heading && kind != markdown::NodeKind::htmlBlock)
            continue;
        // The parser counts lines from 1, the list from 0. The check below drops blocks that fall
        // outside the manuscript's lines.
        const qsizetype line = block.sourceRange().start.line - 1;
        if (line >= 0 && line < lineCount)
            starts[line] = kind == markdown::NodeKind::heading ? LineStart::heading : LineStart::htmlBlock;
    }
    return starts;
}

QList<LineStart> topLevelLineStarts(QStringView manuscript, qsizetype lineCount)
{
    // The parser also ends a line at a lone carriage return, which here stays
    // part of its line; made a space, it leaves the parser's line numbers
    // those of the lines split at "\n".
    QString text = manuscript.toString();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
            text[i] = u' ';
    }
    const QByteArray utf8 = text.toUtf8();
    markdown::ParseOptions options;
    options.smartPunctuation = false;
    const auto parsed
        = markdown::Document::parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), options);
    // Without a parse no line opens anything, so the whole manuscript ends up in the body and no
    // abstract is found.
    if (!parsed)
        return QList<LineStart>(lineCount, LineStart::other);
    return lineStartsOf(*parsed, lineCount);
}

AbstractScan scanLines(QStringView manuscript, DocumentLanguage defaultLanguage, const QList<LineStart>& lineStarts);

// A marker counts only if an abstract heading follows, so its line is held here until a later line
// decides. The line itself is kept so that it can go back into the body.
struct PendingMarker {
    QStringView line;
    qsizetype index = 0;
    DocumentLanguage language = DocumentLanguage::english;
};

} // namespace

bool isAbstractHeadingTitle(QStringView headingText)
{
    const QString lower = headingText.toString().toLower();
    qsizetype begin = 0;
    qsizetype end = lower.size();
    // Strips any mix of these from both ends, so "Abstract:" gives "abstract". A title made only
    // of them becomes empty, which is not in the set.
    const auto trimmable = [](QChar c) { return c == u':' || c == u'.' || c == u' '; };
    while (begin < end && trimmable(lower[begin]))
        ++begin;
    while (end > begin && trimmable(lower[end - 1]))
        --end;
    return abstractHeadingTitles().contains(lower.sliced(begin, end - begin));
}

const QSet<QString>& abstractHeadingTitles()
{
    // Built once, at the first call. Entries must be lower case, because isAbstractHeadingTitle()
    // lower-cases the heading before the lookup.
    static const QSet<QString> titles{
        u"abstract"_s,
        u"zusammenfassung"_s,
        u"summary"_s,
        u"abriss"_s,
        u"résumé"_s,
        u"resume"_s,
        u"abrégé"_s,
        u"resumen"_s,
    };
    return titles;
}

std::optional<QString> abstractMarkerLanguage(QStringView line)
{
    const QStringView trimmed = unicode::trimmedSpacesAndTabs(line);
    if (!trimmed.startsWith(u"<!--") || !trimmed.endsWith(u"-->"))
        return std::nullopt;
    // The opening "<!--" and closing "-->" take 4 + 3 = 7 characters. A shorter text such as
    // "<!-->" passes both tests above because the two overlap, and slicing it would ask for a
    // negative length.
    const QStringView inner
        = unicode::trimmedSpacesAndTabs(trimmed.size() < 7 ? QStringView() : trimmed.sliced(4, trimmed.size() - 7));
    if (!inner.startsWith(markerWord))
        return std::nullopt;
    return unicode::trimmingSpacesAndTabs(inner.sliced(markerWord.size()));
}

std::optional<QString> headingText(QStringView line)
{
    if (const std::optional<AtxHeading> heading = atxHeading(line))
        return heading->text.toString();
    return std::nullopt;
}

bool parseLinesAlign(QStringView manuscript, const QByteArray& parsed)
{
    for (qsizetype i = 0; i < manuscript.size(); ++i) {
        if (manuscript[i] == u'\r' && (i + 1 == manuscript.size() || manuscript[i + 1] != u'\n'))
            return false;
    }
    // The carriage returns are compared as well, so bytes in which "\r\n" was turned into "\n" do
    // not count as aligned.
    return manuscript.count(u'\n') == parsed.count('\n') && manuscript.count(u'\r') == parsed.count('\r');
}

AbstractScan scanAbstractSections(QStringView manuscript, DocumentLanguage defaultLanguage)
{
    // One more line than line feeds, which gives scanLines() an entry in the list for each line it
    // visits.
    const qsizetype lineCount = manuscript.count(u'\n') + 1;
    return scanLines(manuscript, defaultLanguage, topLevelLineStarts(manuscript, lineCount));
}

AbstractScan scanAbstractSections(
    QStringView manuscript, const markdown::Document& parsed, DocumentLanguage defaultLanguage)
{
    const qsizetype lineCount = manuscript.count(u'\n') + 1;
    return scanLines(manuscript, defaultLanguage, lineStartsOf(parsed, lineCount));
}

namespace {

// Two pieces of state steer the pass: `current`, the index of the open abstract, and `pending`, a
// marker still waiting for its heading. Body lines are kept as views into the manuscript and
// copied only when they are joined at the end.
AbstractScan scanLines(QStringView manuscript, DocumentLanguage defaultLanguage, const QList<LineStart>& lineStarts)
{
    AbstractScan scan;
    QList<QStringView> body;
    std::optional<qsizetype> current;
    std::optional<PendingMarker> pending;
    bool seenUntagged = false;

    const auto append = [&](QStringView line) {
        if (current)
            scan.sections[*current].textLines.append(line.toString());
        else
            body.append(line);
    };
    // Must run before the line at hand is added to the body, or the marker would come out after
    // the text that followed it.
    const auto releasePending = [&] {
        if (pending)
            body.append(pending->line);
        pending.reset();
    };
    const auto endCurrent = [&](qsizetype upperBound) {
        if (current)
            scan.summaries[*current].lineRange.upperBound = upperBound;
        current.reset();
    };

    qsizetype index = 0;
    for (const QStringView line : manuscript.tokenize(u'\n')) {
        const qsizetype i = index++;
        const QStringView trimmed = unicode::trimmedSpacesAndTabs(line);
        const LineStart opens = lineStarts[i];

        if (opens == LineStart::htmlBlock) {
            if (const std::optional<QString> code = abstractMarkerLanguage(trimmed)) {
                // Of two markers in a row the later one counts; the earlier goes to the body as an
                // ordinary line.
                releasePending();
                pending = PendingMarker{line, i, enumFromRawValue<DocumentLanguage>(*code).value_or(defaultLanguage)};
                continue;
            }
        }
        const std::optional<AtxHeading> heading
            = opens == LineStart::heading ? atxHeading(trimmed) : std::optional<AtxHeading>();
        // A heading the parser sees where atxHeading() sees none ("#\tTitle")
        // opens no abstract, but it still ends one: else the abstract would
        // take in the rest of the paper.
        if (!heading && opens == LineStart::heading && trimmed.startsWith(u'#')) {
            endCurrent(i);
            releasePending();
            body.append(line);
            continue;
        }
        if (!heading) {
            // Lines of nothing but spaces and tabs leave the marker waiting, so a gap before the
            // heading is allowed. Other text releases it.
            if (!trimmed.isEmpty())
                releasePending();
            append(line);
            continue;
        }
        // A marked title opens an abstract however many came before. With "# Abstract" and later
        // "# Summary", both unmarked, the second is an ordinary heading that ends the first
        // abstract and goes to the body.
        const bool opensAbstract = isAbstractHeadingTitle(heading->text) && !(seenUntagged && !pending);
        if (!opensAbstract) {
            endCurrent(i);
            releasePending();
            body.append(line);
            continue;
        }
        // The marker belongs to the new abstract, so the previous one ends there: with the marker
        // at 3 and the heading at 5, it ends at 3.
        const qsizetype start = pending ? pending->index : i;
        endCurrent(start);
        const DocumentLanguage language = pending ? pending->language : defaultLanguage;
        const bool tagged = pending.has_value();
        if (!tagged)
            seenUntagged = true;
        scan.sections.append(ScannedAbstractSection{language, {}});
        // The upper bound is provisional; endCurrent() replaces it once the end is known.
        scan.summaries.append(AbstractSectionSummary{
            .language = language,
            .headingText = heading->text.toString(),
            .headingLevel = heading->level,
            .isTagged = tagged,
            .lineRange = {start, i + 1},
            .text = {},
        });
        // Sections and summaries grow together, so one index serves both, and it stays good when
        // the lists reallocate.
        current = scan.sections.size() - 1;
        pending.reset();
    }
    // By now `index` is the line count, which closes an abstract that runs to the end.
    endCurrent(index);
    releasePending();

    qsizetype length = body.isEmpty() ? 0 : body.size() - 1;
    for (const QStringView line : body)
        length += line.size();
    scan.body.reserve(length);
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (i > 0)
            scan.body += u'\n';
        scan.body += body[i];
    }
    return scan;
}

ExtractedAbstracts extracted(AbstractScan scan, DocumentLanguage language)
{
    ExtractedAbstracts result{std::move(scan.body), {}, {}};
    for (const AbstractSectionSummary& summary : scan.summaries)
        result.lineRanges.append(summary.lineRange);
    for (const ScannedAbstractSection& section : scan.sections) {
        result.abstracts.append(
            AbstractSection{section.language, unicode::trimmingWhitespaceAndNewlines(section.textLines.join(u'\n'))});
    }
    // Moving shifts the others by one and keeps their order: en, de, fr with de wanted becomes de,
    // en, fr. The line ranges are not moved, so an index into one list need not fit the other
    // afterwards.
    for (qsizetype i = 0; i < result.abstracts.size(); ++i) {
        if (result.abstracts[i].language == language) {
            if (i > 0)
                result.abstracts.move(i, 0);
            break;
        }
    }
    return result;
}

} // namespace

ExtractedAbstracts extractAbstracts(QStringView manuscript, DocumentLanguage language)
{
    return extracted(scanAbstractSections(manuscript, language), language);
}

ExtractedAbstracts extractAbstracts(QStringView manuscript, const markdown::Document& parsed, DocumentLanguage language)
{
    return extracted(scanAbstractSections(manuscript, parsed, language), language);
}

QString abstractMarker(DocumentLanguage language)
{
    return u"<!-- lumivarka-abstract: "_s + rawValue(language) + u" -->"_s;
}

// The label has to pass isAbstractHeadingTitle(), since a marker before any other heading opens no
// abstract.
QString abstractTemplate(DocumentLanguage language)
{
    return abstractMarker(language) + u"\n## "_s + exportLabels(language).abstract + u"\n\n\n"_s;
}

} // namespace lumivarka::DocumentExporter
