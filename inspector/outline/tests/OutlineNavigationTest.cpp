/*
 * Checks how Markdown becomes the outline's entries: which headings count, where they stand, how
 * abstracts are marked and how sections are numbered. Abstracts and sections come back in separate
 * lists, and only sections carry an ordinal. Each table row is a small text with the entries
 * expected from it.
 */
#include "inspector/outline/OutlineNavigation.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// The line counts from 0 in the whole text, abstracts included.
struct Expected {
    QString text;
    int level;
    qsizetype line;
};

// A closing hash run needs a space before it: "# Using C#" keeps its last character, while "## Why
// C# #" loses only the final one.
TEST(OutlineNavigation, ReadsHeadingsAsTheParserDoes)
{
    const struct {
        const char* name;
        QString markdown;
        QList<Expected> sections;
    } cases[] = {
        {"empty", u""_s, {}},
        {"a hash inside the title stays", u"# Using C#\n\nText\n\n## Why C# #\n"_s,
            {{u"Using C#"_s, 1, 0}, {u"Why C#"_s, 2, 4}}},
        {"straight apostrophes turn typographic", u"## Patients' characteristics\n"_s,
            {{u"Patients\u2019 characteristics"_s, 2, 0}}},
        {"only plain text before emphasis counts; an all-emphasis heading is skipped",
            u"## Results *preliminary*\n\n# *Hidden*\n\n### Tail\n"_s, {{u"Results "_s, 2, 0}, {u"Tail"_s, 3, 4}}},
        {"quotes, list items and setext headings count, code does not",
            u"> # Quoted\n\n- # Listed\n\n```\n# not a heading\n```\n\nSetext\n======\n"_s,
            {{u"Quoted"_s, 1, 0}, {u"Listed"_s, 1, 2}, {u"Setext"_s, 1, 8}}},
        {"deep levels are kept", u"#### Four\n###### Six\n"_s, {{u"Four"_s, 4, 0}, {u"Six"_s, 6, 1}}},
        {"abstract headings are no sections and lines still count from the top",
            u"## Abstract\n\nWe did it.\n\n# Introduction\n"_s, {{u"Introduction"_s, 1, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outline outline = OutlineNavigation::outline(c.markdown, DocumentLanguage::english);
        // Stops here on a wrong count, since the loop below indexes both lists by the expected
        // size.
        ASSERT_EQ(outline.sections.size(), c.sections.size());
        for (qsizetype i = 0; i < c.sections.size(); ++i) {
            EXPECT_EQ(outline.sections[i].text, c.sections[i].text);
            EXPECT_EQ(outline.sections[i].level, c.sections[i].level);
            // Ordinals run without gaps over the listed sections. The skipped all-emphasis heading
            // takes none, so "Tail" has ordinal 1 although it is the third heading in its text.
            EXPECT_EQ(outline.sections[i].ordinal, int(i));
            EXPECT_EQ(outline.sections[i].headingLine, c.sections[i].line);
            EXPECT_FALSE(outline.sections[i].badge);
            EXPECT_FALSE(outline.sections[i].number);
        }
    }
}

// A single abstract in the paper's language needs no badge. A single one in another language gets
// its code, and with two abstracts both are marked, the paper's own included.
TEST(OutlineNavigation, AbstractsCarryABadgeUnlessThereIsOneInThePaperLanguage)
{
    const QString german = u"<!-- lumivarka-abstract: de -->\n## Zusammenfassung\n\nText.\n\n"_s;
    const QString english = u"## Abstract\n\nText.\n\n"_s;
    const struct {
        QString markdown;
        DocumentLanguage language;
        QList<std::optional<QString>> badges;
    } cases[] = {
        {english + u"# Body\n"_s, DocumentLanguage::english, {std::nullopt}},
        {german + u"# Body\n"_s, DocumentLanguage::english, {u"DE"_s}},
        {english + german + u"# Body\n"_s, DocumentLanguage::english, {u"EN"_s, u"DE"_s}},
    };
    for (const auto& c : cases) {
        const Outline outline = OutlineNavigation::outline(c.markdown, c.language);
        ASSERT_EQ(outline.abstracts.size(), c.badges.size()) << c.markdown.toStdString();
        for (qsizetype i = 0; i < c.badges.size(); ++i) {
            EXPECT_EQ(outline.abstracts[i].badge, c.badges[i]);
            EXPECT_FALSE(outline.abstracts[i].ordinal);
        }
        ASSERT_EQ(outline.sections.size(), 1);
        EXPECT_EQ(outline.sections[0].text, u"Body"_s);
    }
    // The same text read twice gives different ids, so an id cannot be used to find an abstract
    // again after a new reading.
    const Outline twice = OutlineNavigation::outline(english, DocumentLanguage::english);
    EXPECT_NE(twice.abstracts[0].id, OutlineNavigation::outline(english, DocumentLanguage::english).abstracts[0].id)
        << "every extraction makes fresh ids";
}

// A level that was skipped counts as 1, so a level-3 heading directly after section 2 is 2.1.1. A
// shallower heading resets the deeper counters, and level 0 is numbered like level 1.
TEST(OutlineNavigation, SectionNumbers)
{
    const struct {
        QList<int> levels;
        QStringList numbers;
    } cases[] = {
        {{1, 2, 2, 1, 3}, {u"1"_s, u"1.1"_s, u"1.2"_s, u"2"_s, u"2.1.1"_s}},
        {{2, 2}, {u"1.1"_s, u"1.2"_s}},
        {{3, 1}, {u"1.1.1"_s, u"2"_s}},
        {{0, 1}, {u"1"_s, u"2"_s}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutlineNavigation::sectionNumbers(c.levels), c.numbers);
}

} // namespace
} // namespace lumivarka
