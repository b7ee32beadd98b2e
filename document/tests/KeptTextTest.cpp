// A text kept beside the manuscript gives back exactly the characters it was
// given, whether it still shares the manuscript's, is kept as the stretch
// where it differs from the manuscript, or as UTF-8.

#include "document/KeptText.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// A copy with characters of its own, so that no comparison can succeed by
// sharing them.
QString ownCopy(const QString& text)
{
    return QString(text.constData(), text.size());
}

void expectKeeps(const KeptText& kept, const QString& original, const QString& manuscript)
{
    EXPECT_EQ(kept.text(), original);
    EXPECT_TRUE(kept == original);
    EXPECT_TRUE(kept == ownCopy(original));
    EXPECT_EQ(kept == manuscript, original == manuscript);
    if (!original.isEmpty()) {
        EXPECT_FALSE(kept == original.chopped(1));
        EXPECT_FALSE(kept == original.sliced(1));
    }
    EXPECT_FALSE(kept == original + u'x');
    EXPECT_FALSE(kept == u'x' + original);
}

} // namespace

TEST(KeptTextTest, GivesBackTheSameCharactersAfterTheManuscriptMovesOn)
{
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"Markdown with escapes and chips", u"# Title\n\n\\*not emphasis\\* [@smith2020, p. 4] and ![fig](a.png)\n"_s},
        {"accents, dashes, quotes", u"Caf\u00e9 \u2014 na\u00efve \u201cquoted\u201d, Stra\u00dfe\n"_s},
        {"other scripts and beyond the basic plane",
            u"\u6f22\u5b57 \u0627\u0644\u0639\u0631\u0628\u064a\u0629 \U0001F600 \U0001D400"_s},
        {"a lone high surrogate", u"before "_s + QChar(0xD83D) + u" after"_s},
        {"a lone low surrogate at the end", u"end "_s + QChar(0xDE00)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString original = ownCopy(c.text);
        QString manuscript = c.text;
        KeptText kept(manuscript);

        kept.follow(manuscript);
        EXPECT_EQ(kept.form(), KeptText::Form::whole) << "while it is the manuscript it shares its characters";

        manuscript += u"typed"_s;
        kept.follow(manuscript);
        EXPECT_EQ(kept.form(), KeptText::Form::difference) << "a word typed costs the kept text that word";
        expectKeeps(kept, original, manuscript);
    }
}

