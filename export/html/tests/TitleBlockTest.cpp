/*
 * Checks the HTML at the top of an exported page: author line, notes, metadata, keywords,
 * contributor groups and the title block that joins them. The first tests call the small builders
 * alone, and the last two pass whole settings through titleBlock to see which custom fields it
 * takes out of the metadata row. Contributors go through two steps, first grouped from the title
 * page and then rendered from those groups. Many expectations are exact strings, so a change to
 * indentation, attribute order or line breaks in the exporter shows up here.
 */
#include "export/html/ContributorLayoutHTML.h"

#include "HtmlTesting.h"
#include "export/html/HTMLByline.h"
#include "export/html/HTMLTitleBlock.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using htmltest::exportDay;

MetadataField field(const QString& label, const QString& value)
{
    MetadataField entry;
    entry.label = label;
    entry.value = value;
    return entry;
}

// The role defaults to author, so only tests about other contributors need to name one.
AuthorEntry person(const QString& name, const QString& affiliation, ContributorRole role = ContributorRole::author)
{
    AuthorEntry entry;
    entry.name = name;
    entry.affiliation = affiliation;
    entry.role = role;
    return entry;
}

TEST(HTMLByline, AuthorsShareAffiliationNumbersAndMarkTheCorrespondingOne)
{
    TitlePage page;
    AuthorEntry first = person(u"Ann Lee"_s, u"Uni A"_s);
    first.isCorresponding = true;
    // The spaces around the address test trimming: the mailto link and the title both hold the
    // bare address. Once the mark carries the address, the notes leave it out and list only the
    // role.
    first.fields = {field(u"Email"_s, u" ann@a.org "_s), field(u"Role"_s, u"Lead"_s)};
    first.orcid = u"0000-0001"_s;
    AuthorEntry second = person(u"Bo <Kim>"_s, u"Uni B"_s);
    second.isCorresponding = true;
    // The label differs from "Email", so this author's mark is a plain span without an address.
    // The value then stays in the notes as plain text, where it is not lost.
    second.fields = {field(u"E-mail address"_s, u"bo@b.org"_s)};
    AuthorEntry third = person(u"Cy"_s, u"Uni A"_s);
    third.fields = {field(u"Email"_s, u"cy@a.org"_s), field(u"City"_s, u"Oslo"_s)};
    // The last two entries must leave no trace: one has a blank name, the other is an
    // investigator. Neither may use up an affiliation number, so the list ends at 3.
    page.structuredAuthors = {
        first, second, third, person(u"  "_s, u"Uni C"_s), person(u"Dee"_s, u"Uni D"_s, ContributorRole::investigator)};

    const QString block = HTMLExporter::authorsBlock(page);
    // The ORCID link comes after the affiliation number and before the envelope mark, all within
    // the author's span.
    EXPECT_TRUE(block.contains(
        u"<span class=\"author\">Ann Lee<sup>1</sup><a class=\"orcid\" href=\"https://orcid.org/0000-0001\""_s));
    EXPECT_TRUE(block.contains(
        u"<a class=\"corr\" href=\"mailto:ann@a.org\" title=\"Corresponding author: ann@a.org\">\u2709</a></span>"_s));
    // Only a field labelled exactly "Email" carries the address into the mark.
    EXPECT_TRUE(block.contains(
        u"Bo &lt;Kim&gt;<sup>2</sup><span class=\"corr\" title=\"Corresponding author\">\u2709</span></span>"_s));
    // Cy's affiliation line includes the city, so it is an affiliation of its own.
    EXPECT_TRUE(block.contains(u"<span class=\"author\">Cy<sup>3</sup></span></div>\n"_s)) << block.toStdString();
    // Numbers follow first appearance and compare the complete line: "Uni A" is 1, "Uni B" is 2,
    // and "Uni A, Oslo" is 3 because the city makes it a different line.
    EXPECT_TRUE(
        block.endsWith(u"      <div class=\"affiliations\"><div><sup>1</sup><span>Uni A</span></div><div><sup>2</sup>"
                       u"<span>Uni B</span></div><div><sup>3</sup><span>Uni A, Oslo</span></div></div>\n"_s));
    EXPECT_FALSE(block.contains(u"Dee"_s));

    // Notes hold what the author line has not already used. Cy is not a corresponding author, so
    // the address appears here as a link, while the city is absent because it went into the
    // affiliation.
    const QString notes = HTMLExporter::authorNotes(page, DocumentLabels::standard());
    EXPECT_EQ(notes,
        u"      <div class=\"author-notes\"><div><span class=\"who\">Ann Lee</span><span>Role: Lead</span></div>"
        u"<div><span class=\"who\">Bo &lt;Kim&gt;</span><span>E-mail address: bo@b.org</span></div>"
        u"<div><span class=\"who\">Cy</span><span>Email: <a href=\"mailto:cy@a.org\">cy@a.org</a></span></div></div>\n"_s)
        << notes.toStdString();
}

