/*
 * Turns the headings, figures and tables of a Markdown text into section numbers, a contents block
 * and the lists of figures and tables. Numbering scans raw lines, carrying a fence state from line
 * to line so that "#" lines in code are passed over; the contents and the lists read a parse
 * instead. The two meet in the collectHeadings() overload with line numbers, which joins a parsed
 * heading to its number by source line. Where an overload takes a text and parses it, a failed
 * parse gives an empty result.
 */
#include "export/pipeline/SectionStructure.h"

#include "manuscript/ProtectedSpans.h"
#include "markdown/QtText.h"
#include "markdown/Walker.h"
#include "model/LanguageLabels.h"
#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka::DocumentExporter {

namespace {

constexpr QChar emSpace(0x2003);

qsizetype leadingRun(QStringView text, QChar character)
{
    qsizetype count = 0;
    while (count < text.size() && text[count] == character)
        ++count;
    return count;
}

// Calls `each` with every heading under `root` and the text it shows:
// payloads restored, blanks at its ends trimmed.
template <typename Each>
void forEachHeading(markdown::Node root, Each each)
{
    markdown::Walker walker(root);
    while (const auto event = walker.next()) {
        if (!event->entering)
            continue;
        const auto heading = event->node.as<markdown::Heading>();
        if (!heading)
            continue;
        // The inlines are read through children() below and a heading cannot hold another heading,
        // so the walk need not go deeper.
        walker.skipChildren();
        std::string plain;
        for (const markdown::Node child : heading->children())
            plain += child.plainText();
        // Trimming comes last, so blanks that a restored payload brings to either end go too.
        each(*heading, unicode::trimmingSpacesAndTabs(internal::restorePayloads(markdown::toQString(plain))));
    }
}

} // namespace

// Must see every line in order, since the state is all it knows of the lines before. The state
// keeps the whole opening run, so a fence closes only at a run of the same character that is at
// least as long: after four backticks, a line of three still lies inside.
bool advanceFence(FenceState& state, QStringView line)
{
    const QStringView trimmed = unicode::trimmedSpacesAndTabs(line);
    if (state.open) {
        if (trimmed.startsWith(*state.open))
            state.open.reset();
        return true;
    }
    if (trimmed.isEmpty() || (trimmed.front() != u'`' && trimmed.front() != u'~'))
        return false;
    const qsizetype run = leadingRun(trimmed, trimmed.front());
    if (run < 3)
        return false;
    state.open = trimmed.first(run).toString();
    return true;
}

std::optional<int> headingLevel(QStringView line)
{
    const qsizetype hashes = leadingRun(line, u'#');
    // The size check also guards the read of line[hashes] below: for "##" the count is 2, equal to
    // the size, and the line is no heading.
    if (hashes < 1 || hashes > 6 || hashes >= line.size())
        return std::nullopt;
    if (line[hashes] != u' ' && line[hashes] != u'\t')
        return std::nullopt;
    return static_cast<int>(hashes);
}

// Works in two passes, because the shallowest level must be known before the first number is
// given: with levels 2 and 3 in use, level 2 counts as depth 0 and gets the single-part numbers.
QStringList sectionNumbers(QStringView text)
{
    const QList<QStringView> lines = text.split(u'\n');
    QStringList numbers(lines.size());
    std::optional<int> smallest;
    FenceState fence;
    for (const QStringView line : lines) {
        if (advanceFence(fence, line))
            continue;
        if (const auto level = headingLevel(line))
            smallest = std::min(smallest.value_or(*level), *level);
    }
    if (!smallest)
        return numbers;

    // A text that ends inside an unclosed fence leaves the state open; without this reset the
    // second pass would start as if its first line were in code.
    fence = {};
    QList<int> counters;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<int> level = advanceFence(fence, lines[i]) ? std::nullopt : headingLevel(lines[i]);
        if (!level)
            continue;
        const qsizetype depth = *level - *smallest;
        // One counter per depth. Going back up drops the deeper counters, so they restart under
        // the next heading; going down fills skipped depths with 1 and adds a 0 for the increment
        // below. Levels 2, 4, 3 give depths 0, 2, 1: first [1], then [1,1,1], then the list is cut
        // to [1,1] and raised to [1,2], so the numbers are "1", "1.1.1" and "1.2".
        if (depth < counters.size())
            counters.resize(depth + 1);
        else {
            while (counters.size() < depth)
                counters.append(1);
            counters.append(0);
        }
        ++counters[depth];
        QStringList parts;
        for (const int counter : counters)
            parts.append(QString::number(counter));
        numbers[i] = parts.join(u'.');
    }
    return numbers;
}

