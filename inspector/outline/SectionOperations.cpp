/*
 * Turns one structure command into a new manuscript text, with an empty optional as the sign of
 * refusal throughout. The text is scanned for sections and parsed for its outline, and both must
 * agree before the command is handed to the helper for its kind. What the helper returns then goes
 * through abstractsFirst. Finding the section for the caret is a separate step that needs scans of
 * the text before and after the edit, because ordinals hold for one text alone.
 */
#include "inspector/outline/SectionOperations.h"

#include "manuscript/AbstractsFirst.h"
#include "manuscript/ManuscriptLength.h"
#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka::SectionOperations {

namespace {

// Merges several lambdas into one visitor for std::visit. A command kind without a matching lambda
// fails to compile, so a new kind has to be handled in each visit here.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

bool isValid(int ordinal, const QList<ManuscriptSection>& sections)
{
    return ordinal >= 0 && ordinal < sections.size();
}

QStringList linesOf(QStringView markdown)
{
    QStringList lines;
    for (const QStringView line : markdown.tokenize(u'\n'))
        lines.append(line.toString());
    return lines;
}

std::optional<QString> renamed(const StructureOp::Rename& op, QStringView markdown,
    const QList<ManuscriptSection>& sections, const QList<OutlineItem>& outline)
{
    const QString title = unicode::trimmedSpacesAndTabs(op.title).toString();
    // The order of the tests matters: the ordinal is checked before it indexes the outline. That
    // check against the sections covers the outline too, since the caller has made sure both lists
    // have the same length.
    if (title.isEmpty() || !isValid(op.ordinal, sections) || title == outline[op.ordinal].text)
        return std::nullopt;
    QStringList lines = linesOf(markdown);
    const QStringView line = unicode::trimmedSpacesAndTabs(lines[sections[op.ordinal].headingLine]);
    qsizetype hashes = 0;
    while (hashes < line.size() && line[hashes] == u'#')
        ++hashes;
    // The heading is rebuilt from its leading hashes and the new title, so "  ## Old ##" renamed
    // to "Methods" becomes "## Methods", without indentation or closing hashes. The result is a
    // string of its own because `line` is a view into the entry that is about to be replaced.
    const QString replacement = line.first(hashes).toString() + u' ' + title;
    if (replacement == lines[sections[op.ordinal].headingLine])
        return std::nullopt;
    lines[sections[op.ordinal].headingLine] = replacement;
    return lines.join(u'\n');
}

std::optional<QString> relevelled(
    const StructureOp::SetLevel& op, QStringView markdown, const QList<ManuscriptSection>& sections)
{
    if (op.level < 1 || op.level > 3 || !isValid(op.ordinal, sections))
        return std::nullopt;
    const ManuscriptSection& section = sections[op.ordinal];
    const int delta = op.level - section.level;
    if (delta == 0)
        return std::nullopt;
    QStringList lines = linesOf(markdown);
    // The section's line range takes in its subsections, and all of them get the same delta:
    // raising a level 2 section to level 1 passes -1 for its level 3 subsections as well.
    for (const ManuscriptSection& inner : sections)
        if (inner.headingLine >= section.lineRange.lowerBound && inner.headingLine < section.lineRange.upperBound)
            ManuscriptLength::shiftHeadingLevel(lines, inner.headingLine, delta);
    return lines.join(u'\n');
}

std::optional<QString> moved(const StructureOp::Move& op, QStringView markdown, DocumentLanguage language,
    const QList<ManuscriptSection>& sections)
{
    if (op.level < 1 || op.level > 3 || !isValid(op.ordinal, sections))
        return std::nullopt;
    if (op.before) {
        if (!isValid(*op.before, sections))
            return std::nullopt;
        const ManuscriptSection& section = sections[op.ordinal];
        const qsizetype target = sections[*op.before].headingLine;
        // A target heading further down the section's own range would put the section inside
        // itself. Naming the section itself as the target passes, since such a move can still
        // change its level.
        if (*op.before != op.ordinal && target >= section.lineRange.lowerBound && target < section.lineRange.upperBound)
            return std::nullopt;
    }
    std::optional<QString> result = ManuscriptLength::moveSection(markdown, op.ordinal, op.before, op.level, language);
    // An unchanged text counts as a refusal, so the caller loads nothing and no empty undo step
    // arises.
    if (result && *result == markdown)
        return std::nullopt;
    return result;
}

std::optional<QString> inserted(const StructureOp::Insert& op, QStringView markdown, DocumentLanguage language,
    const QList<ManuscriptSection>& sections)
{
    if (op.after && !isValid(*op.after, sections))
        return std::nullopt;
    return ManuscriptLength::insertSection(markdown, op.after, op.level, op.title, language);
}

} // namespace

