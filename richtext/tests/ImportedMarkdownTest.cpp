// Markdown written elsewhere, with the nesting, addresses, straight
// characters and table markup other editors make: reading it keeps every
// word cmark-gfm's own tree holds, and what is written from it reads back to
// the same characters and is written again unchanged.

#include "CmarkStructure.h"
#include "RichTextTesting.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextAttributes.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::richtexttest;

namespace {

// Seeded Markdown of nested lists, items of several paragraphs, quotes in
// items and items in quotes, code in items, tables with code spans and
// "<br>", and text with bare addresses, straight characters and hyphen
// runs. Deterministic for a seed (the engine's raw output only).
class ImportedManuscript {
public:
    explicit ImportedManuscript(quint32 seed)
        : m_engine(seed)
    {
    }

    QString document()
    {
        QStringList blocks;
        const quint32 count = 1 + below(6);
        for (quint32 i = 0; i < count; ++i)
            blocks.append(block(0).join(u'\n'));
        return blocks.join(u"\n\n"_s);
    }

private:
    quint32 below(quint32 n) { return static_cast<quint32>(m_engine() % n); }

    QString token()
    {
        static const QStringList tokens{
            u"alpha"_s,
            u"Beta"_s,
            u"samples"_s,
            u"4 \u00b0C"_s,
            u"snake_case"_s,
            u"x_1"_s,
            u"__init__"_s,
            u"https://osf.io/ab_cd/"_s,
            u"https://x.org/~user/_data/?a=1&b=2"_s,
            u"http://e.org/a*b"_s,
            u"www.site.org/p~q_r"_s,
            u"first_last@uni.edu"_s,
            u"5\\'8\\\""_s,
            u"45\u00b030\\'15\\\""_s,
            u"\\-\\-verbose"_s,
            u"a-\\-\\-b"_s,
            u"wait\\.\\.\\."_s,
            u"&quot;q&#39;"_s,
            u"it's"_s,
            u"\"so\""_s,
            u"--"_s,
            u"..."_s,
            u"`df.height`"_s,
            u"`a_b * c`"_s,
            u"*it*"_s,
            u"**bold**"_s,
            u"[link](http://x.org/y_z)"_s,
        };
        return tokens[below(static_cast<quint32>(tokens.size()))];
    }

    QString sentence()
    {
        QStringList words;
        const quint32 count = 1 + below(6);
        for (quint32 i = 0; i < count; ++i)
            words.append(token());
        return u"w"_s + QString::number(below(1000)) + u' ' + words.join(u' ');
    }

    QString cell()
    {
        static const QStringList pieces{
            u"word"_s, u"`df.height`"_s, u"height<br>in cm"_s, u"a<BR/>b"_s, u"`x<br>y`"_s, u"n_1"_s, u"5\\'8"_s};
        return pieces[below(static_cast<quint32>(pieces.size()))] + u' '
            + pieces[below(static_cast<quint32>(pieces.size()))];
    }

    QStringList table()
    {
        const quint32 columns = 1 + below(3);
        QStringList lines;
        for (quint32 row = 0; row < 3; ++row) {
            QStringList cells;
            for (quint32 c = 0; c < columns; ++c)
                cells.append(cell());
            lines.append(u"| "_s + cells.join(u" | "_s) + u" |"_s);
            if (row == 0)
                lines.append(u"|"_s + QStringList(columns, u"---"_s).join(u'|') + u'|');
        }
        return lines;
    }

    // The lines of one block at nesting `depth`.
    QStringList block(int depth)
    {
        const quint32 kind = below(depth >= 3 ? 3 : 7);
        switch (kind) {
        case 0:
        case 1:
            return {sentence()};
        case 2:
            return {u"## "_s + sentence()};
        case 3:
        case 4:
            return list(depth);
        case 5:
            return quote(depth);
        default:
            return below(2) == 0 ? table() : QStringList{u"```"_s, u"code_line --x"_s, u"```"_s};
        }
    }

    QStringList list(int depth)
    {
        const bool ordered = below(2) == 0;
        const quint32 start = below(4);
        QStringList lines;
        const quint32 items = 1 + below(3);
        for (quint32 i = 0; i < items; ++i) {
            const QString marker = ordered ? QString::number(start + i) + u". "_s : u"- "_s;
            const QString indent(marker.size(), u' ');
            QStringList content{sentence()};
            const quint32 extras = below(3);
            for (quint32 e = 0; e < extras; ++e) {
                content.append(QString());
                content += below(3) == 0 ? QStringList{sentence()} : block(depth + 1);
            }
            for (qsizetype k = 0; k < content.size(); ++k) {
                if (k == 0)
                    lines.append(marker + content[k]);
                else
                    lines.append(content[k].isEmpty() ? QString() : indent + content[k]);
            }
            if (i + 1 < items && below(2) == 0)
                lines.append(QString()); // a loose list now and then
        }
        return lines;
    }

