/*
 * Turns the raw manuscript, together with the paper's media, references and settings, into
 * warnings and lists by two kinds of scan. Line loops carry an open fence from line to line and
 * find code cells, image lines and display math; regular expressions run through capturesOf() and
 * find ids, cross-references, citations and inline values. The warning functions build on these
 * scanners: codeCells() feeds the fingerprints, the stale values and the languages, and
 * imageReferences() feeds the figures. Nothing but the compiled patterns outlives a call, so the
 * order of calls does not matter.
 */
#include "manuscript/ExportValidator.h"

#include "manuscript/CodeFence.h"
#include "manuscript/ExportSafety.h"
#include "manuscript/InlineTokens.h"
#include "manuscript/SourceCell.h"
#include "model/ComputeCache.h"
#include "model/SourceHash.h"
#include "model/ValueRef.h"
#include "platform/Unicode.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka::ExportValidator {

namespace {

constexpr auto patternOptions = QRegularExpression::UseUnicodePropertiesOption;

// captureCount() leaves out group 0, so a pattern with one pair of parentheses accepts groups 0
// and 1, and group 2 gives an empty list. The results are copies and may outlive the text that the
// view points to.
QStringList capturesOf(const QRegularExpression& expression, QStringView text, int group)
{
    QStringList found;
    if (!expression.isValid() || group < 0 || group > expression.captureCount())
        return found;
    for (const QRegularExpressionMatch& match : expression.globalMatch(text)) {
        if (match.hasCaptured(group))
            found.append(match.captured(group));
    }
    return found;
}

// The id takes every character that is not white space and then gives back what the end needs: in
// "<!-- lumivarka-id: fig-1-->" it first swallows "fig-1-->", then backs up to "fig-1".
const QRegularExpression& idMarkerExpression()
{
    static const QRegularExpression expression(u"<!--\\s*lumivarka-id:\\s*([^\\s]+)\\s*-->"_s, patternOptions);
    return expression;
}

const QRegularExpression& crossReferenceExpression()
{
    static const QRegularExpression expression(u"\\[#([^\\]\\s]+)\\]"_s, patternOptions);
    return expression;
}

// White space ends the attempt, so "[@a; @b]" does not match and citationWarnings() says nothing
// about it.
const QRegularExpression& citationExpression()
{
    static const QRegularExpression expression(u"\\[@([^\\]\\s]+)\\]"_s, patternOptions);
    return expression;
}

// The text after the braces is matched lazily, which leaves trailing white space out of the
// capture: "`{python} mean(x) `" gives "{python} mean(x)". The braces stay in, since
// ValueRef::fromInlineCode() reads the language from them.
const QRegularExpression& inlineValueExpression()
{
    static const QRegularExpression expression(u"`+\\s*(\\{[A-Za-z0-9]+\\}[^`]+?)\\s*`+"_s, patternOptions);
    return expression;
}

// An image and nothing else on the line. "$" also before one line terminator
// at the very end, so that the lines of a text with "\r\n" line ends, which
// keep their "\r", still match.
const QRegularExpression& imageLineExpression()
{
    // Both groups may be empty. "![]()" matches with an empty path, and that is how
    // figureWarnings() learns of a figure without an image.
    static const QRegularExpression expression(u"^!\\[([^\\]]*)\\]\\(([^)]*)\\)(?=\\R?\\z)"_s, patternOptions);
    return expression;
}

qsizetype leadingBackticks(QStringView text)
{
    qsizetype run = 0;
    while (run < text.size() && text[run] == u'`')
        ++run;
    return run;
}

} // namespace

// Works in two states. While no cell is open, each line is offered as an opening; while one is
// open, lines are collected untrimmed, because indentation is part of the source, until the
// closing fence comes.
QList<CodeCell> codeCells(QStringView manuscript)
{
    QList<CodeCell> cells;
    std::optional<CodeFence::Opening> open;
    QStringList source;
    for (const QStringView line : manuscript.tokenize(u'\n')) {
        if (!open) {
            open = CodeFence::Opening::fromLine(line);
            continue;
        }
        // Tested before the line is collected, so the closing fence never ends up in the source. A
        // longer run closes as well: "````" begins with "```".
        if (unicode::trimmedSpacesAndTabs(line).startsWith(open->fence)) {
            cells.append(CodeCell{open->language, source.join(u'\n')});
            // Both resets are needed: without the first, the next cell would begin with this
            // cell's lines; without the second, the text after the cell would be read as code.
            source.clear();
            open.reset();
            continue;
        }
        source.append(line.toString());
    }
    return cells;
}