bool outlineMatchesSections(const QList<OutlineItem>& outline, const QList<ManuscriptSection>& sections)
{
    // Agreement at each index is what lets an ordinal from the outline address the same heading in
    // the scan. Two empty lists agree, so a first section can be inserted into a manuscript
    // without headings.
    if (outline.size() != sections.size())
        return false;
    for (qsizetype i = 0; i < outline.size(); ++i)
        if (outline[i].headingLine != sections[i].headingLine || outline[i].level != sections[i].level)
            return false;
    return true;
}

std::optional<QString> restructuredMarkdown(const StructureOp& op, QStringView markdown, DocumentLanguage language)
{
    const QList<ManuscriptSection> sections = ManuscriptSection::scan(markdown, language);
    const QList<OutlineItem> outline = OutlineNavigation::outline(markdown, language).sections;
    if (!outlineMatchesSections(outline, sections))
        return std::nullopt;
    const std::optional<QString> edited = std::visit(
        Overloaded{
            [&](const StructureOp::Rename& rename) { return renamed(rename, markdown, sections, outline); },
            [&](const StructureOp::SetLevel& level) { return relevelled(level, markdown, sections); },
            [&](const StructureOp::Move& move) { return moved(move, markdown, language, sections); },
            [&](const StructureOp::Insert& insert) { return inserted(insert, markdown, language, sections); },
        },
        op.value);
    if (!edited)
        return std::nullopt;
    // This step may reorder lines, so line numbers and ranges from the scan above must not be used
    // on the returned text.
    return abstractsFirst(*edited, language);
}

std::optional<int> selectionTarget(
    const StructureOp& op, const QList<ManuscriptSection>& before, const QList<ManuscriptSection>& after)
{
    const auto count = [](const QList<ManuscriptSection>& scan) { return int(scan.size()); };
    return std::visit(Overloaded{
                          [&](const StructureOp::Rename& rename) -> std::optional<int> {
                              // A rename keeps the section's place in the order, so its ordinal
                              // carries over as long as the new scan still has that many sections.
                              return rename.ordinal < count(after) ? std::optional(rename.ordinal) : std::nullopt;
                          },
                          [&](const StructureOp::SetLevel& level) -> std::optional<int> {
                              return level.ordinal < count(after) ? std::optional(level.ordinal) : std::nullopt;
                          },
                          [&](const StructureOp::Move& move) -> std::optional<int> {
                              if (move.ordinal < 0 || move.ordinal >= count(before))
                                  return std::nullopt;
                              const LineRange range = before[move.ordinal].lineRange;
                              int moved = 0;
                              // Counts the section together with its subsections, which travel as
                              // one block.
                              for (const ManuscriptSection& section : before)
                                  if (section.headingLine >= range.lowerBound && section.headingLine < range.upperBound)
                                      ++moved;
                              // Moved to the end, the block takes the last places: with six
                              // sections and a block of two, its first heading gets ordinal 4.
                              if (!move.before)
                                  return count(after) - moved;
                              // Moving down, the block leaves a gap ahead of the target, so the
                              // target's ordinal shrinks by the block's size: sections 1 and 2
                              // moved before 5 start at 5 - 2 = 3. Moving up, the block takes over
                              // the target's ordinal.
                              return move.ordinal < *move.before ? *move.before - moved : *move.before;
                          },
                          [&](const StructureOp::Insert& insert) -> std::optional<int> {
                              const std::optional<int> last
                                  = after.isEmpty() ? std::nullopt : std::optional(count(after) - 1);
                              if (!insert.after || *insert.after < 0 || *insert.after >= count(before))
                                  return last;
                              // The new heading goes in where the old section ended, so it is the
                              // first heading at or after that line, even with blank lines in
                              // between. This relies on the lines ahead of that point keeping
                              // their numbers.
                              const qsizetype end = before[*insert.after].lineRange.upperBound;
                              for (const ManuscriptSection& section : after)
                                  if (section.headingLine >= end)
                                      return section.ordinal;
                              return last;
                          },
                      },
        op.value);
}

std::optional<QString> appendedStructure(QStringView block, QStringView markdown, DocumentLanguage language)
{
    // A block of blank lines adds nothing; its lines would only pad the end.
    if (unicode::trimmingWhitespaceAndNewlines(block).isEmpty())
        return std::nullopt;
    QString result = ManuscriptLength::appendBlock(block, markdown, language);
    // Same answer as for a blank block, so the caller treats both as a refusal.
    if (result == markdown)
        return std::nullopt;
    return result;
}

QString actionName(const StructureOp& op)
{
    return std::visit(Overloaded{
                          [](const StructureOp::Rename&) { return u"Rename Section"_s; },
                          [](const StructureOp::SetLevel&) { return u"Change Section Level"_s; },
                          [](const StructureOp::Move&) { return u"Move Section"_s; },
                          [](const StructureOp::Insert&) { return u"Add Section"_s; },
                      },
        op.value);
}

QString appendActionName()
{
    return u"Insert Structure"_s;
}

} // namespace lumivarka::SectionOperations
