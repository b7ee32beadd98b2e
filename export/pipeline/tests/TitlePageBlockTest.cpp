/*
 * Tests the Markdown that opens a paper: author lines, metadata, abstracts and the contributor
 * groups of study protocols. TitlePage values go through DocumentExporter together with labels in
 * the paper's language, and the results are compared as exact text, where two spaces at a line end
 * are a Markdown line break. The last test looks one step earlier, at the groups and sites
 * ContributorLayout forms before they become text.
 */
#include "export/pipeline/TitlePageBlock.h"
#include "export/pipeline/ContributorLayout.h"
#include "export/pipeline/DocumentExporter.h"

#include "PipelineFixtures.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::field;

namespace {

// The defaults describe a plain author, so a test spells out a role, fields or the corresponding
// flag only where they matter.
AuthorEntry person(const QString& name, const QString& affiliation, ContributorRole role = ContributorRole::author,
    const QList<MetadataField>& fields = {}, bool corresponding = false)
{
    AuthorEntry entry;
    entry.name = name;
    entry.affiliation = affiliation;
    entry.role = role;
    entry.fields = fields;
    entry.isCorresponding = corresponding;
    return entry;
}

DocumentLabels labelsIn(DocumentLanguage language)
{
    DocumentLabels labels;
    labels.language = language;
    return labels;
}

} // namespace

