// The migrations a window runs on a paper of an earlier version.

#include "document/OpeningMigrations.h"

#include "document/PaperDocument.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// `expected` is nullopt where the manuscript has no title line to adopt. `name` also becomes part
// of the test's name, so it must be unique and made of letters, digits or underscores.
struct TitleLineCase {
    const char* name;
    QString manuscript;
    std::optional<AdoptedTitleLine> expected;
};

// GoogleTest finds this overload by the argument's type and prints the row's name in its messages,
// where it would otherwise print the bytes of the struct.
void PrintTo(const TitleLineCase& row, std::ostream* out)
{
    *out << row.name;
}

class AdoptedTitleLineTest : public ::testing::TestWithParam<TitleLineCase> { };

TEST_P(AdoptedTitleLineTest, FindsOnlyALeadingTitleLine)
{
    EXPECT_EQ(adoptedTitleLine(GetParam().manuscript), GetParam().expected);
}

// Blank lines before the title and between it and the text are dropped, while those further down
// stay. A first line with other text ends the search, so "# Later" in the second line is not
// taken.
INSTANTIATE_TEST_SUITE_P(Cases, AdoptedTitleLineTest,
    ::testing::Values(TitleLineCase{"BlankLinesAroundTheTitleGo", u"\n\n# My Paper\n\nBody line."_s,
                          AdoptedTitleLine{u"My Paper"_s, u"Body line."_s}},
        TitleLineCase{
            "IndentedTitleAndTrailingSpaces", u" \t#   Results  \t\nText"_s, AdoptedTitleLine{u"Results"_s, u"Text"_s}},
        TitleLineCase{"TitleAlone", u"# Only"_s, AdoptedTitleLine{u"Only"_s, QString()}},
        TitleLineCase{"BlankLinesFurtherDownStay", u"# T\n\nA\n\n\nB"_s, AdoptedTitleLine{u"T"_s, u"A\n\n\nB"_s}},
        TitleLineCase{"SecondLevelHeadingIsNoTitle", u"## Methods\nText"_s, std::nullopt},
        TitleLineCase{"EmptyTitleChangesNothing", u"#   \nText"_s, std::nullopt},
        TitleLineCase{"HashWithoutSpaceIsNoHeading", u"#hashtag\nText"_s, std::nullopt},
        TitleLineCase{"OrdinaryFirstLineKeepsALaterHeading", u"Intro\n# Later"_s, std::nullopt},
        TitleLineCase{"BlankOnly", u"\n \n\t"_s, std::nullopt}, TitleLineCase{"Empty", QString(), std::nullopt}),
    [](const ::testing::TestParamInfo<TitleLineCase>& row) { return std::string(row.param.name); });

// The default title is empty, which counts as no title and lets a leading heading be adopted. Pass
// a title to keep that step out of a test.
std::unique_ptr<PaperDocument> paperWith(const QString& manuscript, const QString& title = {})
{
    PaperSettings settings;
    settings.titlePage.title = title;
    return std::make_unique<PaperDocument>(manuscript, settings, FileMap{}, FileMap{});
}

TEST(MigrateOpenedPaperTest, MovesTheTitleLineIntoTheSettingsBeforeTheText)
{
    auto paper = paperWith(u"\n\n# My Paper\n\nBody line."_s);
    QStringList order;
    QObject::connect(paper.get(), &PaperContent::settingsChanged, [&] { order.append(u"settings"_s); });
    // The slots run inside migrateOpenedPaper(), at the moment of each signal, so this check sees
    // the settings as a listener to the text change would. Checking after the call could not tell
    // the order.
    QObject::connect(paper.get(), &PaperContent::manuscriptChanged, [&] {
        order.append(u"manuscript"_s);
        EXPECT_EQ(paper->settings().titlePage.title, u"My Paper"_s) << "the title is in place when the text changes";
    });

    EXPECT_TRUE(migrateOpenedPaper(*paper));
    EXPECT_EQ(paper->settings().titlePage.title, u"My Paper"_s);
    EXPECT_EQ(paper->manuscript(), u"Body line."_s);
    // Also shows that each signal came once, so the change of title and the change of text are
    // each a single step for listeners.
    EXPECT_EQ(order, (QStringList{u"settings"_s, u"manuscript"_s}));
    EXPECT_TRUE(paper->hasUnsavedChanges()) << "the migrated paper is saved by the next save";

    // By now the title is stored and the text no longer starts with a heading, so a second run
    // finds nothing to do.
    EXPECT_FALSE(migrateOpenedPaper(*paper)) << "a migrated paper stays as it is";
}