QString numberSections(QStringView text)
{
    const QStringList numbers = sectionNumbers(text);
    const QList<QStringView> lines = text.split(u'\n');
    QStringList result;
    result.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (numbers[i].isEmpty()) {
            result.append(lines[i].toString());
            continue;
        }
        // A number exists only where headingLevel() found a level, so the dereference holds. Both
        // functions split at "\n", which keeps the indexes of numbers and lines in step.
        const int level = *headingLevel(lines[i]);
        const QString heading = unicode::trimmingSpacesAndTabs(lines[i].sliced(level));
        result.append(QString(level, u'#') + u' ' + numbers[i] + u' ' + heading);
    }
    return result.join(u'\n');
}

QList<HeadingInfo> collectHeadings(QStringView text)
{
    const auto document = markdown::parse(text.toString());
    if (!document)
        return {};
    return collectHeadings(*document);
}

QList<HeadingInfo> collectHeadings(const markdown::Document& document)
{
    QList<HeadingInfo> headings;
    forEachHeading(document.root(), [&](const markdown::Heading& heading, const QString& text) {
        if (!text.isEmpty())
            headings.append(HeadingInfo{text, heading.level()});
    });
    return headings;
}

QList<HeadingInfo> collectHeadings(
    const markdown::Document& document, const TopLevelFilter& keep, const QStringList& lineNumbers)
{
    QList<HeadingInfo> headings;
    for (const markdown::Node block : document.root().children()) {
        if (!keep(block))
            continue;
        forEachHeading(block, [&](const markdown::Heading& heading, QString text) {
            // Source lines count from 1 and the list from 0. value() gives an empty string outside
            // the list, so a heading without an entry keeps its plain text.
            const QString number = lineNumbers.value(heading.sourceRange().start.line - 1);
            // The number is added before the test for emptiness, so a numbered heading without
            // text is still listed, by its number alone.
            if (!number.isEmpty())
                text = unicode::trimmingSpacesAndTabs(number + u' ' + text);
            if (!text.isEmpty())
                headings.append(HeadingInfo{text, heading.level()});
        });
    }
    return headings;
}

QString tableOfContents(QStringView text, bool numbered, const QString& title)
{
    return tableOfContents(collectHeadings(text), numbered, title);
}

QString tableOfContents(const QList<HeadingInfo>& headings, bool numbered, const QString& title)
{
    if (headings.isEmpty())
        return QString();
    QStringList lines;
    // The flag only chooses the layout; the numbers must already be part of the heading texts. Six
    // is the deepest heading level, so the minimum starts there, and the indent is relative to it:
    // levels 2 and 3 get no em space and one. Two blanks before a newline make a hard break.
    if (numbered) {
        int smallest = 6;
        for (const HeadingInfo& heading : headings)
            smallest = std::min(smallest, heading.level);
        for (const HeadingInfo& heading : headings)
            lines.append(QString(heading.level - smallest, emSpace) + heading.text);
        return u"## "_s + title + u"\n\n"_s + lines.join(u"  \n"_s);
    }
    lines.append(u"## "_s + title);
    for (const HeadingInfo& heading : headings)
        lines.append(u"  "_s.repeated(heading.level - 1) + u"- "_s + heading.text);
    return lines.join(u'\n');
}

