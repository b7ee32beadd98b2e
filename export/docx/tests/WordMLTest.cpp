/*
 * Pins the exact strings returned by the small WordML builders for text, runs, paragraph
 * properties, fields and bookmarks. Whole strings are compared, so the order of elements counts as
 * much as their content; the schema prescribes that order. The builders are called directly with
 * literal input, and no document or package is needed.
 */
#include "export/docx/WordML.h"

#include <gtest/gtest.h>

using namespace lumivarka::docx;

TEST(WordML, EscapeKeepsOnlyWhatXmlAllows)
{
    // XML 1.0 allows tab, line feed and carriage return but no other control characters below the
    // space, and neither U+FFFE, U+FFFF nor single surrogates. U+1D400 takes two surrogate units
    // in a QString, so the pair has to be judged as one character or it would be lost. The
    // apostrophe can stay as it is because attribute values are written in double quotes.
    const struct {
        const char* name;
        QString in;
        QString out;
    } cases[] = {
        {"entities", QStringLiteral("a & b < c > \"d\" 'e'"),
            QStringLiteral("a &amp; b &lt; c &gt; &quot;d&quot; 'e'")},
        {"tab, line feed and carriage return stay", QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd")},
        {"bell and noncharacters vanish", QStringLiteral("a") + QChar(7) + QChar(0xFFFF) + QChar(0xFFFE) + u'b',
            QStringLiteral("ab")},
        {"astral characters stay", QStringLiteral("x\U0001D400y"), QStringLiteral("x\U0001D400y")},
        {"a lone surrogate vanishes", QStringLiteral("x") + QChar(0xD800) + u'y', QStringLiteral("xy")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordML::escape(c.in), c.out) << c.name;
}

TEST(WordML, TextRunsKeepTabsAndBreaksInsideOneRun)
{
    const WordML::RunFormat plain;
    const WordML::RunFormat codeBold{.bold = true, .code = true};
    // A tab or line feed closes the current w:t, writes its own element and opens a new w:t only
    // if text follows; the run itself stays open. Code brings a font and a size of 20 half-points
    // (10 pt), and bold has to stand between the two.
    const struct {
        const char* name;
        QString text;
        WordML::RunFormat format;
        QString xml;
    } cases[] = {
        {"empty text writes no run", QString(), plain, QString()},
        {"letter tab letter", QStringLiteral("a\tb"), plain,
            QStringLiteral(
                "<w:r><w:t xml:space=\"preserve\">a</w:t><w:tab/><w:t xml:space=\"preserve\">b</w:t></w:r>")},
        {"a lone line feed", QStringLiteral("\n"), plain, QStringLiteral("<w:r><w:br/></w:r>")},
        {"CR LF is one break", QStringLiteral("a\r\nb"), plain,
            QStringLiteral("<w:r><w:t xml:space=\"preserve\">a</w:t><w:br/><w:t xml:space=\"preserve\">b</w:t></w:r>")},
        {"a lone CR stays in the text", QStringLiteral("a\rb"), plain,
            QStringLiteral("<w:r><w:t xml:space=\"preserve\">a\rb</w:t></w:r>")},
        {"code and bold", QStringLiteral("x<y"), codeBold,
            QStringLiteral(
                "<w:r><w:rPr><w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\" w:cs=\"Courier New\"/>"
                "<w:b/><w:sz w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">x&lt;y</w:t></w:r>")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordML::textRun(c.text, c.format), c.xml) << c.name;

    // The style reference comes first, and strike comes before underline although the initialiser
    // names them the other way round.
    EXPECT_EQ(WordML::runProperties({.bold = true, .italic = true, .underline = true, .strikethrough = true},
                  QStringLiteral("Hyperlink")),
        QStringLiteral("<w:rPr><w:rStyle w:val=\"Hyperlink\"/><w:b/><w:i/><w:strike/><w:u w:val=\"single\"/></w:rPr>"));
}

TEST(WordML, ParagraphPropertiesComeInSchemaOrder)
{
    // Properties with nothing set give an empty string, not an empty w:pPr element.
    EXPECT_EQ(WordML::ParagraphProperties{}.xml(), QString());
    WordML::ParagraphProperties numbered;
    // The list instance comes first and the level second, the reverse of the order in the XML: {3,
    // 1} becomes ilvl 1 and numId 3.
    numbered.numbering = WordML::Numbering{3, 1};
    EXPECT_EQ(numbered.xml(),
        QStringLiteral("<w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr>"));

    // Filled by position, so moving or inserting a member in ParagraphProperties changes what
    // these values mean. The last two flags produce suppressLineNumbers and the bottom border.
    const WordML::ParagraphProperties all{
        QStringLiteral("Caption"), true, WordML::Numbering{1, 0}, true, true, 360, QStringLiteral("center")};
    EXPECT_EQ(all.xml(),
        QStringLiteral("<w:pPr><w:pStyle w:val=\"Caption\"/><w:keepNext/><w:numPr><w:ilvl w:val=\"0\"/>"
                       "<w:numId w:val=\"1\"/></w:numPr><w:suppressLineNumbers/><w:pBdr><w:bottom "
                       "w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"auto\"/></w:pBdr>"
                       "<w:ind w:left=\"360\"/><w:jc w:val=\"center\"/></w:pPr>"));
}

TEST(WordML, FieldsAndBookmarks)
{
    const QString empty = WordML::field(QStringLiteral("SEQ Figure \\* ARABIC"), QString());
    // Begin, instruction, separate and end make four runs. An empty result adds no run of its own,
    // while the "1" below makes a fifth.
    EXPECT_EQ(empty.count(QStringLiteral("<w:r>")), 4);
    EXPECT_EQ(empty,
        QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">"
                       " SEQ Figure \\* ARABIC </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/>"
                       "</w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"));
    EXPECT_EQ(WordML::field(QStringLiteral("PAGE"), QStringLiteral("1")).count(QStringLiteral("<w:r>")), 5);

    // The name is escaped but the content goes in untouched, so callers must pass finished XML.
    // Both ends carry the same id.
    EXPECT_EQ(WordML::bookmark(4, QStringLiteral("p_a&b"), QStringLiteral("<w:r/>")),
        QStringLiteral("<w:bookmarkStart w:id=\"4\" w:name=\"p_a&amp;b\"/><w:r/><w:bookmarkEnd w:id=\"4\"/>"));
    QString name;
    for (char32_t c : {U'a', U'Z', U'7', U'-', U':', U'\u00e4'})
        name += WordML::bookmarkCharacter(c);
    // Only the ASCII letters and the digit survive. The hyphen, the colon and the a with umlaut,
    // though a letter, each become an underscore.
    EXPECT_EQ(name, QStringLiteral("aZ7___"));
}