QSet<QString> codeCellFingerprints(QStringView manuscript)
{
    QSet<QString> fingerprints;
    QHash<QString, int> seen;
    for (const CodeCell& cell : codeCells(manuscript)) {
        const QString hash = normalizedSourceHash(cell.source);
        // A hash seen for the first time starts at 0. The count is read before it is raised, so
        // three cells with equal hash h give h, h#1 and h#2; the suffix depends on the order in
        // which codeCells() returns them.
        int& earlier = seen[hash];
        fingerprints.insert(earlier == 0 ? hash : hash + u'#' + QString::number(earlier));
        ++earlier;
    }
    return fingerprints;
}

// Keeps its own fence state instead of using codeCells(), since an image line inside a fence of
// any language is code and must not take a figure number.
QList<ImageRef> imageReferences(QStringView manuscript)
{
    QList<ImageRef> images;
    const QRegularExpression& expression = imageLineExpression();
    if (!expression.isValid())
        return images;
    // A view of the opening backticks within the manuscript; empty means that the current line is
    // outside a fence.
    QStringView fence;
    for (const QStringView line : manuscript.tokenize(u'\n')) {
        const QStringView trimmed = unicode::trimmedSpacesAndTabs(line);
        if (!fence.isEmpty()) {
            // The line must begin with the whole opening run. After "````" a line "```" is still
            // content, and an image between the two is not counted.
            if (trimmed.startsWith(fence))
                fence = QStringView();
            continue;
        }
        if (const qsizetype run = leadingBackticks(trimmed); run >= 3) {
            fence = trimmed.first(run);
            continue;
        }
        const QRegularExpressionMatch match = expression.match(trimmed);
        if (match.hasMatch())
            images.append(ImageRef{match.captured(1), match.captured(2)});
    }
    return images;
}

// Skipped empty pieces make "figures/plot.png/" give "plot.png". The view stays null when there
// was no piece at all, as for "" or "/", and then the path comes back as it is.
QString lastPathComponent(QStringView path)
{
    QStringView last;
    for (const QStringView piece : path.tokenize(u'/', Qt::SkipEmptyParts))
        last = piece;
    return last.isNull() ? path.toString() : last.toString();
}

QList<ExportWarning> figureWarnings(QStringView manuscript, const QMap<QString, QByteArray>& media)
{
    QList<ExportWarning> warnings;
    int number = 0;
    for (const ImageRef& image : imageReferences(manuscript)) {
        // Counted before any check, so the number is the image's place among the image lines and
        // not among the warnings: if the first two figures are fine and the third is missing, the
        // id is "figure-missing-3".
        const QString n = QString::number(++number);
        const QStringView path = unicode::trimmedSpacesAndTabs(image.path);
        if (path.isEmpty()) {
            warnings.append({u"figure-empty-"_s + n,
                u"Figure "_s + n + u" has no image — it will export as an empty placeholder."_s});
            continue;
        }
        // The lower-case copy serves the scheme test alone. The file name below is taken from the
        // path as written, because the lookup in the media map is case-sensitive.
        const QString lower = path.toString().toLower();
        if (lower.startsWith(u"http://"_s) || lower.startsWith(u"https://"_s) || lower.startsWith(u"data:"_s))
            continue;
        // The media map is keyed by bare file names, so "images/plot.png" is looked up as
        // "plot.png" and the folder plays no part.
        const QString fileName = lastPathComponent(path);
        if (!media.contains(fileName)) {
            warnings.append({u"figure-missing-"_s + n,
                u"Figure "_s + n + u"’s image “"_s + fileName + u"” is missing from the document."_s});
        }
    }
    return warnings;
}

