// What the title page header shows, worked out from the title page alone:
// the logo it picks and the size it draws it at, and the properties lines.

#include "app/window/TitlePageHeaderContent.h"

#include "AppTesting.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using namespace TitlePageHeaderContent;
using apptest::metadataField;

// One scale serves both sides: the smallest of 200 / width, 36 / height and 1. For 400 × 100 that
// is 0.36, giving 144 × 36; for 1000 × 50 the width decides with 0.2, giving 200 × 10. The 20 × 20
// logo keeps its size because of the limit of 1, and a zero or negative side gives an empty size.
TEST(TitlePageHeaderContentTest, LogosAreNeverEnlargedAndFitTwoHundredByThirtySix)
{
    const struct {
        QSizeF image;
        QSize shown;
    } cases[] = {
        {{400, 100}, {144, 36}},
        {{1000, 50}, {200, 10}},
        {{20, 20}, {20, 20}},
        {{200, 36}, {200, 36}},
        // 72 × 36/100 = 25.92, 100 → 36; 5 × 0.5 = 2.5 rounds away from zero.
        {{72, 100}, {26, 36}},
        {{5, 72}, {3, 36}},
        {{0, 50}, {0, 0}},
        {{50, -1}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logoDisplaySize(c.image), c.shown) << c.image.width() << " × " << c.image.height();
    }
}

// The flag passed to logoReference asks for the dark appearance. A field holding only spaces
// counts as no logo, and without a logo the result is an empty optional, not an empty string.
TEST(TitlePageHeaderContentTest, TheDarkLogoStandsInWhereThereIsNoOther)
{
    const struct {
        const char* name;
        QList<MetadataField> fields;
        std::optional<QString> light;
        std::optional<QString> dark;
    } cases[] = {
        {"light and dark",
            {metadataField(u"Logo"_s, u"media/a.png"_s), metadataField(u"Logo (dark)"_s, u"media/b.png"_s)},
            u"media/a.png"_s, u"media/b.png"_s},
        {"only a dark logo, shown in both appearances", {metadataField(u"Logo (dark)"_s, u"media/b.png"_s)},
            u"media/b.png"_s, u"media/b.png"_s},
        {"a dark logo repeating the light one",
            {metadataField(u"Logo"_s, u"media/a.png"_s), metadataField(u"Logo (dark)"_s, u"media/a.png"_s)},
            u"media/a.png"_s, u"media/a.png"_s},
        {"blank logo fields", {metadataField(u"Logo"_s, u"  "_s)}, std::nullopt, std::nullopt},
        {"no logo fields", {metadataField(u"Keywords"_s, u"reefs"_s)}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        TitlePage page;
        page.customFields = c.fields;
        EXPECT_EQ(logoReference(page, false), c.light) << c.name;
        EXPECT_EQ(logoReference(page, true), c.dark) << c.name;
    }
    // Keeps what follows the last slash; a name without a slash comes back whole.
    EXPECT_EQ(logoFileName(u"media/3F2A11C0.png"_s), u"3F2A11C0.png"_s);
    EXPECT_EQ(logoFileName(u"plain.png"_s), u"plain.png"_s);
}

// Nine fields go in and five lines come out, in the order they were entered. Subtitle and both
// logos are left out, and so is the field whose label and value are both blank. One blank side is
// not enough to drop a field, and a repeated label keeps both of its lines.
TEST(TitlePageHeaderContentTest, PropertiesLinesShowWhatTheHeaderShowsNowhereElse)
{
    TitlePage page;
    page.customFields = {
        metadataField(u"Subtitle"_s, u"shown under the title"_s),
        metadataField(u"Logo"_s, u"media/a.png"_s),
        metadataField(u"Logo (dark)"_s, u"media/b.png"_s),
        metadataField(u" Funding "_s, u"  Reef Trust\n"_s),
        metadataField(u"Reviewer"_s, u""_s),
        metadataField(u""_s, u"A value without a label"_s),
        metadataField(u"  "_s, u" \n "_s),
        metadataField(u"Date"_s, u"2026-06-01"_s),
        metadataField(u"Date"_s, u" next spring "_s),
    };
    // Labels and values lose the white space around them. A date in ISO form is written out in the
    // paper's language, while any other text under Date stays as typed.
    const QList<PropertyLine> expected{
        {u"Funding"_s, u"Reef Trust"_s},
        {u"Reviewer"_s, u""_s},
        {u""_s, u"A value without a label"_s},
        {u"Date"_s, u"June 1, 2026"_s},
        // A date the user never typed would be worse than the words typed.
        {u"Date"_s, u"next spring"_s},
    };
    EXPECT_EQ(propertyLines(page, DocumentLanguage::english), expected);

    // Known kinds speak the paper's language; other labels stay as typed.
    page.customFields = {metadataField(u"Funding"_s, u"x"_s), metadataField(u"Date"_s, u"2026-06-01"_s),
        metadataField(u"Reviewer"_s, u"y"_s)};
    const QList<PropertyLine> german = propertyLines(page, DocumentLanguage::german);
    ASSERT_EQ(german.size(), 3);
    // Compared with the label function, so the test does not fix the German wording; the next
    // check makes sure it is not simply the English word.
    EXPECT_EQ(german[0].label, label(MetadataKind::funding, DocumentLanguage::german));
    EXPECT_NE(german[0].label, u"Funding"_s);
    EXPECT_EQ(german[1].value, u"1. Juni 2026"_s);
    EXPECT_EQ(german[2].label, u"Reviewer"_s);
}

} // namespace
} // namespace lumivarka

