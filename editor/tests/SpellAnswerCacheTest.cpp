#include "editor/SpellAnswerCache.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(SpellAnswerCacheTest, AnswersOnlyForTheExactWord)
{
    // Words that share prefixes, differ in case or in one letter, and words
    // kept as Latin-1 beside ones kept as UTF-16.
    const QList<std::pair<QString, bool>> kept{
        {u"colour"_s, true},
        {u"Colour"_s, false},
        {u"colours"_s, false},
        {u"color"_s, true},
        {u"naïve"_s, true},
        {u"nai\u0308ve"_s, false},
        {u"don\u2019t"_s, true},
        {u"слово"_s, true},
        {u"слова"_s, false},
        {u"𝒳x"_s, false},
        {u"x"_s, true},
    };
    SpellAnswerCache cache(50);
    for (const auto& [word, correct] : kept)
        cache.insert(word, correct);
    EXPECT_EQ(cache.size(), kept.size());
    for (const auto& [word, correct] : kept)
        EXPECT_EQ(cache.find(word), std::optional(correct)) << word.toStdString();
    for (const QString& absent :
        {u"colo"_s, u"colourss"_s, u"COLOUR"_s, u"naive"_s, u"don't"_s, u"слов"_s, u""_s, u"\u0445"_s, u"𝒳"_s})
        EXPECT_EQ(cache.find(absent), std::nullopt) << absent.toStdString();
    // An answer given again replaces the old one.
    cache.insert(u"colour"_s, false);
    EXPECT_EQ(cache.find(u"colour"_s), std::optional(false));
    EXPECT_EQ(cache.size(), kept.size());
}

TEST(SpellAnswerCacheTest, KeepsEveryAnswerAsItGrows)
{
    SpellAnswerCache cache(50'000);
    // Latin-1 words of odd and even lengths between wider ones, so that the
    // wider ones are kept at odd and even places of the buffer.
    const auto word = [](int i) {
        return (i % 3 == 0 ? u"wört"_s : i % 3 == 1 ? u"слово"_s : u"word"_s) + QString::number(i);
    };
    for (int i = 0; i < 20'000; ++i)
        cache.insert(word(i), i % 2 == 0);
    for (int i = 0; i < 20'000; ++i)
        ASSERT_EQ(cache.find(word(i)), std::optional(i % 2 == 0)) << i;
    EXPECT_EQ(cache.find(u"word20000"_s), std::nullopt);
}

TEST(SpellAnswerCacheTest, AWordPastTheCapacityStartsAfresh)
{
    SpellAnswerCache cache(3);
    for (const QString& word : {u"one"_s, u"two"_s, u"three"_s})
        cache.insert(word, true);
    cache.insert(u"two"_s, false); // a known word takes no room
    EXPECT_EQ(cache.size(), 3);
    EXPECT_EQ(cache.find(u"two"_s), std::optional(false));
    cache.insert(u"four"_s, false);
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(cache.find(u"four"_s), std::optional(false));
    for (const QString& word : {u"one"_s, u"two"_s, u"three"_s})
        EXPECT_EQ(cache.find(word), std::nullopt);
}

TEST(SpellAnswerCacheTest, KeepsNoWordTooLongToMeasure)
{
    SpellAnswerCache cache(10);
    const QString longWord(SpellAnswerCache::longestWord + 1, u'a');
    cache.insert(longWord, true);
    EXPECT_EQ(cache.size(), 0);
    EXPECT_EQ(cache.find(longWord), std::nullopt);
    const QString longest(SpellAnswerCache::longestWord, u'a');
    cache.insert(longest, false);
    EXPECT_EQ(cache.find(longest), std::optional(false));
}