// The first inline that is neither a break nor blank text decides. Text after the image does not
// matter, but an image inside a link or emphasis is not taken, because the wrapping node comes
// first.
std::optional<markdown::Node> figureImage(markdown::Node paragraph)
{
    for (const markdown::Node child : paragraph.children()) {
        switch (child.kind()) {
        case markdown::NodeKind::image:
            return child;
        case markdown::NodeKind::softBreak:
        case markdown::NodeKind::lineBreak:
            continue;
        case markdown::NodeKind::text:
            if (unicode::trimmedSpacesAndTabs(markdown::toQString(child.literal())).isEmpty())
                continue;
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString listEntry(const QString& label, int number, const QString& caption)
{
    QString entry = label + u' ' + QString::number(number);
    const QString trimmed = unicode::trimmingWhitespaceAndNewlines(caption);
    if (!trimmed.isEmpty())
        entry += emSpace + trimmed;
    return entry;
}

QString listSection(const QString& title, const QStringList& entries)
{
    if (entries.isEmpty())
        return QString();
    return u"## "_s + title + u"\n\n"_s + entries.join(u"  \n"_s);
}

QString figureAndTableLists(QStringView text, const DocumentLabels& labels)
{
    const auto document = markdown::parse(text.toString());
    if (!document)
        return QString();
    return figureAndTableLists(*document, labels);
}

QString figureAndTableLists(const markdown::Document& document, const DocumentLabels& labels)
{
    return figureAndTableLists(document, labels, [](markdown::Node) { return true; });
}

QString figureAndTableLists(
    const markdown::Document& document, const DocumentLabels& labels, const TopLevelFilter& keep)
{
    QStringList figures;
    QStringList tables;
    // Set by a caption comment and used up by the next table. Blocks in between do not clear it,
    // and a later caption comment replaces an earlier one.
    std::optional<QString> pendingCaption;
    for (const markdown::Node block : document.root().children()) {
        if (!keep(block))
            continue;
        switch (block.kind()) {
        case markdown::NodeKind::htmlBlock: {
            const QString raw = internal::restorePayloads(markdown::toQString(block.literal()));
            qsizetype from = 0;
            while (true) {
                const qsizetype start = raw.indexOf(u"<!--"_s, from);
                if (start < 0)
                    break;
                // Searching from behind the four-character opener keeps the end from overlapping
                // it, so the length passed to sliced() below cannot be negative.
                const qsizetype end = raw.indexOf(u"-->"_s, start + 4);
                if (end < 0)
                    break;
                from = end + 3;
                const QStringView inner
                    = unicode::trimmedSpacesAndTabs(QStringView(raw).sliced(start + 4, end - start - 4));
                // 18 is the length of the "lumivarka-caption:" prefix, and must change with it;
                // "lumivarka-caption: Doses" leaves "Doses".
                if (inner.startsWith(u"lumivarka-caption:"_s))
                    pendingCaption = unicode::trimmingSpacesAndTabs(inner.sliced(18));
            }
            break;
        }
        case markdown::NodeKind::paragraph:
            if (const auto image = figureImage(block)) {
                figures.append(listEntry(labels.kindName(ReferenceKind::figure), static_cast<int>(figures.size() + 1),
                    internal::restorePayloads(markdown::toQString(image->plainText()))));
            }
            break;
        case markdown::NodeKind::table:
            // The number is the count of tables listed so far plus one, so tables in blocks that
            // `keep` refuses use up no number. Figures are counted the same way.
            tables.append(listEntry(labels.kindName(ReferenceKind::table), static_cast<int>(tables.size() + 1),
                pendingCaption.value_or(QString())));
            pendingCaption.reset();
            break;
        default:
            break;
        }
    }
    const ExportLabels& words = exportLabels(labels.language);
    QStringList lists;
    // Empty lists are dropped before joining, so a paper with tables only gets no leading blank
    // lines.
    for (const QString& list : {listSection(words.figures, figures), listSection(words.tables, tables)}) {
        if (!list.isEmpty())
            lists.append(list);
    }
    return lists.join(u"\n\n"_s);
}

} // namespace lumivarka::DocumentExporter
