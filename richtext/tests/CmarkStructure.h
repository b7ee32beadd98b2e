#pragma once

// The structure of a Markdown text as the cmark-gfm command line prints it
// ("cmark-gfm -t xml --smart -e table -e strikethrough -e tasklist"), reduced
// to what the manuscript dialect keeps, so that the Markdown the writer makes
// can be compared with the Markdown that was read. What the dialect drops or
// changes on purpose is normalised away:
//   - HTML blocks (markers among them), thematic breaks and link reference
//     definitions are gone; other inline HTML is gone, "<u>" and "</u>" turn
//     underline on and off;
//   - soft and hard breaks are blanks; links and strikethrough are their text;
//   - a list is one paragraph per item (the item's paragraphs joined by a
//     blank, empty items skipped), followed by what else the item holds:
//     nested lists as items of their own, other blocks as at the top;
//     ordered items numbered from the list's start (0 read as 1), the first
//     of each ordered list and an item after such blocks marked;
//   - a quote is one quote paragraph per paragraph, nested quotes at one
//     level, other blocks inside it unquoted;
//   - a paragraph led by an image is the figure and the rest;
//   - code blocks are cells by their language word (python, r, latex and
//     their aliases) with their linked file, else one code paragraph per
//     non-empty line;
//   - tables are their cells' plain texts, code without backticks and an
//     HTML line break as a blank;
//   - headings whose text names an abstract are one kind, whatever the word.
//   - inline values are their language, expression and display; math,
//     citations and cross-references are chips outside any style;
//   - white space at the ends of a block's text does not count.
// Inline content is a list of runs of one style ("b", "i", "u", "c" for code),
// images and values.

#include "RichTextTesting.h"
#include "manuscript/AbstractSections.h"
#include "manuscript/ProtectedSpans.h"
#include "model/ComputeLanguage.h"
#include "model/ValueRef.h"
#include "platform/Unicode.h"
#include "richtext/MarkdownRichText.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <optional>

namespace lumivarka::richtexttest {

struct XmlNode {
    QString name;
    QMap<QString, QString> attributes;
    QString text;
    QList<XmlNode> children;
};

inline QString cmarkProgram()
{
    static const QString path = QStandardPaths::findExecutable(QStringLiteral("cmark-gfm"));
    return path;
}

inline std::optional<XmlNode> cmarkXml(const QString& markdown)
{
    using namespace Qt::StringLiterals;
    if (cmarkProgram().isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(cmarkProgram(),
        {u"-t"_s, u"xml"_s, u"--smart"_s, u"-e"_s, u"table"_s, u"-e"_s, u"strikethrough"_s, u"-e"_s, u"tasklist"_s});
    if (!process.waitForStarted(10000))
        return std::nullopt;
    process.write(markdown.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    QXmlStreamReader xml(process.readAllStandardOutput());
    QList<XmlNode> stack{XmlNode{}};
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            XmlNode node;
            node.name = xml.name().toString();
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                node.attributes.insert(attribute.name().toString(), attribute.value().toString());
            stack.append(node);
            break;
        }
        case QXmlStreamReader::Characters:
            stack.last().text += xml.text();
            break;
        case QXmlStreamReader::EndElement: {
            XmlNode node = stack.takeLast();
            if (!node.children.isEmpty())
                node.text.clear(); // the indentation between children
            stack.last().children.append(node);
            break;
        }
        default:
            break;
        }
    }
    if (xml.hasError() || stack.size() != 1 || stack.first().children.isEmpty())
        return std::nullopt;
    return stack.first().children.first();
}

class CmarkStructure {
public:
    static QStringList of(const XmlNode& document)
    {
        CmarkStructure structure;
        for (const XmlNode& child : document.children)
            structure.block(child);
        return structure.m_blocks;
    }

private:
    struct Run {
        QString style;
        QString text;
    };

    static bool isBreak(const XmlNode& node) { return node.name == u"softbreak" || node.name == u"linebreak"; }
    static bool isBlankText(const XmlNode& node)
    {
        return node.name == u"text" && unicode::trimmedSpacesAndTabs(node.text).isEmpty();
    }

    static QString plainText(const XmlNode& node)
    {
        if (node.name == u"text" || node.name == u"html_inline")
            return node.text;
        if (node.name == u"code")
            return u'`' + node.text + u'`';
        if (node.name == u"softbreak")
            return QStringLiteral(" ");
        if (node.name == u"linebreak")
            return QStringLiteral("\n");
        QString text;
        for (const XmlNode& child : node.children)
            text += plainText(child);
        return text;
    }

