/*
 * Reduces a Markdown manuscript to its code. strippedSource() makes line ends "\n", takes out the
 * HTML comments that are not the app's markers, and keeps the text with the line indices of its
 * code and HTML blocks. codeCells() uses those indices to cut out the cells, and linkedScripts()
 * turns the cells with a usable file name into scripts. Text and layout must describe the same
 * string, because one moved line would put every later index off. codeCellLines() and
 * pythonPathCell() work the other way and write cells for paper.qmd.
 */
#include "export/quarto/QuartoSource.h"

#include "manuscript/AbstractSections.h"
#include "manuscript/ExportSafety.h"
#include "manuscript/ProtectedSpans.h"
#include "markdown/Document.h"
#include "markdown/DocumentChanges.h"
#include "markdown/Walker.h"
#include "platform/Unicode.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka::QuartoSource {

using namespace Qt::StringLiterals;

namespace {

QString normalisedLineEnds(QStringView text)
{
    QString result = text.toString();
    // Pairs go first: if the lone "\r" were replaced before them, "a\r\nb" would become "a\n\nb"
    // and later line indices would shift by one.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

bool isOnlyBackticks(QStringView text)
{
    for (QChar c : text)
        if (c != QLatin1Char('`'))
            return false;
    return !text.isEmpty();
}

// Declared early for parsedSource(). The body stands in the second unnamed namespace below, which
// is the same namespace within one source file.
Layout layoutOf(const markdown::Document& parsed);

// The text parsed once for its layout and, where the lines stay in place,
// for its blocks as the exports read them.
Source parsedSource(QString text)
{
    Source source;
    source.text = std::move(text);
    const QByteArray protectedText = internal::protectInlineMathUtf8(source.text);
    // Line numbers read from the protected bytes are used to index the unprotected text, so this
    // route needs both to agree line for line. Otherwise the layout comes from the raw text and
    // `parse` stays null.
    if (DocumentExporter::parseLinesAlign(source.text, protectedText)) {
        auto parsed
            = markdown::Document::parse(std::string_view(protectedText.constData(), size_t(protectedText.size())));
        if (parsed) {
            source.parse = std::make_shared<markdown::Document>(std::move(*parsed));
            source.layout = layoutOf(*source.parse);
        }
        // If the parse failed, layout and tree are both left empty, and the text then counts as
        // having no code blocks.
        return source;
    }
    source.layout = layout(source.text);
    return source;
}

// `parsed` (of `before`) made the parse of `after`, where comments were
// stripped from the lines of top-level HTML blocks of one line each and no
// other line changed: the same lines begin the same blocks, save that a
// block left with nothing is a blank line, which changes a parse only after
// a list (whose item may go on past it) or between two pieces of indented
// code, and that a block left with the app's markers alone is still one. False,
// the tree maybe half changed, where anything else changed.
bool strippedBlocksRemoved(markdown::Document& parsed, QStringView before, QStringView after)
{
    const QList<QStringView> was = before.split(u'\n');
    const QList<QStringView> is = after.split(u'\n');
    // A comment that spanned several lines took its line feeds with it, so the counts differ and
    // the tree's line numbers no longer fit.
    if (was.size() != is.size())
        return false;
    // Keyed by 0-based line, while the parser counts from 1. Only children of the root with
    // exactly one line feed in their literal get in, so a changed line inside a list, a quote or a
    // longer block finds no entry and ends the attempt.
    QHash<qsizetype, markdown::Node> oneLineBlocks;
    for (const markdown::Node block : parsed.root().children()) {
        const std::string_view literal = block.literal();
        if (block.kind() == markdown::NodeKind::htmlBlock && block.sourceRange().isKnown()
            && std::count(literal.begin(), literal.end(), '\n') == 1)
            oneLineBlocks.insert(block.sourceRange().start.line - 1, block);
    }
    const auto indentedCode = [](markdown::Node node) {
        const auto code = node.as<markdown::CodeBlock>();
        return code && !code->isFenced();
    };
    // Matches "<!-- note -->" but not "<!-- lumivarka-id: fig1 -->". It must stay equal to the
    // pattern in stripped(), or tree and text would lose different comments.
    static const QRegularExpression comment(QStringLiteral("<!--(?!\\s*lumivarka-)[\\s\\S]*?-->"));
    for (qsizetype line = 0; line < was.size(); ++line) {
        if (was[line] == is[line])
            continue;
        const markdown::Node block = oneLineBlocks.value(line);
        if (block.isNull())
            return false;
        // The block's own line, spans protected as it was read.
        QString literal = QString::fromUtf8(block.literal().data(), qsizetype(block.literal().size()));
        literal.remove(comment);
        if (!unicode::trimmedWhitespaceAndNewlines(literal).isEmpty()) {
            const QStringView rest = is[line];
            qsizetype indent = 0;
            while (indent < rest.size() && rest[indent] == u' ')
                ++indent;
            // What is left must still open an HTML block by itself: a comment start after at most
            // three spaces, since a fourth would make the line indented code, and a comment end on
            // the same line.
            if (indent > 3 || !rest.sliced(indent).startsWith(u"<!--"_s) || !rest.contains(u"-->"_s))
                return false;
            markdown::setLiteral(parsed, block, literal.toStdString());
            continue;
        }
        // The neighbours are those of the tree as changed so far. With two notes between two
        // pieces of indented code, the first goes because its next sibling is the other note; the
        // second then has code on both sides and stops the attempt.
        const markdown::Node previous = block.previous();
        if ((!previous.isNull() && previous.kind() == markdown::NodeKind::list)
            || (indentedCode(previous) && indentedCode(block.next())))
            return false;
        markdown::remove(parsed, block);
    }
    return true;
}

// Lines outside code blocks are gathered into runs and joined, so a comment over several lines
// matches as a whole: "<!-- a" and "b -->" shrink to one empty line. A code line ends the run, so
// no match can reach into a code block or across it.
QString stripped(const QString& normalised, const Layout& lay)
{
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    static const QRegularExpression comment(QStringLiteral("<!--(?!\\s*lumivarka-)[\\s\\S]*?-->"));

    QStringList output;
    QStringList run;
    auto flush = [&] {
        // Joining and splitting an empty run would still give one empty string, which would put a
        // blank line between neighbouring code lines.
        if (run.isEmpty())
            return;
        QString joined = run.join(QLatin1Char('\n'));
        joined.remove(comment);
        output.append(joined.split(QLatin1Char('\n')));
        run.clear();
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lay.codeBlockLines.contains(i)) {
            flush();
            output.append(lines[i]);
        } else {
            run.append(lines[i]);
        }
    }
    // Lines after the last code block are still waiting in the run.
    flush();
    return output.join(QLatin1Char('\n'));
}

} // namespace

