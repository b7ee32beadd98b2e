// What the scanners call a table, a figure paragraph or a code cell, against
// the XML that cmark-gfm's command line prints for the same file.

#include "manuscript/CodeFence.h"
#include "manuscript/ElementNumbering.h"
#include "markdown/QtText.h"
#include "model/ComputeLanguage.h"
#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Start lines of the top-level blocks of each class.
struct Classes {
    // Lines count from one in all three lists, in document order.
    QList<int> tables;
    QList<int> figures;
    QList<int> codeCells;

    friend bool operator==(const Classes&, const Classes&) = default;
};

// Used for both sides of the comparison, so a difference comes from how the blocks were parsed and
// not from the list of languages.
bool isCodeCellInfo(QStringView info)
{
    // An info string without a known language gives an empty optional, which equals neither value.
    const std::optional<ComputeLanguage> language = computeLanguageFromFenceInfo(info);
    return language == ComputeLanguage::python || language == ComputeLanguage::r;
}

// Takes the first number of a position such as "12:1-14:3", here 12. An element without the
// attribute gives 0, which is no real line.
int startLine(QStringView sourcepos)
{
    return sourcepos.left(sourcepos.indexOf(u':')).toInt();
}

// Streams through the XML and keeps just the depth and the state of one top-level paragraph, which
// is judged when its end tag arrives.
Classes classesFromXml(const QByteArray& xml)
{
    Classes classes;
    // cmark-gfm writes tabs in attributes as they are, and an XML reader
    // turns those into spaces ("```python<tab>file=x" would then read as a
    // Python cell); as references they survive.
    QByteArray escapedTabs = xml;
    escapedTabs.replace('\t', "&#9;");
    QXmlStreamReader reader(escapedTabs);
    // The document element is depth 1, so its blocks are at depth 2 and their direct children at
    // depth 3.
    int depth = 0;
    // State of the top-level paragraph being read.
    int paragraphLine = 0;
    int images = 0;
    QString directText;
    bool inDirectText = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView name = reader.name();
            const int line = startLine(reader.attributes().value(u"sourcepos"_s));
            if (depth == 2) {
                if (name == u"table")
                    classes.tables.append(line);
                else if (name == u"code_block" && isCodeCellInfo(reader.attributes().value(u"info"_s)))
                    classes.codeCells.append(line);
                else if (name == u"paragraph") {
                    paragraphLine = line;
                    images = 0;
                    directText.clear();
                }
            } else if (depth == 3 && paragraphLine != 0) {
                // An image inside a link lies deeper and is not counted, and neither is an image's
                // alternative text, which is a child of the image.
                images += name == u"image" ? 1 : 0;
                inDirectText = name == u"text";
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // Appended, because a paragraph can have several text children.
            if (inDirectText)
                directText += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            // Cleared at each end tag, so the line breaks and indentation between elements are not
            // taken for paragraph text.
            inDirectText = false;
            if (depth == 2 && paragraphLine != 0) {
                if (images == 1 && unicode::trimmedSpacesAndTabs(directText).isEmpty())
                    classes.figures.append(paragraphLine);
                // Zero marks that no paragraph is open; otherwise the children of a later list or
                // table would be counted as well.
                paragraphLine = 0;
            }
            // Lowered last, so that the test above sees the depth at which the element was opened.
            --depth;
            break;
        default:
            break;
        }
    }
    // Broken XML ends the loop early and would otherwise look like a file with fewer blocks.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return classes;
}

// The same three lists from the project's own parser, walking the root's children so that nested
// blocks are left out as in the XML.
Classes classesFromLayer(const QString& text)
{
    Classes classes;
    const auto document = markdown::parse(text);
    EXPECT_TRUE(document.has_value());
    // Source lines count from one and this list from zero, hence the "line - 1" below.
    const QStringList lines = text.split(u'\n');
    for (const markdown::Node block : document->root().children()) {
        const int line = block.sourceRange().start.line;
        if (block.kind() == markdown::NodeKind::table)
            classes.tables.append(line);
        else if (block.kind() == markdown::NodeKind::paragraph && isLoneImageParagraph(block))
            classes.figures.append(line);
        else if (const auto code = block.as<markdown::CodeBlock>(); code && code->isFenced()) {
            const bool cell = isCodeCellInfo(markdown::toQString(code->info()));
            if (cell)
                classes.codeCells.append(line);
            // The line reader agrees on every backtick fence at the top level.
            if (code->fenceCharacter() == '`') {
                // Tilde fences are left out because the line reader accepts none, not even
                // "~~~python".
                EXPECT_EQ(CodeFence::Opening::fromLine(lines.value(line - 1)).has_value(), cell)
                    << lines.value(line - 1).toStdString();
            }
        }
    }
    return classes;
}

} // namespace

TEST(CmarkClassificationTest, TablesFiguresAndCodeCellsAgree)
{
    const QDir fixtures(QStringLiteral(LUMIVARKA_MARKDOWN_FIXTURES));
    const QStringList names = fixtures.entryList({u"*.md"_s}, QDir::Files, QDir::Name);
    // With a wrong directory the loop would have nothing to compare and would pass.
    ASSERT_GE(names.size(), 5);
    Classes total;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(fixtures.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());

        QProcess cmark;
        // The extensions have to be named: without "table" the tool prints a pipe table as a
        // paragraph.
        cmark.start(QStringLiteral(LUMIVARKA_CMARK_GFM),
            {u"-e"_s, u"table"_s, u"-e"_s, u"strikethrough"_s, u"-e"_s, u"tasklist"_s, u"-t"_s, u"xml"_s,
                u"--sourcepos"_s, fixtures.filePath(name)});
        // Also false when the program could not be started.
        ASSERT_TRUE(cmark.waitForFinished(30'000));
        ASSERT_EQ(cmark.exitCode(), 0);
        const Classes expected = classesFromXml(cmark.readAllStandardOutput());
        const Classes actual = classesFromLayer(text);
        EXPECT_EQ(actual.tables, expected.tables);
        EXPECT_EQ(actual.figures, expected.figures);
        EXPECT_EQ(actual.codeCells, expected.codeCells);
        // Summed from the tool's output, so the minimums below measure the fixtures and not the
        // parser being tested.
        total.tables += expected.tables;
        total.figures += expected.figures;
        total.codeCells += expected.codeCells;
    }
    // The fixtures hold enough of each class for the comparison to mean something.
    EXPECT_GE(total.tables.size(), 5);
    EXPECT_GE(total.figures.size(), 5);
    EXPECT_GE(total.codeCells.size(), 5);
}