    // A table cell as the reader takes it: code without its backticks, an
    // HTML line break as a blank.
    static QString cellText(const XmlNode& node)
    {
        if (node.name == u"code")
            return node.text;
        if (node.name == u"html_inline") {
            static const QRegularExpression lineBreak(
                QStringLiteral("^<br\\s*/?>$"), QRegularExpression::CaseInsensitiveOption);
            return lineBreak.match(node.text).hasMatch() ? QStringLiteral(" ") : node.text;
        }
        if (node.children.isEmpty())
            return plainText(node);
        QString text;
        for (const XmlNode& child : node.children)
            text += cellText(child);
        return text;
    }

    // The description as the reader takes it: text and code contents, line
    // breaks as line feeds, HTML left out.
    static QString altText(const XmlNode& node)
    {
        if (node.name == u"text" || node.name == u"code")
            return node.text;
        if (isBreak(node))
            return QStringLiteral("\n");
        QString text;
        for (const XmlNode& child : node.children)
            text += altText(child);
        return text;
    }

    static QString imageRun(const XmlNode& image)
    {
        return image.attributes.value(QStringLiteral("destination")) + u'|' + altText(image);
    }

    static void collectRuns(const QList<XmlNode>& nodes, QString style, QList<Run>& runs)
    {
        bool underline = false;
        const auto add = [&](const QString& runStyle, const QString& text) {
            if (!runs.isEmpty() && runs.last().style == runStyle && runStyle != u"img" && runStyle != u"value"
                && runStyle != u"chip")
                runs.last().text += text;
            else
                runs.append(Run{runStyle, text});
        };
        for (const XmlNode& node : nodes) {
            QString current = style;
            if (underline && !current.contains(u'u'))
                current += u'u';
            if (node.name == u"text") {
                // Math, citations and cross-references (hidden from the parser
                // as payloads, or found in its text) are chips, which no style
                // reaches.
                static const QRegularExpression chip(QStringLiteral("\uFFF9[^\uFFFA]*\uFFFA|\\[[@#][^\\]\\s]+\\]"));
                qsizetype from = 0;
                QRegularExpressionMatchIterator it = chip.globalMatch(node.text);
                while (it.hasNext()) {
                    const QRegularExpressionMatch match = it.next();
                    if (match.capturedStart() > from)
                        add(current, node.text.mid(from, match.capturedStart() - from));
                    add(QStringLiteral("chip"), match.captured());
                    from = match.capturedEnd();
                }
                if (from < node.text.size())
                    add(current, node.text.mid(from));
            } else if (isBreak(node)) {
                add(current, QStringLiteral(" "));
            } else if (node.name == u"code") {
                if (const std::optional<ValueRef> value = ValueRef::fromInlineCode(node.text)) {
                    add(QStringLiteral("value"),
                        rawValue(value->language) + u'|' + value->expression + u'|'
                            + value->display.serialized().value_or(QString()));
                } else {
                    add(current + u'c', node.text);
                }
            } else if (node.name == u"html_inline") {
                const QString tag = node.text.toLower();
                if (tag == u"<u>")
                    underline = true;
                else if (tag == u"</u>")
                    underline = false;
            } else if (node.name == u"image") {
                add(QStringLiteral("img"), imageRun(node));
            } else if (node.name == u"emph") {
                collectRuns(node.children, current.contains(u'i') ? current : current + u'i', runs);
            } else if (node.name == u"strong") {
                collectRuns(node.children, current.contains(u'b') ? current : current + u'b', runs);
            } else {
                collectRuns(node.children, current, runs);
            }
        }
    }

    static QString describeRuns(const QList<XmlNode>& nodes)
    {
        QList<Run> runs;
        collectRuns(nodes, QString(), runs);
        // White space at the ends of a block: the parser keeps some that the
        // reader trims around abstracts.
        const auto isText
            = [](const Run& run) { return !run.style.contains(u'c') && run.style != u"img" && run.style != u"value"; };
        if (!runs.isEmpty() && isText(runs.first()))
            runs.first().text = unicode::trimmedWhitespaceAndNewlines(runs.first().text + u'.').chopped(1).toString();
        if (!runs.isEmpty() && isText(runs.last()))
            runs.last().text = unicode::trimmedWhitespaceAndNewlines(u'.' + runs.last().text).mid(1).toString();
        QString out;
        for (Run run : runs) {
            std::sort(run.style.begin(), run.style.end());
            if (run.text.isEmpty())
                continue;
            out += u'"' + run.text + u'"' + (run.style.isEmpty() ? QString() : u'{' + run.style + u'}');
        }
        return out;
    }

    void paragraph(const XmlNode& node, const QString& kind)
    {
        QList<XmlNode> children = node.children;
        qsizetype lead = 0;
        while (lead < children.size() && (isBlankText(children[lead]) || isBreak(children[lead])))
            ++lead;
        if (kind == u"p" && lead < children.size() && children[lead].name == u"image") {
            m_blocks.append(u"figure: "_s + imageRun(children[lead]));
            children = children.mid(lead + 1);
            while (!children.isEmpty() && (isBlankText(children.first()) || isBreak(children.first())))
                children.removeFirst();
        }
        const QString inlines = describeRuns(children);
        if (!inlines.isEmpty())
            m_blocks.append(kind + u": "_s + inlines);
    }