Layout layout(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    markdown::ParseOptions options;
    auto parsed = markdown::Document::parse(std::string_view(utf8.constData(), size_t(utf8.size())), options);
    // A failed parse gives empty sets, so no line counts as code.
    if (!parsed)
        return Layout();
    return layoutOf(*parsed);
}

namespace {

Layout layoutOf(const markdown::Document& parsed)
{
    Layout result;
    markdown::Walker walker(parsed.root());
    while (auto event = walker.next()) {
        if (!event->entering)
            continue;
        const auto kind = event->node.kind();
        if (kind != markdown::NodeKind::codeBlock && kind != markdown::NodeKind::htmlBlock)
            continue;
        const auto range = event->node.sourceRange();
        if (!range.isKnown())
            continue;
        const int first = range.start.line;
        if (kind == markdown::NodeKind::codeBlock) {
            const int last = std::max(first, range.end.line);
            result.codeBlockOpenings.insert(first - 1);
            for (int line = first; line <= last; ++line)
                result.codeBlockLines.insert(line - 1);
        } else {
            // The parser reports an HTML block that ends at its closing text
            // one line short; its literal always ends each line with "\n".
            const auto literal = event->node.literal();
            const int lineCount = std::max<int>(1, int(std::count(literal.begin(), literal.end(), '\n')));
            const int last = std::max(first + lineCount - 1, range.end.line);
            for (int line = first; line <= last; ++line)
                result.htmlLines.insert(line - 1);
        }
    }
    return result;
}

} // namespace

QString stripComments(QStringView text)
{
    const QString normalised = normalisedLineEnds(text);
    return stripped(normalised, layout(normalised));
}

Source strippedSource(QStringView manuscript)
{
    Source source = parsedSource(normalisedLineEnds(manuscript));
    QString text = stripped(source.text, source.layout);
    // Most papers hold only the app's own comments, and the text read is the
    // text written.
    if (text == source.text)
        return source;
    // Notes on lines of their own go from the tree as from the text.
    if (source.parse && source.parse.use_count() == 1 && strippedBlocksRemoved(*source.parse, source.text, text)) {
        // No line was added or dropped, so the positions in the tree still hold. The layout is
        // read again because the removed blocks must leave `htmlLines`.
        source.layout = layoutOf(*source.parse);
        source.text = std::move(text);
        return source;
    }
    // A refused attempt may have left the old tree half changed, so nothing of it is reused and
    // the stripped text is parsed from the start.
    return parsedSource(std::move(text));
}

QList<CodeCell> codeCells(QStringView manuscript)
{
    return codeCells(strippedSource(manuscript));
}

