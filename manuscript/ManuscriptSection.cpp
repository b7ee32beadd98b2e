/*
 * Turns the ATX headings of a manuscript into numbered sections with line ranges. scan() gets the
 * abstract ranges, then works in two passes: one over the lines gathers headings outside fences
 * and abstracts, one over the headings settles where each section ends. Between the passes titles
 * are only views into the manuscript, copied when a section is built. attachTexts() stands apart
 * and fills abstract summaries from their scanned lines.
 */
#include "manuscript/ManuscriptSection.h"

#include "manuscript/internal/ManuscriptLines.h"
#include "platform/Unicode.h"

#include <algorithm>

namespace lumivarka {

namespace {

struct Heading {
    int level = 0;
    QStringView title;
    qsizetype line = 0;
};

std::optional<Heading> heading(QStringView trimmed, qsizetype line)
{
    qsizetype hashes = 0;
    while (hashes < trimmed.size() && trimmed[hashes] == u'#')
        ++hashes;
    // "##" alone is no heading, as trimming left nothing after the run; "# #" is one, with an
    // empty title.
    if (hashes < 1 || hashes > 6 || hashes == trimmed.size() || !unicode::isSpaceOrTab(trimmed[hashes].unicode()))
        return std::nullopt;
    QStringView title = unicode::trimmedSpacesAndTabs(trimmed.sliced(hashes));
    while (title.endsWith(u'#'))
        title.chop(1);
    title = unicode::trimmedSpacesAndTabs(title);
    return Heading{static_cast<int>(hashes), title, line};
}

} // namespace

QList<ManuscriptSection> ManuscriptSection::scan(QStringView manuscript, DocumentLanguage language)
{
    const QList<LineRange> abstracts = internal::abstractLineRanges(manuscript, language);
    QList<Heading> headings;
    internal::FenceTracker fences;
    qsizetype pieces = 0;
    auto abstract = abstracts.cbegin();
    for (const QStringView line : manuscript.tokenize(u'\n')) {
        const qsizetype index = pieces++;
        const QStringView trimmed = unicode::trimmedSpacesAndTabs(line);
        // The tracker must see every line, those of abstracts too, so that a fence opened in an
        // abstract is still followed.
        if (fences.isFenceOrInside(trimmed))
            continue;
        // Abstract ranges come in line order and never overlap.
        while (abstract != abstracts.cend() && abstract->upperBound <= index)
            ++abstract;
        if (abstract != abstracts.cend() && abstract->lowerBound <= index)
            continue;
        if (const std::optional<Heading> found = heading(trimmed, index))
            headings.append(*found);
    }
    const qsizetype lineCount = pieces - (manuscript.endsWith(u'\n') ? 1 : 0);

    QList<ManuscriptSection> sections;
    sections.reserve(headings.size());
    // Headings whose range is still open, levels strictly rising from the
    // bottom: a new heading closes every open one of its level or deeper.
    QList<qsizetype> open;
    for (qsizetype i = 0; i < headings.size(); ++i) {
        const Heading& h = headings[i];
        // Uncapped levels are compared, so "####" nests under "###" though both are stored as 3.
        // With levels 1, 2, 3, 2 the last heading closes the 3 and the first 2, while the 1 runs
        // on to the line count.
        while (!open.isEmpty() && headings[open.last()].level >= h.level) {
            sections[open.last()].lineRange.upperBound = h.line;
            open.removeLast();
        }
        sections.append(ManuscriptSection{
            .ordinal = static_cast<int>(i),
            .level = std::min(h.level, 3),
            .title = h.title.toString(),
            .headingLine = h.line,
            .lineRange = {h.line, lineCount},
        });
        open.append(i);
    }
    return sections;
}

QList<AbstractSectionSummary> attachTexts(
    QList<AbstractSectionSummary> summaries, const QList<DocumentExporter::ScannedAbstractSection>& scanned)
{
    // A summary without a scanned partner keeps the text it came with.
    const qsizetype pairs = std::min(summaries.size(), scanned.size());
    for (qsizetype i = 0; i < pairs; ++i)
        summaries[i].text = unicode::trimmingWhitespaceAndNewlines(scanned[i].textLines.join(u'\n'));
    return summaries;
}

} // namespace lumivarka