    void list(const XmlNode& node)
    {
        const bool ordered = node.attributes.value(QStringLiteral("type")) == u"ordered";
        qint64 number = node.attributes.value(QStringLiteral("start"), QStringLiteral("1")).toLongLong();
        if (number == 0)
            number = 1;
        bool first = true;
        qsizetype itemEnd = 0;
        for (const XmlNode& item : node.children) {
            // The item's paragraphs are one, a blank between them.
            QList<XmlNode> inlines;
            for (const XmlNode& child : item.children) {
                if (child.name != u"paragraph" || describeRuns(child.children).isEmpty())
                    continue;
                if (!inlines.isEmpty())
                    inlines.append(XmlNode{QStringLiteral("text"), {}, QStringLiteral(" "), {}});
                inlines += child.children;
            }
            const QString content = describeRuns(inlines);
            if (!content.isEmpty()) {
                // An item after blocks of the item before it opens a list.
                const bool starts = first || m_blocks.size() != itemEnd;
                if (!ordered) {
                    m_blocks.append(u"ul: "_s + content);
                } else {
                    m_blocks.append(
                        u"ol "_s + QString::number(number) + (starts ? u" (start): "_s : u": "_s) + content);
                    ++number;
                }
                first = false;
                itemEnd = m_blocks.size();
            }
            // Whatever else the item holds follows it, nested lists as items.
            for (const XmlNode& child : item.children) {
                if (child.name == u"list")
                    list(child);
                else if (child.name == u"block_quote")
                    quote(child);
                else if (child.name != u"paragraph")
                    block(child);
            }
        }
    }

    void quote(const XmlNode& node)
    {
        for (const XmlNode& child : node.children) {
            if (child.name == u"paragraph")
                paragraph(child, QStringLiteral("q"));
            else if (child.name == u"block_quote")
                quote(child);
            else
                block(child);
        }
    }

    void block(const XmlNode& node)
    {
        const QString& name = node.name;
        if (name == u"paragraph") {
            paragraph(node, QStringLiteral("p"));
        } else if (name == u"heading") {
            if (DocumentExporter::isAbstractHeadingTitle(plainText(node)))
                m_blocks.append(QStringLiteral("h: abstract title"));
            else if (const QString inlines = describeRuns(node.children); !inlines.isEmpty())
                m_blocks.append(u'h' + node.attributes.value(QStringLiteral("level")) + u": "_s + inlines);
        } else if (name == u"code_block") {
            const QString info = node.attributes.value(QStringLiteral("info"));
            QString code = node.text;
            if (code.endsWith(u'\n'))
                code.chop(1);
            const std::optional<ComputeLanguage> language = computeLanguageFromFenceInfo(info);
            if (language) {
                const std::optional<QString> file
                    = *language == ComputeLanguage::latex ? std::nullopt : MarkdownRichText::linkedFileName(info);
                m_blocks.append(
                    u"code "_s + rawValue(*language) + u" file="_s + file.value_or(QString()) + u": "_s + code);
            } else {
                for (const QString& line : code.split(u'\n')) {
                    if (!line.isEmpty())
                        m_blocks.append(u"p: \""_s + line + u"\"{c}"_s);
                }
            }
        } else if (name == u"list") {
            list(node);
        } else if (name == u"block_quote") {
            quote(node);
        } else if (name == u"table") {
            QStringList rows;
            for (const XmlNode& row : node.children) {
                QStringList cells;
                for (const XmlNode& cell : row.children)
                    cells.append(unicode::trimmingWhitespaceAndNewlines(cellText(cell)));
                rows.append(cells.join(u" | "_s));
            }
            m_blocks.append(u"table: "_s + rows.join(u" / "_s));
        } else if (name == u"html_block" || name == u"thematic_break") {
            // Dropped.
        } else {
            for (const XmlNode& child : node.children)
                block(child);
        }
    }

    QStringList m_blocks;
};

// The structure of a Markdown text as the reader parses it (with math,
// citations and cross-references hidden from the parser first); nothing when
// cmark-gfm cannot be run.
inline std::optional<QStringList> cmarkStructure(const QString& markdown)
{
    const std::optional<XmlNode> document = cmarkXml(internal::protectInlineMath(markdown));
    if (!document)
        return std::nullopt;
    QStringList structure = CmarkStructure::of(*document);
    for (QString& block : structure)
        block = internal::restorePayloads(block);
    return structure;
}

} // namespace lumivarka::richtexttest