TEST(TitlePageBlockTest, AuthorLines)
{
    struct Case {
        const char* name;
        QList<AuthorEntry> authors;
        QStringList expected;
    };
    // Affiliations are numbered in order of first use and compared with case, so "Uni A" and "uni
    // a" get 1 and 2 while Cy shares 1 with Ann. Someone without an affiliation gets no number. In
    // the second case the blank first e-mail field hides the filled one after it; the envelope
    // mark stays, but no address line follows.
    const QList<Case> cases{
        {"shared and case-different affiliations, corresponding in the middle",
            {person(u" Ann "_s, u"Uni A"_s),
                person(u"Bo"_s, u"uni a"_s, ContributorRole::author, {field(u"E-mail"_s, u" bo@x.org "_s)}, true),
                person(u"Cy"_s, u"Uni A"_s), person(u"Di"_s, QString())},
            {u"Ann\u00B9, Bo\u00B2\u2709, Cy\u00B9, Di"_s, u"*\u00B9 Uni A  \u00B7  \u00B2 uni a*"_s,
                u"\u2709 bo@x.org"_s}},
        {"corresponding without e-mail gets no e-mail line",
            {person(u"Ann"_s, QString(), ContributorRole::author,
                {field(u"Email"_s, u"  "_s), field(u"Email"_s, u"late@x"_s)}, true)},
            {u"Ann\u2709"_s}},
        {"city and country join the affiliation",
            {person(u"Ann"_s, u"Lab"_s, ContributorRole::author,
                {field(u"City"_s, u"Bern"_s), field(u"Country"_s, u"CH"_s)})},
            {u"Ann\u00B9"_s, u"*\u00B9 Lab, Bern, CH*"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentExporter::authorLines(c.authors), c.expected) << c.name;
    // Each digit is mapped by itself. The code points are not consecutive: 1 and 2 lie in Latin-1,
    // 0 and 4 in the superscripts block, so adding an offset to one base character would not work.
    EXPECT_EQ(DocumentExporter::superscriptNumber(1024), u"\u00B9\u2070\u00B2\u2074"_s);
}

TEST(TitlePageBlockTest, Blocks)
{
    const AbstractSection english{DocumentLanguage::english, u"English text."_s};
    const AbstractSection german{DocumentLanguage::german, u"Deutscher Text."_s};
    struct Case {
        const char* name;
        TitlePage page;
        DocumentLanguage language;
        QList<AbstractSection> abstracts;
        // Tells a paper whose abstracts were all left out from one that never had any. Only the
        // latter may fall back to the Abstract field.
        bool hadAbstracts;
        QString expected;
    };
    TitlePage plain;
    // Blank authors leave no line behind, while the affiliation below still prints in italics.
    plain.authors = u"  "_s;
    plain.affiliation = u"Somewhere"_s;
    // Field labels decide the treatment: the subtitle moves above the affiliation in italics, the
    // article type loses its label, the logo is dropped and the abstract becomes a closing
    // paragraph. Mots-clés is recognised and relabelled Keywords for the English paper. An empty
    // Funding still prints its label, and a field without a label prints its value alone.
    plain.customFields = {field(u"Subtitle"_s, u" A sub "_s), field(u"Article type"_s, u"Research"_s),
        field(u"Funding"_s, QString()), field(u""_s, u"Bare value"_s), field(u" My label "_s, u"v"_s),
        field(u"Mots-clés"_s, u"a, b"_s), field(u"Logo"_s, u"media/l.png"_s), field(u"Abstract"_s, u"From field"_s)};
    TitlePage withAbstractField;
    withAbstractField.customFields = {field(u"Abstract"_s, u"From field"_s)};
    // Each abstract takes its heading from its own language, so the German paper shows Abstract
    // and then Zusammenfassung. The fallback field has no language of its own and takes the
    // paper's, giving Résumé in French.
    const QList<Case> cases{
        {"empty page", TitlePage{}, DocumentLanguage::english, {}, false, QString()},
        {"plain authors, metadata lines and the abstract field", plain, DocumentLanguage::english, {}, false,
            u"*A sub*  \nResearch  \n*Somewhere*\n\nFunding:   \nBare value  \nMy label: v  \nKeywords: a, b\n\n"
            u"**Abstract.** From field"_s},
        {"abstracts in their own languages", TitlePage{}, DocumentLanguage::german, {english, german}, true,
            u"**Abstract.** English text.\n\n**Zusammenfassung.** Deutscher Text."_s},
        {"all abstracts excluded: the field is not used", withAbstractField, DocumentLanguage::english, {}, true,
            QString()},
        {"no abstract sections: the field in the paper's language", withAbstractField, DocumentLanguage::french, {},
            false, u"**R\u00E9sum\u00E9.** From field"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            DocumentExporter::titlePageBlock(c.page, labelsIn(c.language), c.abstracts, c.hadAbstracts), c.expected)
            << c.name;
    }
}

TEST(TitlePageBlockTest, DatesFollowTheLanguageAndUnreadableOnesStayAsWritten)
{
    TitlePage page;
    // Both the label and the value are translated: Date becomes Datum and the ISO date is written
    // out.
    page.customFields = {field(u"Date"_s, u"2024-03-01"_s)};
    EXPECT_EQ(DocumentExporter::titlePageBlock(page, labelsIn(DocumentLanguage::german), {}, false),
        u"Datum: 1. M\u00E4rz 2024"_s);
    // Text that does not parse as a date is only trimmed.
    page.customFields = {field(u"Date"_s, u" Spring, maybe "_s)};
    EXPECT_EQ(DocumentExporter::titlePageBlock(page, labelsIn(DocumentLanguage::english), {}, false),
        u"Date: Spring, maybe"_s);
}

TEST(TitlePageBlockTest, StudyProtocolsCarryTheirContributors)
{
    TitlePage page;
    // Ann is a plain author and stays in the numbered author lines. The investigator with a blank
    // name is left out together with Site C.
    page.structuredAuthors = {person(u"Ann"_s, u"Uni"_s),
        person(u"Ivy"_s, u"Site A"_s, ContributorRole::investigator, {field(u"Email"_s, u"ivy@a.org"_s)}),
        person(u"Ian"_s, u"Site B"_s, ContributorRole::investigator, {field(u"Degree"_s, u"MD"_s)}),
        person(u"  "_s, u"Site C"_s, ContributorRole::investigator),
        person(u"Col"_s, QString(), ContributorRole::collaborator, {field(u"Phone"_s, u"+1 555"_s)})};
    // The German article type must be recognised although the labels are English. The sponsor's
    // blank line and stray spaces have to disappear.
    page.customFields = {field(u"Article type"_s, u"Studienprotokoll"_s),
        field(u"Sponsor"_s, u"Acme Pharma\n  Main St 1 \n\nSpringfield"_s)};
    const QString block = DocumentExporter::titlePageBlock(page, labelsIn(DocumentLanguage::english), {}, false);
    // Group headings follow the head count: two investigators give a plural, one collaborator a
    // singular. A degree joins the name with a comma, contact details with a middle dot. The
    // sponsor's first line stays upright and the lines after it are italic.
    EXPECT_EQ(block,
        u"Studienprotokoll  \nAnn\u00B9  \n*\u00B9 Uni*\n\n"
        u"**Investigators**  \nIvy \u00B7 ivy@a.org  \n*Site A*\n\nIan, MD  \n*Site B*\n\n"
        u"**Collaborator**  \nCol \u00B7 +1 555\n\n"
        u"**Sponsor**  \nAcme Pharma  \n*Main St 1*  \n*Springfield*"_s);

    PaperSettings settings;
    settings.titlePage = page;
    // The title block already carries the groups, so a filled section here would print them twice.
    EXPECT_TRUE(DocumentExporter::contributorsSection(settings).isEmpty());

    // Without "protocol" the sponsor is an ordinary line and the groups go to the end.
    settings.titlePage.customFields[0].value = u"Clinical trial"_s;
    const QString other
        = DocumentExporter::titlePageBlock(settings.titlePage, labelsIn(DocumentLanguage::english), {}, false);
    EXPECT_TRUE(other.endsWith(u"Sponsor: Acme Pharma  \nMain St 1  \nSpringfield"_s)) << other.toStdString();
    // The same people now appear under level 2 headings instead of bold lines; the sponsor is not
    // among them.
    EXPECT_EQ(DocumentExporter::contributorsSection(settings),
        u"## Investigators\n\nIvy \u00B7 ivy@a.org  \n*Site A*\n\nIan, MD  \n*Site B*\n\n"
        u"## Collaborator\n\nCol \u00B7 +1 555"_s);
}

TEST(TitlePageBlockTest, ContributorSitesShareIdenticalAddresses)
{
    TitlePage page;
    // Sites merge when the whole address matches, not just the affiliation: A and C share Lab, X,
    // while B in department Y stands alone. D and E have no address and share one site without
    // address lines.
    page.structuredAuthors = {person(u"A"_s, u"Lab"_s, ContributorRole::collaborator, {field(u"Department"_s, u"X"_s)}),
        person(u"B"_s, u"Lab"_s, ContributorRole::collaborator, {field(u"Department"_s, u"Y"_s)}),
        person(u"C"_s, u"Lab"_s, ContributorRole::collaborator, {field(u"Department"_s, u"X"_s)}),
        person(u"D"_s, QString(), ContributorRole::collaborator),
        person(u"E"_s, QString(), ContributorRole::collaborator)};
    const auto groups = ContributorLayout::groups(page, labelsIn(DocumentLanguage::german), true);
    // The checks below index into these lists, so a wrong size has to stop the test here.
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(groups[0].sites.size(), 3);
    EXPECT_EQ(groups[0].sites[0].people.size(), 2);
    EXPECT_EQ(groups[0].sites[0].addressLines, (QStringList{u"Lab"_s, u"X"_s}));
    EXPECT_EQ(groups[0].sites[2].people.size(), 2);
    EXPECT_TRUE(groups[0].sites[2].addressLines.isEmpty());
    // A group without sites leaves just its bold title, with no trailing break.
    EXPECT_EQ(ContributorLayout::markdownBlock(ContributorLayout::Group{u"T"_s, {}}, false, QString()), u"**T**"_s);
}