// Each row changes a manuscript the kept text was, then changes it again; the
// kept text follows both and keeps only what the last manuscript lacks.
TEST(KeptTextTest, FollowsEditsAnywhereInTheManuscript)
{
    const QString original = u"First paragraph, caf\u00e9.\n\nSecond \U0001F600 paragraph.\n\nThird one.\n\n"_s
        + u"A last paragraph, long as most are: it goes on for a while about the results and what they show.\n"_s;
    struct Case {
        const char* name;
        QString first;
        QString second;
        KeptText::Form form;
    };
    const qsizetype emoji = original.indexOf(u"\U0001F600"_s);
    const Case cases[] = {
        {"typed at the start", u"New "_s + original, u"New and more "_s + original, KeptText::Form::difference},
        {"typed in the middle, then at the end", original.first(20) + u"xyz"_s + original.sliced(20),
            original.first(20) + u"xyz"_s + original.sliced(20) + u"tail"_s, KeptText::Form::difference},
        {"a paragraph deleted, then another", original.sliced(25), original.sliced(25).chopped(12),
            KeptText::Form::difference},
        {"typed and taken out again", original + u"oops"_s, original, KeptText::Form::difference},
        {"a word replaced twice", QString(original).replace(u"Third"_s, u"Last"_s),
            QString(original).replace(u"Third"_s, u"Final"_s), KeptText::Form::difference},
        {"an emoji split by the edit", original.first(emoji + 1) + u"|"_s + original.sliced(emoji + 1),
            original.first(emoji) + original.sliced(emoji + 2), KeptText::Form::difference},
        {"the manuscript replaced", u"Something else entirely, and long enough to count."_s,
            u"Something else entirely, and long enough to count!"_s, KeptText::Form::utf8},
        {"the manuscript emptied", QString(), u"Begun again."_s, KeptText::Form::utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString manuscript = ownCopy(original);
        KeptText kept(manuscript);
        manuscript = ownCopy(c.first);
        kept.follow(manuscript);
        expectKeeps(kept, original, manuscript);
        manuscript = ownCopy(c.second);
        kept.follow(manuscript);
        EXPECT_EQ(kept.form(), c.form);
        expectKeeps(kept, original, manuscript);
    }
}

// Seeded: a long run of edits of every size anywhere in the text, the kept
// text following each, must give back the text it was given after every one.
TEST(KeptTextTest, KeepsItsTextThroughARunOfRandomEdits)
{
    const QString pieces[] = {u"a"_s, u" "_s, u"\n\n"_s, u"\u00e9"_s, u"\U0001F600"_s, u"word "_s, u"[@key]"_s};
    for (const unsigned seed : {1U, 2U, 3U, 4U}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        QString original;
        for (int i = 0; i < 400; ++i)
            original += pieces[random() % std::size(pieces)];
        QString manuscript = ownCopy(original);
        KeptText kept(manuscript);
        for (int edit = 0; edit < 300; ++edit) {
            const qsizetype at = manuscript.isEmpty() ? 0 : qsizetype(random() % manuscript.size());
            const qsizetype removed = std::min<qsizetype>(manuscript.size() - at, qsizetype(random() % 6));
            QString inserted;
            for (unsigned n = random() % 4; n > 0; --n)
                inserted += pieces[random() % std::size(pieces)];
            manuscript = manuscript.first(at) + inserted + manuscript.sliced(at + removed);
            kept.follow(manuscript);
            ASSERT_EQ(kept.text(), original) << "after edit " << edit;
            ASSERT_TRUE(kept == original);
            ASSERT_EQ(kept == manuscript, manuscript == original);
        }
        EXPECT_EQ(kept.form(), KeptText::Form::difference) << "the edits are a small part of the text";
    }
}

// Revert's text follows the manuscript after the file's, beside it: whether
// the two were kept from the same manuscript or not, each keeps its own text
// through every change.
TEST(KeptTextTest, FollowsBesideATextThatFollowedFirst)
{
    const QString opened = u"Opened: caf\u00e9, \U0001F600 and [@key].\n\nA second paragraph, long enough.\n"_s;
    const QString saved = u"Saved later: "_s + opened;
    struct Case {
        const char* name;
        QString file; // what the file's text was kept from
        QString revert; // and Revert's
    };
    const Case cases[] = {
        {"both from the manuscript opened", opened, opened},
        {"the file's from a later save", saved, opened},
        {"Revert's from a later save", opened, saved},
        {"Revert's from a text as long", opened, QString(opened).replace(u"second"_s, u"Second"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString manuscript = c.file == opened ? opened : saved;
        KeptText file(c.file == manuscript ? manuscript : ownCopy(c.file));
        KeptText revert(c.revert == manuscript ? manuscript : ownCopy(c.revert));
        const QString edits[] = {u"Typed. "_s + manuscript, u"Typed. "_s + manuscript + u"End."_s,
            manuscript.first(30) + u"middle"_s + manuscript.sliced(30)};
        for (const QString& edit : edits) {
            manuscript = ownCopy(edit);
            file.follow(manuscript);
            revert.follow(manuscript, &file);
            EXPECT_EQ(file.text(), c.file);
            EXPECT_EQ(revert.text(), c.revert);
        }
    }
}

// A text kept beside another (the file's and Revert's, beside one manuscript)
// takes that one's bytes only when it is the same text.
TEST(KeptTextTest, ATextKeptBesideAnotherKeepsItsOwnCharacters)
{
    QString manuscript = u"Caf\u00e9 \\*stars\\* [@key]\n"_s;
    KeptText file(manuscript);
    KeptText revert(manuscript);
    KeptText other(u"Another text\n"_s);
    manuscript = u"Replaced by a text with nothing in common\n"_s;
    file.follow(manuscript);
    revert.follow(manuscript, &file);
    other.follow(manuscript, &file);
    ASSERT_EQ(file.form(), KeptText::Form::utf8);
    ASSERT_EQ(revert.form(), KeptText::Form::utf8);
    EXPECT_EQ(revert.text(), u"Caf\u00e9 \\*stars\\* [@key]\n"_s);
    EXPECT_EQ(other.text(), u"Another text\n"_s);

    const KeptText empty;
    EXPECT_TRUE(empty == QString());
    EXPECT_TRUE(empty.text().isEmpty());
}
