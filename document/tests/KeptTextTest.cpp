// A text kept beside the manuscript gives back exactly the characters it was
// given, whether it still shares the manuscript's or has been made compact.

#include "document/KeptText.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(KeptTextTest, GivesBackTheSameCharactersAfterTheManuscriptMovesOn)
{
    struct Case {
        const char* name;
        QString text;
        bool compact; // kept as UTF-8 once the manuscript moves on
    };
    const Case cases[] = {
        {"Markdown with escapes and chips", u"# Title\n\n\\*not emphasis\\* [@smith2020, p. 4] and ![fig](a.png)\n"_s,
            true},
        {"accents, dashes, quotes", u"Caf\u00e9 \u2014 na\u00efve \u201cquoted\u201d, Stra\u00dfe\n"_s, true},
        {"other scripts and beyond the basic plane",
            u"\u6f22\u5b57 \u0627\u0644\u0639\u0631\u0628\u064a\u0629 \U0001F600 \U0001D400"_s, true},
        {"a lone high surrogate", u"before "_s + QChar(0xD83D) + u" after"_s, false},
        {"a lone low surrogate at the end", u"end "_s + QChar(0xDE00), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString original(c.text.constData(), c.text.size()); // a copy of its own
        QString manuscript = c.text;
        KeptText kept(manuscript);

        kept.follow(manuscript);
        EXPECT_FALSE(kept.isUtf8()) << "while it is the manuscript it shares its characters";

        manuscript += u"typed"_s;
        kept.follow(manuscript);
        EXPECT_EQ(kept.isUtf8(), c.compact);
        EXPECT_EQ(kept.text(), original);
        EXPECT_EQ(kept.text().size(), original.size());
        EXPECT_TRUE(kept == original);
        EXPECT_FALSE(kept == manuscript);
        EXPECT_FALSE(kept == original.chopped(1));
        EXPECT_FALSE(kept == original + u'x');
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
    manuscript += u"!"_s;
    file.follow(manuscript);
    revert.follow(manuscript, &file);
    other.follow(manuscript, &file);
    ASSERT_TRUE(file.isUtf8());
    ASSERT_TRUE(revert.isUtf8());
    EXPECT_EQ(revert.text(), u"Caf\u00e9 \\*stars\\* [@key]\n"_s);
    EXPECT_EQ(other.text(), u"Another text\n"_s);

    const KeptText empty;
    EXPECT_TRUE(empty == QString());
    EXPECT_TRUE(empty.text().isEmpty());
}
