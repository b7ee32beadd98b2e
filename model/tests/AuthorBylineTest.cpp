/*
 * Pins down how author names are shortened for a byline and how affiliations are numbered. The
 * first test feeds single names to shortName(); the second runs build() on a whole author list and
 * compares both the authors and the affiliation list, whose positions the authors' numbers refer
 * to, counted from 1.
 */
#include "model/AuthorByline.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(AuthorBylineTest, ShortNames)
{
    struct Row {
        const char* name;
        QString fullName;
        QString expected;
    };
    // The rows fix which rule wins when several apply. Without a comma the surname runs from the
    // first particle to the end, so "Karl von und zu Guttenberg" keeps all three particles; with a
    // comma the surname is what stands before it, and a particle among the given names is dropped.
    // Titles are dropped only as whole leading tokens, which is why "Prof.Dr." yields the initial
    // "P.". An initial is a whole user-visible character, not one UTF-16 code unit.
    const Row rows[] = {
        {"title dropped, surname from the particle", u"Dr. Anna-Lena Maria van Dorp"_s, u"A.-L. M. van Dorp"_s},
        {"particle last", u"Lena van"_s, u"L. van"_s},
        {"leading particle is no initial", u"van Dorp"_s, u"Dorp"_s},
        {"no particle: last token is the surname", u"Anna Maria Berg"_s, u"A. M. Berg"_s},
        {"particle before the surname, first particle wins", u"Karl von und zu Guttenberg"_s,
            u"K. von und zu Guttenberg"_s},
        {"inverted with particle among the given names", u"Dorp, Lena van"_s, u"L. Dorp"_s},
        {"inverted with title among the given names", u"Berg, Dr. Anna"_s, u"A. Berg"_s},
        {"inverted without surname", u", Anna"_s, u"A."_s},
        {"inverted, split at the first comma", u"Berg, Anna, PhD"_s, u"A. P. Berg"_s},
        {"inverted surname of titles only stays", u"Dr., Anna"_s, u"A. Dr."_s},
        {"inverted without given names", u"Berg,"_s, u"Berg"_s},
        {"one token", u"Orla"_s, u"Orla"_s},
        {"title and one token", u"Prof. Orla"_s, u"Orla"_s},
        {"titles only stay unchanged", u"Prof. Dr."_s, u"Prof. Dr."_s},
        {"hyphenated title", u"Dr.-Ing. Anna Berg"_s, u"A. Berg"_s},
        {"title glued by a full stop is a name", u"Prof.Dr. Anna Berg"_s, u"P. A. Berg"_s},
        {"title after a name token stays", u"Anna Dr. Berg"_s, u"A. D. Berg"_s},
        {"upper-case title", u"DR. PROF. Anna Berg"_s, u"A. Berg"_s},
        {"lone comma", u","_s, QString()},
        {"initials keep their case", u"anna berg"_s, u"a. berg"_s},
        {"tab does not separate tokens", u"Anna\tLena Berg"_s, u"A. Berg"_s},
        {"blanks around and between", u"\u00A0 Anna   Berg\t"_s, u"A. Berg"_s},
        {"hyphens without pieces", u"- Berg"_s, u"Berg"_s},
        {"initial of a combined character", u"E\u0301mile Zola"_s, u"E\u0301. Zola"_s},
        {"initial outside the basic plane", u"\U0001D49Cda Lovelace"_s, u"\U0001D49C. Lovelace"_s},
        {"blanks only", u" \t\u3000"_s, QString()},
        {"empty", QString(), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AuthorByline::shortName(row.fullName), row.expected);
    }
}

TEST(AuthorBylineTest, BuildNumbersAffiliationsByFirstAppearance)
{
    const auto entry = [](const QString& name, const QString& affiliation, QList<MetadataField> fields = {}) {
        return AuthorEntry{.name = name, .affiliation = affiliation, .fields = std::move(fields)};
    };
    // The blank second name drops its entry and affiliation, so Leiden gets number 2. Entries one
    // and five differ in blanks and field label but both come to "Charité, Berlin" and share
    // number 1. The last one differs in case and so gets its own number 3.
    const QList<AuthorEntry> entries{
        entry(u" Anna Berg\t"_s, u"Charité"_s, {MetadataField{.label = u"City"_s, .value = u"Berlin"_s}}),
        entry(u" \t"_s, u"Left Out University"_s),
        entry(u"Lena van Dorp"_s, u"Leiden"_s),
        entry(u"Orla"_s, QString()),
        entry(u"Dr. Max Roth"_s, u" Charité "_s, {MetadataField{.label = u"Stadt"_s, .value = u"Berlin"_s}}),
        entry(u"Eva Stern"_s, u"charité, Berlin"_s),
    };

    const auto [authors, affiliations] = AuthorByline::build(entries);

    EXPECT_EQ(affiliations, (QList<QString>{u"Charité, Berlin"_s, u"Leiden"_s, u"charité, Berlin"_s}));
    // The full name is trimmed but keeps its title, as in "Dr. Max Roth", while the short name
    // loses it. An author without an affiliation has no number at all.
    const QList<AuthorByline::Author> expected{
        {u"A. Berg"_s, u"Anna Berg"_s, 1},
        {u"L. van Dorp"_s, u"Lena van Dorp"_s, 2},
        {u"Orla"_s, u"Orla"_s, std::nullopt},
        {u"M. Roth"_s, u"Dr. Max Roth"_s, 1},
        {u"E. Stern"_s, u"Eva Stern"_s, 3},
    };
    EXPECT_EQ(authors, expected);
}