namespace lumivarka {
namespace {

// Builds an author entry with only the fields that the contributor lines are tested with; the
// affiliation is empty unless given.
AuthorEntry contributor(const QString& name, ContributorRole role, const QString& affiliation = {})
{
    AuthorEntry entry;
    entry.name = name;
    entry.role = role;
    entry.affiliation = affiliation;
    return entry;
}

// Names that need more than two lines end in an ellipsis at the end of the
// second; names that fit stay as they are.
TEST(TitlePageHeaderContentTest, ContributorNamesAreCutAtTwoLines)
{
    const QFont font(u"DejaVu Sans"_s, 12);
    const QFontMetricsF metrics(font);
    const QString few = u"Ivo Inquirer · Ada Asker"_s;
    // The width comes from the font's own measure plus 10 pixels to spare, so the short list fits
    // on one line whatever font the system really supplies.
    const int width = int(metrics.horizontalAdvance(few)) + 10;
    EXPECT_EQ(TitlePageHeaderContent::namesWithinLines(few, font, width), few);

    // Thirty names, from Person Number0 to Person Number29, need far more than two lines at a
    // width made for two short names.
    QStringList people;
    for (int i = 0; i < 30; ++i)
        people.append(u"Person Number%1"_s.arg(i));
    const QString many = people.join(u" · "_s);
    const QString cut = TitlePageHeaderContent::namesWithinLines(many, font, width);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    // Takes off the ellipsis and any space left before it; the rest must be an unchanged beginning
    // of the full list.
    EXPECT_TRUE(many.startsWith(cut.chopped(1).trimmed())) << "the start of the names, as written";
    // Lays the cut text out again independently, so the two lines are counted and not taken from
    // the function under test.
    QTextLayout layout(cut, font);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the next line is created, because it decides where that
        // line starts. Once the text is used up, createLine returns an invalid line and the loop
        // ends.
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(TitlePageHeaderContent::namesWithinLines(many, font, 0), many) << "no width yet: not cut";
}

// The article type decides whether there are lines at all; after that each group with a usable
// name gets one line, in the order investigators, collaborators, sponsor.
TEST(TitlePageHeaderContentTest, OnlyAStudyProtocolListsItsOtherPeopleByGroup)
{
    using Role = ContributorRole;
    // One author, two investigators and two collaborators, one of them with a blank name. The
    // blank one is not counted, so the heading becomes COLLABORATOR in the singular beside
    // INVESTIGATORS in the plural. The affiliations are there to show that they stay out of the
    // lines.
    const QList<AuthorEntry> people{contributor(u"Ada Author"_s, Role::author),
        contributor(u"Ivo Inquirer"_s, Role::investigator, u"Clinic A"_s),
        contributor(u"Ida Inquirer"_s, Role::investigator, u"Clinic B"_s), contributor(u"   "_s, Role::collaborator),
        contributor(u"Cai Helper"_s, Role::collaborator)};
    const QList<AuthorEntry> authorsOnly{contributor(u"Ada Author"_s, Role::author)};
    const QList<AuthorEntry> oneInvestigator{contributor(u"Ivo Inquirer"_s, Role::investigator)};
    struct Case {
        const char* name;
        QList<AuthorEntry> people;
        QList<MetadataField> fields;
        QList<ContributorLine> expected;
    };
    // The type is recognised in any letter case and by its German name, while the headings follow
    // the labels passed in and stay English. Of the sponsor's text only the first line with
    // content is kept and trimmed, so the address line below Reef Trust is dropped. A protocol
    // with authors alone gives no lines, as the author is in none of these groups.
    const Case cases[] = {
        {"protocol with both groups and a sponsor", people,
            {metadataField(u"Article type"_s, u"Study Protocol"_s),
                metadataField(u"Sponsor"_s, u"\n  Reef Trust  \nHarbour Road"_s)},
            {{u"INVESTIGATORS"_s, u"Ivo Inquirer · Ida Inquirer"_s}, {u"COLLABORATOR"_s, u"Cai Helper"_s},
                {u"SPONSOR"_s, u"Reef Trust"_s}}},
        {"a German protocol, one investigator", oneInvestigator,
            {metadataField(u"Article type"_s, u"Studienprotokoll"_s)}, {{u"INVESTIGATOR"_s, u"Ivo Inquirer"_s}}},
        {"an amendment in capitals", oneInvestigator, {metadataField(u"Article type"_s, u"PROTOCOL AMENDMENT"_s)},
            {{u"INVESTIGATOR"_s, u"Ivo Inquirer"_s}}},
        {"a research article", people, {metadataField(u"Article type"_s, u"Research article"_s)}, {}},
        {"no article type", people, {}, {}},
        {"a protocol with authors only", authorsOnly, {metadataField(u"Article type"_s, u"Study protocol"_s)}, {}},
    };
    for (const Case& c : cases) {
        TitlePage titlePage;
        titlePage.structuredAuthors = c.people;
        titlePage.customFields = c.fields;
        EXPECT_EQ(contributorLines(titlePage, DocumentLabels::standard()), c.expected) << c.name;
    }
}

} // namespace
} // namespace lumivarka
