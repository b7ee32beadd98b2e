/*
 * Checks how a manuscript becomes the HTML shown when no rendered preview can be used.
 * markdownPreviewHTML() turns text into the blocks of the body, and its output is compared whole,
 * line ends included. textPreviewData() reads a package folder and returns the complete page or an
 * error; the tests write a manuscript and at times settings there and look for pieces of that
 * page. A change to the markup or the wording of the page therefore needs the same change here.
 */
#include "quicklook/TextPreview.h"
#include "quicklook/tests/PackageWriting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka::quicklook;

namespace {

// Must equal the page's own note to the byte. The tests join it to what follows, which also fixes
// its place at the top of the body.
const QString note = u"<p class=\"note\">Text preview \u2014 open the paper in Lumivarka for its layout.</p>\n"_s;

} // namespace

TEST(TextPreviewTest, LinesBecomeHeadingsParagraphsAndPreformattedBlocks)
{
    struct Case {
        const char* name;
        QString text;
        QString html;
    };
    // A heading needs one to six marks, a space and some text, and comes out one level lower, so
    // ### gives h4 and ###### is held at h4 as well. Other lines are trimmed and joined by spaces
    // until a blank line. A fence opened with ``` may be closed by ~~~, and nothing inside it is
    // read as a heading.
    const Case cases[] = {
        {"heading then a paragraph joined across lines", u"# Intro\nfirst line\n  second line\n\nnext"_s,
            u"<h2>Intro</h2>\n<p>first line second line</p>\n<p>next</p>\n"_s},
        {"not headings", u"#word\n#\n#######  seven"_s, u"<p>#word # #######  seven</p>\n"_s},
        {"closing marks stay", u"## Two ##"_s, u"<h3>Two ##</h3>\n"_s},
        {"levels stop at four", u"### a\n###### f"_s, u"<h4>a</h4>\n<h4>f</h4>\n"_s},
        {"tab after the marks is no heading", u"#\tx"_s, u"<p>#\tx</p>\n"_s},
        {"fenced code keeps indentation and escapes", u"```python\n  if a < b & c:\n    pass\n~~~\nafter"_s,
            u"<pre>  if a &lt; b &amp; c:\n    pass</pre>\n<p>after</p>\n"_s},
        {"an unclosed fence runs to the end", u"text\n```\ncode\n# not a heading"_s,
            u"<p>text</p>\n<pre>code\n# not a heading</pre>\n"_s},
        {"an empty fence", u"```\n```"_s, u"<pre></pre>\n"_s},
        {"table rows make one block", u"| a | b |\n|---|---|\n\nafter"_s,
            u"<pre>| a | b |\n|---|---|</pre>\n<p>after</p>\n"_s},
        {"table rows end before a fence", u"| a |\n```\nx\n```"_s, u"<pre>| a |</pre>\n<pre>x</pre>\n"_s},
        {"an image line disappears inside a paragraph", u"one\n![fig](media/a.png)\ntwo"_s, u"<p>one two</p>\n"_s},
        {"lists and quotes are paragraph text", u"- a\n- b\n\n> quoted"_s, u"<p>- a - b</p>\n<p>&gt; quoted</p>\n"_s},
        {"quotes stay unescaped", u"say \"hi\" & 'bye'"_s, u"<p>say \"hi\" &amp; 'bye'</p>\n"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markdownPreviewHTML(c.text), c.html) << c.name;
}

TEST(TextPreviewTest, ThePageCarriesTheNoteTheTitleAndTheCommentFreeText)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"P.lumivarka"_s);
    // The comment spans a line end. Taking it out leaves "before after" on one line, so it has to
    // go before the text is split into lines.
    writeFile(package + u"/manuscript.md"_s, "before <!-- a\ncomment -->after\n");
    // The title is trimmed and its &, < and > are escaped, while the quotes stay as they are. It
    // appears twice, in the head and as the h1.
    writeFile(package + u"/settings.json"_s, R"({"titlePage": {"title": "  A & <B> \"C\"  "}})");
    const auto page = textPreviewData(package);
    ASSERT_TRUE(page.has_value()) << page.error().toStdString();
    const QString html = QString::fromUtf8(*page);
    EXPECT_TRUE(html.startsWith(
        u"<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>A &amp; &lt;B&gt; \"C\"</title>"_s));
    EXPECT_TRUE(html.contains(
        u"<body>\n"_s + note + u"<h1>A &amp; &lt;B&gt; \"C\"</h1>\n<p>before after</p>\n</body></html>"_s))
        << html.toStdString();
    EXPECT_TRUE(html.endsWith(u"</body></html>"_s));
}

TEST(TextPreviewTest, SettingsProblemsOnlyDropTheTitle)
{
    // The empty entry stands for no settings file at all. The others are broken JSON, a wrong type
    // at each level, and a title of spaces, which counts as none.
    const QByteArray settings[] = {"", "not json", "[1]", R"({"titlePage": "x"})", R"({"titlePage": {"title": 3}})",
        R"({"titlePage": {"title": "   "}})"};
    for (const QByteArray& bytes : settings) {
        QTemporaryDir dir;
        writeFile(dir.filePath(u"manuscript.md"_s), "Words.");
        if (!bytes.isEmpty())
            writeFile(dir.filePath(u"settings.json"_s), bytes);
        const auto page = textPreviewData(dir.path());
        ASSERT_TRUE(page.has_value());
        const QString html = QString::fromUtf8(*page);
        EXPECT_TRUE(html.contains(u"<title></title>"_s)) << bytes.constData();
        // The paragraph follows the note directly, so no empty h1 is left in the title's place.
        EXPECT_TRUE(html.contains(u"<body>\n"_s + note + u"<p>Words.</p>\n</body>"_s)) << bytes.constData();
    }
}

TEST(TextPreviewTest, ReadsAtMostTheLimitAndShowsBrokenBytesAsReplacements)
{
    QTemporaryDir dir;
    // 199,999 ASCII bytes, then a two-byte character cut by the limit.
    writeFile(dir.filePath(u"manuscript.md"_s), QByteArray(199'999, 'a') + "\xc3\xa9" + QByteArray(100'000, 'b'));
    // The limit is 200,000 bytes: the letters and the first byte of the pair fill it. That byte
    // alone is no character and becomes one replacement mark.
    auto page = textPreviewData(dir.path());
    ASSERT_TRUE(page.has_value());
    QString html = QString::fromUtf8(*page);
    EXPECT_TRUE(html.contains(u"a\uFFFD</p>"_s));
    // Looks for two letters because a single b is already in the page's own tags, such as body.
    EXPECT_FALSE(html.contains(u"bb"_s));

    writeFile(dir.filePath(u"manuscript.md"_s), "ok \xff\xfe end");
    page = textPreviewData(dir.path());
    ASSERT_TRUE(page.has_value());
    // Each bad byte gets its own mark, and the text after them is kept.
    EXPECT_TRUE(QString::fromUtf8(*page).contains(u"<p>ok \uFFFD\uFFFD end</p>"_s));

    QTemporaryDir empty;
    EXPECT_FALSE(textPreviewData(empty.path()).has_value()) << "no manuscript is an error";
}