TEST(HTMLByline, PlainAuthorTextWhenNoAuthorHasAName)
{
    TitlePage page;
    page.authors = u" A & B "_s;
    page.affiliation = u"Institute"_s;
    // An investigator does not count as an author, so the list is not empty and the plain author
    // text is still used. That text is trimmed and escaped, and its affiliation has no number
    // because there is nothing to match it with.
    page.structuredAuthors = {person(u"Inv"_s, u"X"_s, ContributorRole::investigator)};
    EXPECT_EQ(HTMLExporter::authorsBlock(page),
        u"      <div class=\"authors\"><span class=\"author\">A &amp; B</span></div>\n"
        u"      <div class=\"affiliations\"><div><span>Institute</span></div></div>\n"_s);
    // With both plain texts gone the result is an empty string, not a pair of empty div elements.
    page.authors.clear();
    page.affiliation.clear();
    EXPECT_EQ(HTMLExporter::authorsBlock(page), QString());
}

TEST(HTMLByline, MetaValuesBecomeLinks)
{
    struct Case {
        QString label;
        QString value;
        QString html;
    };
    // The label decides the kind of link. A website without a scheme gets https, and an existing
    // scheme is recognised in capitals and kept as typed. A phone link keeps the plus sign and
    // digits, so "+47 (22) 12-34" becomes "+47221234" while the visible text is unchanged.
    // Escaping applies to both the href and the text, and an unrecognised label such as "Funding"
    // gives escaped text without a link.
    const QList<Case> cases = {
        {u"Website"_s, u"example.org/a?x=1&y=2"_s,
            u"<a href=\"https://example.org/a?x=1&amp;y=2\" target=\"_blank\" rel=\"noopener\">example.org/a?x=1&amp;y=2</a>"_s},
        {u"Website"_s, u"HTTP://a.org"_s,
            u"<a href=\"HTTP://a.org\" target=\"_blank\" rel=\"noopener\">HTTP://a.org</a>"_s},
        {u"DOI"_s, u"10.1/x\""_s,
            u"<a href=\"https://doi.org/10.1/x&quot;\" target=\"_blank\" rel=\"noopener\">10.1/x&quot;</a>"_s},
        {u"Phone"_s, u"+47 (22) 12-34"_s, u"<a href=\"tel:+47221234\">+47 (22) 12-34</a>"_s},
        {u"Email"_s, u"a@b.org"_s, u"<a href=\"mailto:a@b.org\">a@b.org</a>"_s},
        {u"Funding"_s, u"<b>EU</b>"_s, u"&lt;b&gt;EU&lt;/b&gt;"_s},
    };
    for (const Case& row : cases)
        EXPECT_EQ(HTMLExporter::metaValueHTML(row.label, row.value), row.html) << row.label.toStdString();
}

TEST(HTMLByline, KeywordList)
{
    // Semicolons, commas and bullets all separate keywords. Each piece is trimmed and blank ones
    // are dropped, so the gap between the two commas adds no entry.
    EXPECT_EQ(HTMLExporter::keywordList(u"alpha; beta \u2022 gamma, , delta"_s),
        (QStringList{u"alpha"_s, u"beta"_s, u"gamma"_s, u"delta"_s}));
    EXPECT_TRUE(HTMLExporter::keywordList(u" ;, "_s).isEmpty());
}