QStringList captures(const QString& pattern, QStringView text, int group)
{
    return capturesOf(QRegularExpression(pattern, patternOptions), text, group);
}

// Gathers the defined ids from the markers and the supplements, then walks the references in text
// order. A manuscript without cross-references returns before the second scan.
QList<ExportWarning> danglingReferenceWarnings(QStringView manuscript, const QList<Supplement>& supplements)
{
    QList<ExportWarning> warnings;
    const QStringList references = capturesOf(crossReferenceExpression(), manuscript, 1);
    if (references.isEmpty())
        return warnings;
    QSet<QString> defined;
    for (const QString& id : capturesOf(idMarkerExpression(), manuscript, 1))
        defined.insert(id);
    for (const Supplement& supplement : supplements)
        defined.insert(supplement.anchor());
    QSet<QString> reported;
    for (const QString& reference : references) {
        if (defined.contains(reference) || reported.contains(reference))
            continue;
        reported.insert(reference);
        // Changes the wording and nothing else: an undefined id that has the form of a
        // supplement's anchor is described as a supplement that was removed.
        const QString what = Supplement::isAnchor(reference) ? u"a removed supplement"_s : u"a missing element"_s;
        warnings.append({u"reference-dangling-"_s + reference,
            u"A cross-reference points to "_s + what + u" (“"_s + reference + u"”) — it will export as “?”."_s});
    }
    return warnings;
}

QList<ExportWarning> citationWarnings(
    QStringView manuscript, const QList<Reference>& references, const QMap<QString, CitationKeyRename>& renames)
{
    QList<ExportWarning> warnings;
    const QStringList cited = capturesOf(citationExpression(), manuscript, 1);
    if (cited.isEmpty())
        return warnings;
    QSet<QString> keys;
    for (const Reference& reference : references)
        keys.insert(reference.key);
    QSet<QString> reported;
    for (const QString& key : cited) {
        if (keys.contains(key) || reported.contains(key))
            continue;
        reported.insert(key);
        // Reached only by keys that no reference has, so a key in present use is not called old
        // even if a rename is recorded for it. The present keys go along so that a rename can be
        // followed to one that exists.
        const std::optional<QString> newKey = CitationKeyRename::resolve(key, renames, keys);
        const QString message = newKey
            ? u"A citation (@"_s + key + u") uses an old key — the reference is now @"_s + *newKey + u'.'
            : u"A citation (@"_s + key + u") has no bibliography entry."_s;
        warnings.append({u"citation-broken-"_s + key, message});
    }
    return warnings;
}

QList<ValueReference> inlineValueReferences(QStringView manuscript)
{
    QList<ValueReference> values;
    // The pattern is a coarse filter; ValueRef::fromInlineCode() has the last word, and spans it
    // refuses are left out.
    for (const QString& span : capturesOf(inlineValueExpression(), manuscript, 1)) {
        if (const std::optional<ValueRef> value = ValueRef::fromInlineCode(span))
            values.append(ValueReference{value->language, value->expression});
    }
    return values;
}

// Compares each value's stored hash with the present hash of its cell. The cheap exits come first,
// so a paper without stored hashes or inline values is not searched for cells.
QList<ExportWarning> staleValueWarnings(QStringView manuscript, const QMap<QString, QString>& sourceHashes)
{
    if (sourceHashes.isEmpty())
        return {};
    const QList<ValueReference> values = inlineValueReferences(manuscript);
    if (values.isEmpty())
        return {};
    const QList<CodeCell> cells = codeCells(manuscript);
    int stale = 0;
    for (const ValueReference& value : values) {
        const auto stored = sourceHashes.constFind(ComputeCache::valueKey(value.language, value.expression));
        if (stored == sourceHashes.cend())
            continue;
        // Takes the expression before the language, the reverse of ComputeCache::valueKey() above.
        // The count is per place in the text: one stale expression used twice adds 2.
        const std::optional<CodeCell> cell = sourceCell(value.expression, value.language, cells);
        if (cell && normalizedSourceHash(cell->source) != *stored)
            ++stale;
    }
    if (stale == 0)
        return {};
    const bool one = stale == 1;
    return {{u"values-stale"_s,
        QString::number(stale) + (one ? u" computed value is"_s : u" computed values are"_s)
            + u" stale — recompute before exporting."_s}};
}