    QStringList quote(int depth)
    {
        QStringList content{sentence()};
        const quint32 extras = below(3);
        for (quint32 e = 0; e < extras; ++e) {
            content.append(QString());
            content += block(depth + 1);
        }
        QStringList lines;
        for (const QString& line : std::as_const(content))
            lines.append(line.isEmpty() ? u">"_s : u"> "_s + line);
        return lines;
    }

    std::mt19937 m_engine;
};

// The words of a text: runs between white space.
QStringList wordsOf(const QString& text)
{
    static const QRegularExpression space(u"\\s+"_s);
    QStringList words = text.split(space, Qt::SkipEmptyParts);
    words.sort();
    return words;
}

// The text of cmark-gfm's tree: leaves of one block joined as they stand,
// blocks and table cells apart, line breaks and "<br>" as blanks, other
// HTML left out.
void treeText(const XmlNode& node, QString& out)
{
    const QString& name = node.name;
    if (name == u"text" || name == u"code") {
        out += node.text;
    } else if (name == u"code_block") {
        out += u' ' + node.text + u' ';
    } else if (name == u"softbreak" || name == u"linebreak") {
        out += u' ';
    } else if (name == u"html_inline") {
        if (node.text.startsWith(u"<br"_s, Qt::CaseInsensitive))
            out += u' ';
    } else {
        const bool apart = name != u"emph" && name != u"strong" && name != u"link" && name != u"strikethrough";
        if (apart)
            out += u' ';
        for (const XmlNode& child : node.children)
            treeText(child, out);
        if (apart)
            out += u' ';
    }
}

// The words a reading holds: its text, and the cells of its tables.
// Text kept as Markdown source counts with the words that source means.
QStringList readingWords(const Reading& reading)
{
    QString text;
    qsizetype position = 0;
    QString lastKept;
    for (const StyledRun& run : reading.runs()) {
        const std::optional<QString> kept = stringAttribute(run.format, TextAttribute::paperMarkdownSource);
        if (reading.plainText().mid(position, run.length) == u"\n"_s) {
            // A paragraph's end: two blocks kept with the same source are two.
            text += u'\n';
            lastKept.clear();
        } else if (!kept) {
            text += reading.plainText().mid(position, run.length);
            lastKept.clear();
        } else if (*kept != lastKept) {
            const std::optional<XmlNode> tree = cmarkXml(*kept);
            if (tree) {
                text += u' ';
                treeText(*tree, text);
                text += u'\n'; // the paragraph's end, which list markers after it follow
            }
            lastKept = *kept;
        }
        position += run.length;
    }
    text.replace(QChar::ObjectReplacementCharacter, u' ');
    text.replace(u"\u2022"_s, u" "_s); // bullets are markers, no words
    static const QRegularExpression numberMarker(u"(^|\\n)\\d+\\.\\t"_s);
    text.replace(numberMarker, u"\\1 "_s);
    for (const auto& table : reading.attachmentsOf<TableTextAttachment>()) {
        for (const QStringList& row : table->table.rows)
            text += u' ' + row.join(u' ');
    }
    return wordsOf(text);
}

} // namespace

TEST(ImportedMarkdownTest, SeededImportsKeepEveryWordAndEveryCharacter)
{
    if (cmarkProgram().isEmpty())
        GTEST_SKIP() << "the cmark-gfm command line is not installed";
    const int count = qEnvironmentVariableIntValue("LUMIVARKA_IMPORT_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("LUMIVARKA_IMPORT_ROUNDS")
        : 150;
    for (int seed = 1; seed <= count; ++seed) {
        const QString markdown = ImportedManuscript(quint32(seed)).document();
        SCOPED_TRACE((u"seed "_s + QString::number(seed) + u"\n"_s + markdown).toStdString());
        const std::optional<XmlNode> tree = cmarkXml(markdown);
        ASSERT_TRUE(tree);
        QString cmarkText;
        treeText(*tree, cmarkText);

        const Reading first = read(markdown);
        EXPECT_EQ(readingWords(first), wordsOf(cmarkText)) << "words lost or changed on reading";

        const QString written = MarkdownRichText::markdown(*first.document);
        const Reading second = read(written);
        EXPECT_EQ(second.plainText(), first.plainText()) << "characters changed by writing:\n" << written.toStdString();
        EXPECT_EQ(readingWords(second), readingWords(first));
        EXPECT_EQ(MarkdownRichText::markdown(*second.document), written) << "writing again changed the Markdown";
        if (HasFailure())
            break; // one failing seed says enough
    }
}
