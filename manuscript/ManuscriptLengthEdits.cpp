// The section edits of ManuscriptLength.h.

#include "manuscript/ManuscriptLength.h"

#include "manuscript/internal/ManuscriptLines.h"
#include "platform/Unicode.h"

#include <algorithm>

namespace lumivarka::ManuscriptLength {

namespace {

QStringList splitLines(QStringView text)
{
    QStringList lines;
    // Empty pieces are kept, so joining the lines with "\n" gives the text back exactly: "a\n"
    // becomes "a" and an empty piece.
    for (const QStringView line : text.tokenize(u'\n'))
        lines.append(line.toString());
    return lines;
}

// The lines an edit looks at: all but the empty piece after a final newline
// (or the one empty piece of an empty text).
qsizetype contentLineCount(const QStringList& lines)
{
    return lines.size() - (!lines.isEmpty() && lines.last().isEmpty() ? 1 : 0);
}

// Collapses only the content lines, so the empty piece after a final newline is not merged with a
// blank line before it: "a\n\n" stays as it is instead of shrinking to "a\n".
QString tidied(QStringList lines)
{
    return collapseBlankLines(lines, contentLineCount(lines)).join(u'\n');
}

// The blank lines and line breaks that end `text`, empty for a text of only
// such.
QStringView endingBreaks(QStringView text)
{
    qsizetype at = text.size();
    while (at > 0 && unicode::isWhitespaceOrNewline(text[at - 1].unicode()))
        --at;
    return at == 0 ? QStringView() : text.sliced(at);
}

// The section at `ordinal`, which is also its index because scan() numbers sections by position.
// It is returned as a copy, so a caller may pass a temporary list.
std::optional<ManuscriptSection> section(const QList<ManuscriptSection>& sections, int ordinal)
{
    if (ordinal < 0 || ordinal >= sections.size())
        return std::nullopt;
    return sections[ordinal];
}

QString headingLine(int level, QStringView title)
{
    QString line(level, u'#');
    line += u' ';
    line += title;
    return line;
}

} // namespace

std::optional<QString> renameSection(QStringView manuscript, int ordinal, QStringView title, DocumentLanguage language)
{
    const QStringView trimmedTitle = unicode::trimmedSpacesAndTabs(title);
    if (trimmedTitle.isEmpty())
        return std::nullopt;
    const std::optional<ManuscriptSection> renamed = section(ManuscriptSection::scan(manuscript, language), ordinal);
    // scan() has already dropped a closing "#" run from the title, so renaming "# A #" to "A"
    // counts as unchanged and the line keeps its run.
    if (!renamed || renamed->title == trimmedTitle)
        return std::nullopt;
    QStringList lines = splitLines(manuscript);
    const QStringView line = unicode::trimmedSpacesAndTabs(lines[renamed->headingLine]);
    qsizetype hashes = 0;
    while (hashes < line.size() && line[hashes] == u'#')
        ++hashes;
    // The run is taken from the line itself, as the section's level is capped at 3: a "#####"
    // heading keeps its five. The new line is built apart because `line` still points into the
    // string it replaces.
    QString renamedLine = line.first(hashes).toString();
    renamedLine += u' ';
    renamedLine += trimmedTitle;
    lines[renamed->headingLine] = renamedLine;
    return lines.join(u'\n');
}

std::optional<QString> moveSection(
    QStringView manuscript, int ordinal, std::optional<int> before, int level, DocumentLanguage language)
{
    if (level < 1 || level > 3)
        return std::nullopt;
    const QList<ManuscriptSection> sections = ManuscriptSection::scan(manuscript, language);
    const std::optional<ManuscriptSection> moved = section(sections, ordinal);
    if (!moved)
        return std::nullopt;
    const auto [lower, upper] = moved->lineRange;
    std::optional<ManuscriptSection> target;
    if (before) {
        target = section(sections, *before);
        // Into its own subsections: the section would have to contain itself.
        if (!target || (*before > ordinal && target->headingLine < upper))
            return std::nullopt;
    }

    QStringList lines = splitLines(manuscript);
    // Levels shift before anything is cut, while the scan's line numbers still fit `lines`. Going
    // from 1 to 2 turns "#", "##", "###" into "##", "###", "###", since 3 is the deepest.
    if (level != moved->level) {
        for (const ManuscriptSection& inner : sections) {
            if (inner.headingLine >= lower && inner.headingLine < upper)
                shiftHeadingLevel(lines, inner.headingLine, level - moved->level);
        }
    }
    const qsizetype endOfText = contentLineCount(lines);
    const QStringList block = lines.mid(lower, upper - lower);
    lines.remove(lower, upper - lower);

    qsizetype insertion = 0;
    if (!target)
        insertion = endOfText - block.size();
    else
        insertion = target->headingLine - (target->headingLine >= upper ? block.size() : 0);
    insertBlock(block, lines, insertion, !target);

    QString result = tidied(std::move(lines));
    // How the text ends is the file's, not the moved section's: a section
    // moved away from the end leaves it as it was.
    result.chop(endingBreaks(result).size());
    result += endingBreaks(manuscript);
    // Compared as finished text, since a valid target can still leave the section where it was,
    // for example the section that already follows it.
    if (result == manuscript)
        return std::nullopt;
    return result;
}

std::optional<QString> insertSection(
    QStringView manuscript, std::optional<int> after, int level, QStringView title, DocumentLanguage language)
{
    const QStringView trimmedTitle = unicode::trimmedSpacesAndTabs(title);
    if (trimmedTitle.isEmpty() || level < 1 || level > 3)
        return std::nullopt;
    const QString heading = headingLine(level, trimmedTitle);
    // The newline gives the block a trailing blank line, which insertBlock() keeps in front of
    // following text and drops at the end.
    if (!after)
        return appendBlock(heading + u'\n', manuscript, language);

    const std::optional<ManuscriptSection> previous = section(ManuscriptSection::scan(manuscript, language), *after);
    if (!previous)
        return std::nullopt;
    QStringList lines = splitLines(manuscript);
    const qsizetype at = previous->lineRange.upperBound;
    // At the end of the text the block goes in before the empty piece, so "# A\n" with a new "##
    // B" becomes "# A\n\n## B\n".
    insertBlock({heading, QString()}, lines, at, at == contentLineCount(lines));
    return tidied(std::move(lines));
}

QString appendBlock(QStringView block, QStringView manuscript, DocumentLanguage language)
{
    QStringList lines = splitLines(manuscript);
    const qsizetype endOfText = contentLineCount(lines);
    const QList<LineRange> abstracts = internal::abstractLineRanges(manuscript, language);

    // Looks for the first non-blank line outside the abstracts. Lines and ranges advance together,
    // which relies on the ranges being in line order.
    bool bodyHasText = false;
    auto abstract = abstracts.cbegin();
    for (qsizetype i = 0; i < endOfText && !bodyHasText; ++i) {
        while (abstract != abstracts.cend() && abstract->upperBound <= i)
            ++abstract;
        const bool inAbstract = abstract != abstracts.cend() && abstract->lowerBound <= i;
        bodyHasText = !inAbstract && !unicode::isBlank(lines[i]);
    }
    qsizetype at = endOfText;
    if (!bodyHasText && !abstracts.isEmpty()) {
        qsizetype lastAbstractEnd = 0;
        for (const LineRange& range : abstracts)
            lastAbstractEnd = std::max(lastAbstractEnd, range.upperBound);
        // The abstract scan counts the empty piece after a final newline as a
        // line; a block put after it would land behind the text's end.
        at = std::min(lastAbstractEnd, endOfText);
    }
    insertBlock(splitLines(block), lines, at, at == endOfText);
    return tidied(std::move(lines));
}

void shiftHeadingLevel(QStringList& lines, qsizetype line, int delta)
{
    if (line < 0 || line >= lines.size())
        return;
    const QStringView trimmed = unicode::trimmedSpacesAndTabs(lines[line]);
    qsizetype hashes = 0;
    while (hashes < trimmed.size() && trimmed[hashes] == u'#')
        ++hashes;
    // `line` must be a heading: the lower bound of 1 would give a "#" even to a line without one.
    // Two "#" and a delta of 2 make 4, cut to 3.
    const int level = std::clamp(static_cast<int>(hashes) + delta, 1, 3);
    QString shifted(level, u'#');
    shifted += trimmed.sliced(hashes);
    lines[line] = shifted;
}

void insertBlock(QStringList block, QStringList& lines, qsizetype at, bool atEnd)
{
    at = std::clamp<qsizetype>(at, 0, lines.size());
    if (atEnd) {
        while (!block.isEmpty() && unicode::isBlank(block.last()))
            block.removeLast();
    } else if (block.isEmpty() || !unicode::isBlank(block.last())) {
        block.append(QString());
    }
    // A blank line already at lines[at] is not looked at and can double the block's own; the edits
    // here shrink that afterwards with collapseBlankLines().
    if (at > 0 && !unicode::isBlank(lines[at - 1]))
        block.prepend(QString());
    lines = lines.first(at) + block + lines.sliced(at);
}

QStringList collapseBlankLines(const QStringList& lines, qsizetype upTo)
{
    upTo = std::clamp<qsizetype>(upTo, 0, lines.size());
    QStringList result;
    result.reserve(lines.size());
    internal::FenceTracker fences;
    for (qsizetype i = 0; i < upTo; ++i) {
        const QString& line = lines[i];
        // The tracker carries its state from line to line, so it must see each line once and in
        // order; blank lines in code are kept.
        if (fences.isFenceOrInside(unicode::trimmedSpacesAndTabs(line))) {
            result.append(line);
            continue;
        }
        if (!unicode::isBlank(line) || result.isEmpty() || !unicode::isBlank(result.last()))
            result.append(line);
    }
    for (qsizetype i = upTo; i < lines.size(); ++i)
        result.append(lines[i]);
    return result;
}

} // namespace lumivarka::ManuscriptLength