// Collects the formulas in two passes, inline ones through InlineTokens and display ones by lines,
// and then tests them together. The inline formulas stand first in the list, so they also come
// first when the message picks its example.
QList<ExportWarning> refusedMathWarnings(QStringView manuscript)
{
    QStringList formulas;
    for (const InlineTokens::Piece& piece : InlineTokens::splitUnparsed(manuscript)) {
        if (piece.kind == InlineTokens::Kind::math)
            formulas.append(piece.value);
    }
    // Display math: the lines of a "math" fence.
    QStringView fence;
    QString display;
    for (const QStringView line : manuscript.tokenize(u'\n')) {
        QStringView trimmed = unicode::trimmedSpacesAndTabs(line);
        // Strips nested quote marks, so that "> > ```math" is seen as "```math" and its closing
        // line is found in the same way.
        while (trimmed.startsWith(u'>'))
            trimmed = unicode::trimmedSpacesAndTabs(trimmed.sliced(1));
        if (fence.isEmpty()) {
            const qsizetype run = leadingBackticks(trimmed);
            // The info text must be exactly "math" once trimmed; trimmed() also drops the "\r" of
            // a "\r\n" line end.
            if (run >= 3 && trimmed.sliced(run).trimmed() == u"math"_s)
                fence = trimmed.first(run);
            continue;
        }
        if (trimmed.startsWith(fence)) {
            formulas.append(display);
            display.clear();
            fence = QStringView();
            continue;
        }
        display += line;
        display += u'\n';
    }
    int refused = 0;
    QString first;
    for (const QString& latex : formulas) {
        if (const std::optional<QString> command = exportSafety::unsafeMathCommand(latex)) {
            // Counts formulas, not commands, and keeps the command of the first refused one as the
            // example in the message.
            if (refused++ == 0)
                first = *command;
        }
    }
    if (refused == 0)
        return {};
    const QString what = refused == 1
        ? u"A formula uses “"_s + first + u"”"_s
        : QString::number(refused) + u" formulas use commands such as “"_s + first + u"”"_s;
    return {{u"math-refused"_s,
        what + u", which would make a link or a style in a web page — the HTML export shows "_s
            + (refused == 1 ? u"it"_s : u"them"_s) + u" as LaTeX source."_s}};
}

QList<ExportWarning> mediaNameWarnings(const QMap<QString, QByteArray>& media)
{
    QList<ExportWarning> warnings;
    for (const QString& name : media.keys()) {
        if (exportSafety::isExportableMediaName(name))
            continue;
        // The name has already been refused here; the backslash merely decides which reason the
        // user reads.
        const QString why = name.contains(u'\\') ? u"its name holds a backslash"_s : u"its name is no file name"_s;
        warnings.append({u"media-name-"_s + name,
            u"The media file “"_s + name + u"” can't be exported: "_s + why
                + u". Every format leaves it out, and figures that show it export as placeholders."_s});
    }
    return warnings;
}

// Unites three sources, so a language counts even without a code cell when the settings list
// packages or a data source for it. The set removes repeats.
std::set<ComputeLanguage> usedLanguages(QStringView manuscript, const PaperSettings& settings)
{
    std::set<ComputeLanguage> languages;
    for (const CodeCell& cell : codeCells(manuscript))
        languages.insert(cell.language);
    if (!settings.packages.python.isEmpty())
        languages.insert(ComputeLanguage::python);
    if (!settings.packages.r.isEmpty())
        languages.insert(ComputeLanguage::r);
    for (const DataSourceRef& source : settings.dataSources) {
        if (source.languageRaw == u"r"_s)
            languages.insert(ComputeLanguage::r);
        else if (source.languageRaw == u"latex"_s)
            languages.insert(ComputeLanguage::latex);
        else
            languages.insert(ComputeLanguage::python);
    }
    return languages;
}

} // namespace lumivarka::ExportValidator