QList<CodeCell> codeCells(const Source& source)
{
    const Layout& lay = source.layout;
    const QStringList lines = source.text.split(QLatin1Char('\n'));
    QList<CodeCell> cells;
    qsizetype index = 0;
    while (index < lines.size()) {
        std::optional<CodeFence::Opening> opening;
        // Indented code blocks are in the layout too. Whether a line opens a cell is left to
        // fromLine(), and a line it refuses is passed over.
        if (lay.codeBlockOpenings.contains(index))
            opening = CodeFence::Opening::fromLine(lines[index]);
        if (!opening) {
            ++index;
            continue;
        }
        QStringList body;
        qsizetype next = index + 1;
        while (next < lines.size()) {
            const QStringView trimmed = unicode::trimmedSpacesAndTabs(lines[next]);
            // A closing line may have more backticks than the opening one: "````" closes "```",
            // while "```x" stays in the body.
            if (trimmed.startsWith(opening->fence) && isOnlyBackticks(trimmed))
                break;
            body.append(lines[next]);
            ++next;
        }
        cells.append(CodeCell{*opening, body.join(QLatin1Char('\n'))});
        // Goes on after the closing line, so body lines are not tested as openings. An unclosed
        // cell has taken all remaining lines, and the outer loop ends.
        index = next + 1;
    }
    return cells;
}

QString lastPathComponent(QStringView name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // "a/b.py" gives "b.py", a name without a slash comes back whole, and "a/" gives an empty
    // name.
    return (slash < 0 ? name : name.sliced(slash + 1)).toString();
}

bool isExportableScriptName(QStringView name)
{
    return exportSafety::isExportableMediaName(name);
}

QMap<QString, QString> linkedScripts(QStringView manuscript)
{
    return linkedScripts(codeCells(manuscript));
}

QMap<QString, QString> linkedScripts(const QList<CodeCell>& cells)
{
    QMap<QString, QString> scripts;
    for (const CodeCell& cell : cells) {
        if (!cell.opening.linkedFileName)
            continue;
        const QString name = lastPathComponent(*cell.opening.linkedFileName);
        // A quoted empty file setting names no file the project could hold,
        // nor do "..", "a/.." or a name with a backslash.
        if (!isExportableScriptName(name))
            continue;
        // The key is the bare file name, so cells linked to "x/fit.py" and "y/fit.py" share one
        // entry and the later body stays. The body comes without a final line feed, hence the one
        // added here.
        scripts.insert(name, cell.body + QLatin1Char('\n'));
    }
    return scripts;
}

QList<ExportWarning> linkedScriptWarnings(QStringView manuscript)
{
    QList<ExportWarning> warnings;
    QSet<QString> named;
    for (const CodeCell& cell : codeCells(manuscript)) {
        if (!cell.opening.linkedFileName)
            continue;
        const QString& linked = *cell.opening.linkedFileName;
        const QString name = lastPathComponent(linked);
        if (name.isEmpty() || isExportableScriptName(name) || named.contains(linked))
            continue;
        // Remembers the full linked name, not its last component, so "a/.." and "b/.." get a
        // warning each while a repeated "a/.." gets one.
        named.insert(linked);
        const QString why = name.contains(u'\\') ? u"its name holds a backslash"_s : u"its name is no file name"_s;
        warnings.append({u"script-name-"_s + linked,
            u"The script “"_s + linked + u"” can't be exported as a file: "_s + why
                + u". The Quarto project keeps its code in the paper instead."_s});
    }
    return warnings;
}

QString relativizeProjectPaths(QStringView text)
{
    QString result = text.toString();
    for (const QString& folder : {QStringLiteral("data"), QStringLiteral("src")}) {
        for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
            // The quote before and the slash after are both part of the match: "/data/plants.csv"
            // in quotes becomes "data/plants.csv", but "/database/x" and "/home/data/x" stay as
            // they are.
            result.replace(quote + QLatin1Char('/') + folder + QLatin1Char('/'), quote + folder + QLatin1Char('/'));
        }
    }
    return result;
}

QStringList codeCellLines(const QString& fence, ComputeLanguage language, const std::optional<QString>& linkedFileName,
    const QStringList& bodyLines)
{
    QStringList lines{fence + QLatin1Char('{') + rawValue(language) + QLatin1Char('}')};
    // The same test as in linkedScripts(). If the two differed, the cell could include a script
    // that has no entry there, or repeat code that has one.
    if (linkedFileName && isExportableScriptName(lastPathComponent(*linkedFileName))) {
        lines.append(QStringLiteral("{{< include src/") + lastPathComponent(*linkedFileName) + QStringLiteral(" >}}"));
    } else {
        for (const QString& line : bodyLines)
            lines.append(relativizeProjectPaths(line));
    }
    lines.append(fence);
    return lines;
}

std::optional<QString> pythonPathCell(const PaperSettings& settings)
{
    for (const DataSourceRef& source : settings.dataSources) {
        const QString language = source.languageRaw;
        if (language == QStringLiteral("r") || language == QStringLiteral("latex"))
            continue;
        // One script on the Python side is enough, because the cell adds the whole folder and not
        // a single file.
        if (source.projectPath().startsWith(QStringLiteral("/src/"))) {
            return QStringList{QStringLiteral("```{python}"), QStringLiteral("#| include: false"),
                QStringLiteral("import sys"), QStringLiteral("sys.path.insert(0, \"src\")"), QStringLiteral("```")}
                .join(QLatin1Char('\n'));
        }
    }
    return std::nullopt;
}

} // namespace lumivarka::QuartoSource