TEST(ContributorLayoutHTML, GroupsSitesAndContacts)
{
    TitlePage page;
    AuthorEntry a = person(u"Ann"_s, u"Lab"_s, ContributorRole::collaborator);
    // The phone is entered first on purpose: the contact line must put the email before it
    // whatever the field order.
    a.fields = {field(u"Phone"_s, u"+1 (555) 010"_s), field(u"Email"_s, u"a@x.org"_s)};
    const AuthorEntry b = person(u"Ben"_s, u"Lab"_s, ContributorRole::collaborator);
    AuthorEntry c = person(u"Cal"_s, u"Lab"_s, ContributorRole::collaborator);
    // The department becomes a second address line. Ann and Ben share the address "Lab" and so one
    // site, while Cal's "Lab, Physics" opens another site in the same group.
    c.fields = {field(u"Department"_s, u"Physics"_s)};
    page.structuredAuthors = {a, b, c};
    // The first line of the value becomes the name and the rest the address. The blank line is
    // dropped, leaving one break between "Main St 1" and "Oslo".
    page.customFields = {field(u"Sponsor"_s, u"Acme & Co\nMain St 1\n\nOslo"_s)};

    // The last argument changes the outcome: with false the sponsor is rendered as a group after
    // the collaborators, with true, further down, it does not appear.
    const QList<ContributorLayout::Group> groups = ContributorLayout::groups(page, DocumentLabels::standard(), false);
    EXPECT_EQ(ContributorLayout::titleBlockHTML(groups),
        u"      <div class=\"contributors\"><section class=\"contributor-group\"><div "
        u"class=\"contributor-title\">Collaborators</div>"
        u"<div class=\"sites\"><div class=\"site\"><div class=\"people\"><p class=\"person\"><span "
        u"class=\"name\">Ann</span>"
        u"<span class=\"contact\"><a href=\"mailto:a@x.org\">a@x.org</a> \u00B7 <a href=\"tel:+1555010\">+1 (555) "
        u"010</a></span></p>"
        u"<p class=\"person\"><span class=\"name\">Ben</span></p></div><p class=\"address\">Lab</p></div>"
        u"<div class=\"site\"><div class=\"people\"><p class=\"person\"><span class=\"name\">Cal</span></p></div>"
        u"<p class=\"address\">Lab<br>Physics</p></div></div></section>"
        u"<section class=\"contributor-group\"><div class=\"contributor-title\">Sponsor</div><div class=\"sites\"><div "
        u"class=\"site\">"
        u"<div class=\"people\"><p class=\"person\"><span class=\"name\">Acme &amp; Co</span></p></div>"
        u"<p class=\"address\">Main St 1<br>Oslo</p></div></div></section></div>\n"_s);
    const QString sections
        = ContributorLayout::sectionsHTML(ContributorLayout::groups(page, DocumentLabels::standard(), true));
    EXPECT_TRUE(sections.startsWith(
        u"\n      <h1 class=\"unnumbered\">Collaborators</h1>\n      <div class=\"contributors\"><div class=\"sites\">"_s));
    EXPECT_FALSE(sections.contains(u"Sponsor"_s));
    // No groups must give no wrapper element, so callers can append the result without testing for
    // it.
    EXPECT_EQ(ContributorLayout::titleBlockHTML({}), QString());
    EXPECT_EQ(ContributorLayout::sectionsHTML({}), QString());
}

