/*
 * Builds the outline in two passes: a scan splits the abstracts from the body, then the Markdown
 * parser reads the headings of that body. The parser counts lines of the body alone, so its line
 * numbers are mapped back to manuscript lines before they reach an item. Section numbering is
 * separate and works from a list of levels.
 */
#include "inspector/outline/OutlineNavigation.h"

#include "manuscript/AbstractSections.h"
#include "markdown/QtText.h"
#include "markdown/Walker.h"
#include "platform/RawEnum.h"

namespace lumivarka::OutlineNavigation {

namespace {

// The manuscript line of each line of the body: the lines outside the
// abstracts, in order.
QList<qsizetype> bodyLineNumbers(QStringView markdown, const QList<AbstractSectionSummary>& abstracts)
{
    // Lines and abstracts are walked side by side, so the abstracts must come in ascending line
    // order. Ranges exclude their upper bound: in a six-line text with an abstract at 0 to 3, the
    // result is 3, 4, 5.
    QList<qsizetype> lines;
    qsizetype index = 0;
    auto abstract = abstracts.cbegin();
    for ([[maybe_unused]] const QStringView line : markdown.tokenize(u'\n')) {
        while (abstract != abstracts.cend() && abstract->lineRange.upperBound <= index)
            ++abstract;
        if (abstract == abstracts.cend() || index < abstract->lineRange.lowerBound)
            lines.append(index);
        ++index;
    }
    return lines;
}

QString headingText(markdown::Node heading)
{
    QString text;
    for (const markdown::Node child : heading.children())
        if (child.kind() == markdown::NodeKind::text)
            text += markdown::toQString(child.literal());
    return text;
}

} // namespace

Outline outline(QStringView markdown, DocumentLanguage language)
{
    Outline result;
    const DocumentExporter::AbstractScan scan = DocumentExporter::scanAbstractSections(markdown, language);
    const bool singleInPaperLanguage = scan.summaries.size() == 1 && scan.summaries.first().language == language;
    for (const AbstractSectionSummary& summary : scan.summaries) {
        OutlineItem item{.id = QUuid::createUuid(), .text = summary.headingText, .level = summary.headingLevel};
        if (!singleInPaperLanguage)
            item.badge = rawValue(summary.language).toUpper();
        result.abstracts.append(item);
    }

    const auto parsed = markdown::parse(scan.body);
    // When parsing fails, the abstracts already found are still returned, with no sections.
    if (!parsed)
        return result;
    const QList<qsizetype> lineOfBodyLine = bodyLineNumbers(markdown, scan.summaries);
    markdown::Walker walker(parsed->root());
    while (const auto event = walker.next()) {
        if (!event->entering || event->node.kind() != markdown::NodeKind::heading)
            continue;
        walker.skipChildren();
        const QString text = headingText(event->node);
        if (text.isEmpty())
            continue;
        const auto heading = event->node.as<markdown::Heading>();
        OutlineItem item{.id = QUuid::createUuid(), .text = text, .level = heading->level()};
        // Taken before the append, so the ordinal equals the item's index; headings skipped for
        // having no text use up no ordinal.
        item.ordinal = int(result.sections.size());
        const markdown::SourceRange range = event->node.sourceRange();
        // Parser lines start at 1, the list at 0.
        if (range.isKnown() && range.start.line - 1 < lineOfBodyLine.size())
            item.headingLine = lineOfBodyLine[range.start.line - 1];
        result.sections.append(item);
    }
    return result;
}

QStringList sectionNumbers(const QList<int>& levels)
{
    QStringList numbers;
    QList<int> counters;
    for (const int given : levels) {
        // Levels 1, 3, 2, 1 give "1", "1.1.1", "1.2", "2": going deeper fills up with ones, while
        // an equal or shallower level drops the deeper counters and raises the last one left.
        const int level = std::max(1, given);
        if (counters.size() < level) {
            while (counters.size() < level)
                counters.append(1);
        } else {
            counters.resize(level);
            ++counters.last();
        }
        QStringList parts;
        for (const int counter : counters)
            parts.append(QString::number(counter));
        numbers.append(parts.join(u'.'));
    }
    return numbers;
}

} // namespace lumivarka::OutlineNavigation