TEST(MigrateOpenedPaperTest, AStoredTitleKeepsTheHeadingLineEvenWhenBlank)
{
    auto titled = paperWith(u"# Heading\nText"_s, u"Stored"_s);
    // The stored title rules out adoption, so the heading stays in the text and the result is
    // false.
    EXPECT_FALSE(migrateOpenedPaper(*titled));
    EXPECT_EQ(titled->manuscript(), u"# Heading\nText"_s);

    // Only an empty title counts as none; spaces are a title as stored.
    auto spaces = paperWith(u"# Heading\nText"_s, u"  "_s);
    EXPECT_FALSE(migrateOpenedPaper(*spaces));
    EXPECT_EQ(spaces->settings().titlePage.title, u"  "_s);
}

TEST(MigrateOpenedPaperTest, RewritesOldMarkersAndMovesAbstractsToTheTop)
{
    // The text starts with a byline and not a heading, so no title is adopted, and what changes
    // comes from the marker and the abstract alone.
    auto paper = paperWith(
        u"A byline above.\n\n<!-- varkel-abstract: en -->\n## Abstract\n\nWhat we found.\n\n## Introduction\n\nText."_s);
    EXPECT_TRUE(migrateOpenedPaper(*paper));
    // The abstract runs from its marker to the next heading, "## Introduction". That whole stretch
    // moves to the front with the marker's new spelling, and the byline that stood above it now
    // follows it.
    EXPECT_EQ(paper->manuscript(),
        u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nWhat we found.\n\nA byline above.\n\n## Introduction\n\nText."_s);
    // The marker has its new spelling and the abstract is at the top, so running again changes
    // nothing.
    EXPECT_FALSE(migrateOpenedPaper(*paper));
}

// Only a marked abstract moves: a heading titled like one after other text
// (in any case, with accents or indented) stays where the writer put it, as
// do the same words in prose, in a line that is no heading or under another
// title.
TEST(MigrateOpenedPaperTest, OnlyAMarkedAbstractMovesText)
{
    struct Row {
        const char* name;
        QString manuscript;
        QString expected;
    };
    // None of these rows has an abstract marker, and in each one `expected` repeats the
    // manuscript. A row that should change can be added by giving it a different `expected`.
    const QList<Row> rows{
        {"summary heading", u"Byline.\n\n## Summary\n\nFound.\n\n## Methods\n\nText."_s,
            u"Byline.\n\n## Summary\n\nFound.\n\n## Methods\n\nText."_s},
        {"upper case with accents and a colon", u"Byline.\n\n## RÉSUMÉ:\n\nTrouvé.\n\n## Méthodes"_s,
            u"Byline.\n\n## RÉSUMÉ:\n\nTrouvé.\n\n## Méthodes"_s},
        {"indented", u"Byline.\n\n   ### Abstract\n\nFound.\n\n## Methods"_s,
            u"Byline.\n\n   ### Abstract\n\nFound.\n\n## Methods"_s},
        {"the words in prose", u"Byline with a summary.\n\nAn abstract idea.\n\n## Methods\n\nText."_s,
            u"Byline with a summary.\n\nAn abstract idea.\n\n## Methods\n\nText."_s},
        {"another title holding the word", u"Byline.\n\n## Summary statistics\n\nText."_s,
            u"Byline.\n\n## Summary statistics\n\nText."_s},
        {"in a code fence", u"Byline.\n\n```\n## Abstract\n```\n\nText."_s,
            u"Byline.\n\n```\n## Abstract\n```\n\nText."_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto paper = paperWith(row.manuscript, u"Title"_s);
        // The result must agree with the text: true just when the row expects a different
        // manuscript, which makes it false for the rows above.
        EXPECT_EQ(migrateOpenedPaper(*paper), row.expected != row.manuscript);
        EXPECT_EQ(paper->manuscript(), row.expected);
    }
}

TEST(MigrateOpenedPaperTest, ACurrentPaperIsNotTouched)
{
    auto paper = paperWith(u"Plain text.\n\n## Methods"_s, u"Title"_s);
    // Connected after the paper is built, so it counts just the changes made by the migration.
    // Together with hasUnsavedChanges() it would show a change that the returned false did not
    // admit to.
    QSignalSpy changes(paper.get(), &PaperContent::contentChanged);
    EXPECT_FALSE(migrateOpenedPaper(*paper));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(paper->hasUnsavedChanges());
}

} // namespace
} // namespace lumivarka