TEST(HTMLTitleBlock, RecognisedFieldsLeaveTheMetadataRow)
{
    PaperSettings settings;
    settings.titlePage.title = u"  On <Growth>  "_s;
    // Labels match without regard to case or outer spaces, so " UNTERTITEL " sets the subtitle,
    // but "Sub-title" is not a known spelling and stays in the metadata row. The blank "Keywords"
    // field must not hide the filled one after it. Both logo fields leave the row as well.
    settings.titlePage.customFields = {
        field(u"Article type"_s, u"Research Article"_s),
        field(u" UNTERTITEL "_s, u"A sub"_s),
        field(u"Sub-title"_s, u"not a subtitle"_s),
        field(u"Keywords"_s, u" "_s),
        field(u"Keywords"_s, u"a; b"_s),
        field(u"Abstract"_s, u"From the field with $x$."_s),
        field(u"Logo (dunkel)"_s, u"none.png"_s),
        field(u"Logo"_s, u"none.png"_s),
        field(u"Funding"_s, u"EU"_s),
    };
    // The empty abstract list is what lets the "Abstract" field supply the text.
    const QString block = HTMLExporter::titleBlock(settings, {}, {}, exportDay);
    EXPECT_TRUE(block.startsWith(
        u"    <div class=\"titleblock\">\n      <p class=\"kicker\">Research Article</p>\n"
        u"      <h1 class=\"title\">On &lt;Growth&gt;</h1>\n      <p class=\"subtitle\">A sub</p>\n"_s))
        << block.toStdString();
    // This string pins the whole row: what remains are the two unrecognised fields, in the order
    // they were entered.
    EXPECT_TRUE(
        block.contains(u"      <div class=\"meta-row\"><span class=\"meta\"><span class=\"label\">Sub-title</span>"
                       u"<span class=\"value\">not a subtitle</span></span><span class=\"meta\"><span class=\"label\">"
                       u"Funding</span><span class=\"value\">EU</span></span></div>\n"_s))
        << block.toStdString();
    // The formula between the dollar signs is rendered as SVG. The helper shortens that markup, so
    // the expected text need not contain drawing data.
    EXPECT_TRUE(htmltest::shortFormulas(block).contains(
        u"      <div class=\"abstract\" lang=\"en\"><div class=\"block-title\">Abstract</div>"
        u"<p>From the field with <span class=\"lumivarka-math\"><svg \"x\"></span>.</p>\n</div>\n"_s));
    // Keywords come last, directly before the closing tag of the title block.
    EXPECT_TRUE(
        block.endsWith(u"      <div class=\"keywords\"><div class=\"block-title\">Keywords</div><div class=\"kw-list\">"
                       u"<span class=\"kw\">a</span><span class=\"kw\">b</span></div></div>\n    </div>\n"_s));
}

TEST(HTMLTitleBlock, ManuscriptAbstractsWinAndProtocolsShowContributors)
{
    PaperSettings settings;
    // A title of spaces counts as no title, hence the check below that no h1 is written.
    settings.titlePage.title = u"   "_s;
    settings.preprint.showsStamp = true;
    // The German label "Datum" is shown as "Published", and "2024-03-05" is written out as "March
    // 5, 2024". The preprint stamp repeats that date as a second entry, which has a value but no
    // label.
    settings.titlePage.customFields
        = {field(u"Abstract"_s, u"ignored"_s), field(u"Article type"_s, u"Study Protocol"_s),
            field(u"Sponsor"_s, u"Acme"_s), field(u"Datum"_s, u"2024-03-05"_s)};
    settings.titlePage.structuredAuthors = {person(u"Inv"_s, u"Lab"_s, ContributorRole::investigator)};
    // Abstracts passed in replace the "Abstract" field instead of joining it. Each has its own
    // language attribute and a heading in that language.
    const QList<AbstractSection> abstracts
        = {{DocumentLanguage::english, u"One."_s}, {DocumentLanguage::german, u"Eins."_s}};
    const QString block = HTMLExporter::titleBlock(settings, abstracts, {}, exportDay);
    EXPECT_FALSE(block.contains(u"<h1"_s));
    EXPECT_FALSE(block.contains(u"ignored"_s));
    // The investigator comes from the structured authors and the sponsor from a custom field, yet
    // both end up as contributor groups.
    EXPECT_TRUE(block.contains(u"<div class=\"contributor-title\">Investigator</div>"_s));
    EXPECT_TRUE(block.contains(u"<div class=\"contributor-title\">Sponsor</div>"_s));
    EXPECT_TRUE(
        block.contains(u"      <div class=\"meta-row\"><span class=\"meta\"><span class=\"label\">Published</span>"
                       u"<span class=\"value\">March 5, 2024</span></span><span class=\"meta\"><span class=\"value\">"
                       u"Preprint \u00B7 March 5, 2024</span></span></div>\n"_s))
        << block.toStdString();
    EXPECT_TRUE(block.contains(
        u"<div class=\"abstract\" lang=\"en\"><div class=\"block-title\">Abstract</div><p>One.</p>\n</div>\n"
        u"      <div class=\"abstract\" lang=\"de\"><div class=\"block-title\">Zusammenfassung</div>"_s));
}

} // namespace
} // namespace lumivarka
