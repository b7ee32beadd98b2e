/*
 * Checks how an article is assembled from a manuscript and its paper settings into separate
 * strings: body, abstracts, description metadata, back matter and the lists in front of the text.
 * The tests start from one set of settings with numbered citations, three references and one
 * supplement, or from none at all. Because the parts are compared one by one, often from their
 * first character, a section that lands in the wrong part or order fails.
 */
#include "export/html/HTMLArticleBody.h"

#include "HtmlTesting.h"

#include <QFile>

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using htmltest::fixtureText;

// The title is built from the key, so smith2020 becomes "Title of smith2020" and the entries stay
// distinct in a failure message.
Reference bodyReference(const QString& key, const QString& author, qint64 year)
{
    Reference entry;
    entry.key = key;
    entry.author = author;
    entry.year = year;
    entry.title = u"Title of "_s + key;
    return entry;
}

PaperSettings settings()
{
    PaperSettings settings;
    settings.citationStyle = CitationStyle::vancouver;
    settings.references = {bodyReference(u"smith2020"_s, u"Smith, Ann"_s, 2020),
        bodyReference(u"doe2021"_s, u"Doe, Jane"_s, 2021), bodyReference(u"mueller2019"_s, u"Müller, Karl"_s, 2019)};
    Supplement data;
    data.slug = u"data"_s;
    data.title = u"Raw data"_s;
    data.fileName = u"data.csv"_s;
    data.storedName = u"data.csv"_s;
    settings.supplements = {data};
    return settings;
}

TEST(ArticleBody, CitationsLinkIntoTheReferencesInCitationOrder)
{
    const HTMLExporter::HTMLArticleBody article
        = HTMLExporter::articleBody(fixtureText(u"rich-paper.md"_s), settings(), {}, {}, {});
    // Adjacent citations are one run: one group, brackets outside the links.
    EXPECT_TRUE(article.body.contains(
        u"<span class=\"cite-group\">[<a class=\"cite\" href=\"#ref-smith2020\">1</a>, "
        u"<a class=\"cite\" href=\"#ref-doe2021\">2</a>]</span> as <a href=\"#fig1\">Figure&nbsp;1</a>"_s))
        << article.body.toStdString();
    // Stops on a wrong count, since the next check reads the second abstract by index.
    ASSERT_EQ(article.abstracts.size(), 2);
    // The abstracts come after the body in the numbering.
    EXPECT_EQ(article.abstracts[1].text, u"Wir maßen Wachstum <a class=\"cite\" href=\"#ref-mueller2019\">[3]</a>."_s);
    // The description keeps the formula and the citation as typed, because an attribute can hold
    // neither a link nor a drawing.
    EXPECT_TRUE(article.headMeta.startsWith(
        u"<meta name=\"description\" content=\"We measured growth $g$ of things [@smith2020].\">\n"_s));
    EXPECT_TRUE(article.backMatter.startsWith(
        u"\n      <h1 class=\"unnumbered\">References</h1>\n      <ol class=\"references\">\n"
        u"<li id=\"ref-smith2020\">"_s))
        << article.backMatter.toStdString();
    EXPECT_TRUE(article.backMatter.contains(u"<li id=\"ref-mueller2019\">"_s));
    EXPECT_TRUE(article.backMatter.contains(u"<ul class=\"supplements\">"_s));
    // The settings ask for no figure or table lists, so nothing precedes the text.
    EXPECT_TRUE(article.frontContent.isEmpty());
}

// Leaving out the German abstract also removes the citation of mueller2019 in it, so that
// reference must vanish from the list as well.
TEST(ArticleBody, ExcludedAbstractsListsAndContributors)
{
    PaperSettings paper = settings();
    paper.htmlExcludedAbstractLanguages = {DocumentLanguage::german};
    paper.includeFigureTableLists = true;
    AuthorEntry investigator;
    investigator.name = u"Ivy"_s;
    investigator.role = ContributorRole::investigator;
    paper.titlePage.structuredAuthors = {investigator};
    const HTMLExporter::HTMLArticleBody article
        = HTMLExporter::articleBody(fixtureText(u"rich-paper.md"_s), paper, {}, {}, {});
    ASSERT_EQ(article.abstracts.size(), 1);
    EXPECT_FALSE(article.headMeta.contains(u"lang=\"de\""_s));
    EXPECT_FALSE(article.backMatter.contains(u"ref-mueller2019"_s));
    // A single investigator gets a singular heading, and the section comes ahead of the
    // references.
    EXPECT_TRUE(article.backMatter.startsWith(u"\n      <h1 class=\"unnumbered\">Investigator</h1>"_s));
    // The second figure's link uses the id made from its number, figure-2, while the other two
    // targets have ids of their own.
    EXPECT_EQ(article.frontContent,
        u"      <nav class=\"float-list\" aria-label=\"Figures\"><p class=\"block-title\">Figures</p><ul>"
        u"<li><a class=\"xref\" href=\"#fig1\"><span class=\"fl-num\">Figure&nbsp;1</span> <span "
        u"class=\"fl-cap\">Growth over time</span></a></li>"
        u"<li><a class=\"xref\" href=\"#figure-2\"><span class=\"fl-num\">Figure&nbsp;2</span> <span "
        u"class=\"fl-cap\">Missing one</span></a></li>"
        u"</ul></nav>\n"
        u"      <nav class=\"float-list\" aria-label=\"Tables\"><p class=\"block-title\">Tables</p><ul>"
        u"<li><a class=\"xref\" href=\"#tbl1\"><span class=\"fl-num\">Table&nbsp;1</span> <span "
        u"class=\"fl-cap\">Samples &amp; sizes</span></a></li>"
        u"</ul></nav>\n"_s);

    // The investigator is still in the settings, yet under this article type the back matter opens
    // with the references.
    paper.titlePage.customFields = {MetadataField{QUuid(), u"Article type"_s, u"Study protocol"_s}};
    EXPECT_TRUE(HTMLExporter::articleBody(u"Plain [@smith2020].\n"_s, paper, {}, {}, {})
                    .backMatter.startsWith(u"\n      <h1 class=\"unnumbered\">References</h1>"_s));
    // With no citations, abstracts or supplements the parts are empty strings, not headings over
    // empty lists.
    const HTMLExporter::HTMLArticleBody bare = HTMLExporter::articleBody(u"Plain.\n"_s, PaperSettings(), {}, {}, {});
    EXPECT_TRUE(bare.abstracts.isEmpty());
    EXPECT_TRUE(bare.headMeta.isEmpty());
    EXPECT_TRUE(bare.backMatter.isEmpty());
}

} // namespace
} // namespace lumivarka
