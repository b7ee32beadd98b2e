/*
 * Checks how two copies of an environment record merge, how the record passes through JSON, and
 * how version pins and lock texts are read. The record is four pairs of an optional value and an
 * optional date; merged decides each pair alone, by date and, when both sides carry the same one,
 * by the greater value. A pair with a date and no value is a clearing, which can win by a later
 * date like a value. The lock tests go from a single line through whole texts to the text made
 * from installed packages.
 */
#include "model/ComputeEnvironment.h"

#include "SettingsTestData.h"
#include "testing/JsonTesting.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::at;
using lumivarka::testing::parse;

namespace {

} // namespace

TEST(ComputeEnvironmentTest, MergeTakesTheOtherPairOnlyWhenStrictlyLater)
{
    struct Pair {
        std::optional<QString> value;
        std::optional<Date> date;
    };
    struct Row {
        const char* name;
        Pair local;
        Pair other;
        Pair expected;
    };
    const Date nine = at(700'000'000);
    const Date ten = nine.addingSeconds(3600);
    // On a tie of present dates the greater value wins, so 3.12 beats 3.11 from either side and a
    // value beats a clearing. Where the local date is absent, a tie keeps local instead: an other
    // dated exactly 1970 does not bring in its 3.12. at(-1e8) is about three years before 2001 and
    // so well after 1970.
    const Row rows[] = {
        {"later other wins", {u"3.11"_s, nine}, {u"3.12"_s, ten}, {u"3.12"_s, ten}},
        {"earlier other loses", {u"3.11"_s, ten}, {u"3.12"_s, nine}, {u"3.11"_s, ten}},
        {"equal dates: the greater other value wins", {u"3.11"_s, ten}, {u"3.12"_s, ten}, {u"3.12"_s, ten}},
        {"equal dates: the greater local value stays", {u"3.12"_s, ten}, {u"3.11"_s, ten}, {u"3.12"_s, ten}},
        {"equal dates: a value beats a clearing", {std::nullopt, ten}, {u"3.12"_s, ten}, {u"3.12"_s, ten}},
        {"equal dates: a clearing loses to a value", {u"3.12"_s, ten}, {std::nullopt, ten}, {u"3.12"_s, ten}},
        {"undated other never beats dated local", {u"3.11"_s, nine}, {u"3.12"_s, std::nullopt}, {u"3.11"_s, nine}},
        {"dated other beats undated local", {u"3.11"_s, std::nullopt}, {u"3.12"_s, nine}, {u"3.12"_s, nine}},
        {"both undated keep local", {u"3.11"_s, std::nullopt}, {u"3.12"_s, std::nullopt}, {u"3.11"_s, std::nullopt}},
        {"later clearing clears", {u"3.11"_s, nine}, {std::nullopt, ten}, {std::nullopt, ten}},
        {"value without date arrives only with its date", {std::nullopt, std::nullopt}, {u"3.12"_s, std::nullopt},
            {std::nullopt, std::nullopt}},
        // An absent date is 1970, not 2001 (the reference date, zero).
        {"date between 1970 and 2001 beats undated", {u"3.11"_s, std::nullopt}, {u"3.12"_s, at(-1e8)},
            {u"3.12"_s, at(-1e8)}},
        {"explicit 1970 ties with undated", {u"3.11"_s, std::nullopt}, {u"3.12"_s, Date::unixEpoch()},
            {u"3.11"_s, std::nullopt}},
        {"before 1970 loses to undated", {u"3.11"_s, std::nullopt}, {u"3.12"_s, Date::unixEpoch().addingSeconds(-1)},
            {u"3.11"_s, std::nullopt}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every one of the four pairs follows the same rule on its own; the
        // other three pairs carry values the merge must leave alone.
        for (int pair = 0; pair < 4; ++pair) {
            SCOPED_TRACE(pair);
            ComputeEnvironment local{.pythonVersion = u"local-py"_s,
                .pythonVersionAt = ten,
                .rVersion = u"local-r"_s,
                .rVersionAt = nine,
                .pythonLock = u"a==1"_s,
                .pythonLockAt = nine,
                .rLock = u"b==1"_s,
                .rLockAt = std::nullopt};
            // other carries nothing but the pair under test; its three absent pairs must not clear
            // the local ones.
            ComputeEnvironment other;
            ComputeEnvironment expected = local;
            const auto set = [pair](ComputeEnvironment& environment, const Pair& value) {
                // Both arrays list the pairs in the same order, as one index picks the value here
                // and its date below.
                std::optional<QString>* fields[]
                    = {&environment.pythonVersion, &environment.rVersion, &environment.pythonLock, &environment.rLock};
                std::optional<Date>* dates[] = {&environment.pythonVersionAt, &environment.rVersionAt,
                    &environment.pythonLockAt, &environment.rLockAt};
                *fields[pair] = value.value;
                *dates[pair] = value.date;
            };
            set(local, row.local);
            set(other, row.other);
            set(expected, row.expected);
            EXPECT_EQ(local.merged(other), expected);
        }
    }
}

TEST(ComputeEnvironmentTest, CopiesEditedAtTheSameInstantMergeToTheSameRecordEitherWay)
{
    const Date when = at(700'000'000);
    // first holds the greater pythonLock, second the greater pythonVersion and the only rVersion,
    // so the right result equals neither copy.
    const ComputeEnvironment first{.pythonVersion = u"3.11"_s,
        .pythonVersionAt = when,
        .rVersion = std::nullopt,
        .rVersionAt = when,
        .pythonLock = u"numpy==2.1.3"_s,
        .pythonLockAt = when,
        .rLock = u"cli==3.6.3"_s,
        .rLockAt = when};
    const ComputeEnvironment second{.pythonVersion = u"3.12"_s,
        .pythonVersionAt = when,
        .rVersion = u"4.4"_s,
        .rVersionAt = when,
        .pythonLock = u"numpy==2.1.2"_s,
        .pythonLockAt = when,
        .rLock = u"cli==3.6.3"_s,
        .rLockAt = when};
    const ComputeEnvironment one = first.merged(second);
    // The order of the copies must not matter: if each side preferred itself on a tie, the two
    // would swap values and never agree.
    EXPECT_EQ(one, second.merged(first));
    EXPECT_EQ(one.merged(first), one) << "merging again changes nothing";
    EXPECT_EQ(one.pythonVersion, u"3.12"_s);
    EXPECT_EQ(one.rVersion, u"4.4"_s);
    EXPECT_EQ(one.pythonLock, u"numpy==2.1.3"_s);
}

TEST(ComputeEnvironmentTest, ReadingIsTolerantMemberByMember)
{
    struct Row {
        const char* name;
        const char* json;
        ComputeEnvironment expected;
    };
    // A bad member costs only itself. In the third row the number 4 is dropped as a version, while
    // its date 3 is kept.
    const Row rows[] = {
        {"empty object", "{}", {}},
        {"text and date", R"({"pythonVersion": "3.12", "pythonVersionAt": 12.5})",
            {.pythonVersion = u"3.12"_s, .pythonVersionAt = at(12.5)}},
        {"number where text is expected", R"({"rVersion": 4, "rVersionAt": 3})", {.rVersionAt = at(3)}},
        {"text where a date is expected", R"({"rLock": "x==1", "rLockAt": "yesterday"})", {.rLock = u"x==1"_s}},
        {"null members are absent", R"({"pythonLock": null, "pythonLockAt": null})", {}},
        {"unknown members are ignored", R"({"juliaVersion": "1.10", "rVersion": "4.4"})", {.rVersion = u"4.4"_s}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ComputeEnvironment::fromJson(parse(row.json)), row.expected);
    }
    EXPECT_EQ(ComputeEnvironment::fromJson(QJsonValue(u"3.12"_s)), std::nullopt);
    EXPECT_EQ(ComputeEnvironment::fromJson(QJsonArray()), std::nullopt);
    EXPECT_EQ(ComputeEnvironment::fromJson(QJsonValue()), std::nullopt);
}

TEST(ComputeEnvironmentTest, WritesOnlyPresentFieldsAndReadsBackEqual)
{
    EXPECT_TRUE(ComputeEnvironment().toJson().isEmpty());

    const ComputeEnvironment partial{.rVersion = u"4.4.1"_s, .pythonLockAt = at(0.125)};
    EXPECT_EQ(partial.toJson(), (QJsonObject{{u"rVersion"_s, u"4.4.1"_s}, {u"pythonLockAt"_s, 0.125}}));

    // Fractional, negative and non-terminating seconds check that the dates keep full double
    // precision in the text, and zero that a date at the reference point is written rather than
    // taken for absent.
    const ComputeEnvironment full{.pythonVersion = u"3.12"_s,
        .pythonVersionAt = at(757'382'400.123456),
        .rVersion = u"4.4"_s,
        .rVersionAt = at(-86'400.5),
        .pythonLock = u"numpy==2.1.3\npandas==2.2.3"_s,
        .pythonLockAt = at(1e9 / 3),
        .rLock = u"ggplot2==3.5.1"_s,
        .rLockAt = at(0)};
    const auto bytes = json::toIndentedBytes(full.toJson());
    const auto parsed = json::parseObject(bytes);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->size(), 8);
    EXPECT_EQ(ComputeEnvironment::fromJson(*parsed), full);
}

TEST(ComputeEnvironmentTest, LockLines)
{
    using Entry = std::optional<std::pair<QString, QString>>;
    // Blanks around the line are trimmed, including the no-break and the em space, but a carriage
    // return is not. Inside, a single == must join the two parts with no blank beside it: a==1==2
    // fails on the second separator, numpy==.1 on its leading dot. Letters and digits must be
    // ASCII, so ü and the full-width digit are refused.
    const std::pair<QString, Entry> rows[] = {
        {u"numpy==2.1.3"_s, std::pair{u"numpy"_s, u"2.1.3"_s}},
        {u"  numpy==1.0  \t"_s, std::pair{u"numpy"_s, u"1.0"_s}},
        {u"\u00A0numpy==1.0\u2003"_s, std::pair{u"numpy"_s, u"1.0"_s}},
        {u"numpy==v1"_s, std::pair{u"numpy"_s, u"v1"_s}},
        {u"numpy==1.0+local"_s, std::pair{u"numpy"_s, u"1.0+local"_s}},
        {u"numpy==1!2.0"_s, std::pair{u"numpy"_s, u"1!2.0"_s}},
        {u"zope.interface==6.4_post2"_s, std::pair{u"zope.interface"_s, u"6.4_post2"_s}},
        {u"numpy == 1.0"_s, std::nullopt},
        {u"# numpy==1.0"_s, std::nullopt},
        {u"   # pinned"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"numpy==1.0;python_version<'3'"_s, std::nullopt},
        {u"a==1==2"_s, std::nullopt},
        {u"numpy>=1.0"_s, std::nullopt},
        {u"==1"_s, std::nullopt},
        {u"numpy=="_s, std::nullopt},
        {u"numpy==.1"_s, std::nullopt},
        {u"-numpy==1"_s, std::nullopt},
        {u"nümpy==1"_s, std::nullopt},
        {u"numpy==１"_s, std::nullopt},
        {u"numpy==1.0\r"_s, std::nullopt},
    };
    for (const auto& [line, expected] : rows)
        EXPECT_EQ(ComputeEnvironment::lockEntry(line), expected) << line.toStdString();
}

TEST(ComputeEnvironmentTest, LockTexts)
{
    // Lines that are no entries are skipped, the rest keep their order, and a repeated name stays:
    // a appears with 1 and with 4.
    EXPECT_EQ(ComputeEnvironment::lockEntries(u"a==1\n\n# comment\nb == 2\nc==3\na==4"_s),
        (QList<std::pair<QString, QString>>{{u"a"_s, u"1"_s}, {u"c"_s, u"3"_s}, {u"a"_s, u"4"_s}}));
    // The line feed of a CR LF pair does not end a line; if it did, b==2 would stand alone and be
    // returned.
    EXPECT_TRUE(ComputeEnvironment::lockEntries(u"a==1\r\nb==2"_s).isEmpty())
        << "without a bare line feed the text is one line with two separators";
    EXPECT_EQ(ComputeEnvironment::lockEntries(u"a==1\r\nb==2\n"_s), (QList<std::pair<QString, QString>>{}))
        << "the CR stays inside its line and spoils it";
    // Joining the entries leaves no line feed at the end. With no entry left the result is absent,
    // not empty text.
    EXPECT_EQ(ComputeEnvironment::normalizedLock(u"  numpy==2.1.3\n# x\npandas==2.2.3\n"_s),
        u"numpy==2.1.3\npandas==2.2.3"_s);
    EXPECT_EQ(ComputeEnvironment::normalizedLock(u"# only\n\n  \n"_s), std::nullopt);

    const QList<InstalledPackage> installed{
        {.name = u"Zlib"_s, .version = u"1.3"_s},
        {.name = u"attrs"_s, .version = u"24.2.0"_s, .isTopLevel = true},
        {.name = u"mine"_s, .version = u"0.1"_s, .editableLocation = u"/home/me/mine"_s},
        {.name = u"ZLIB"_s, .version = u"9"_s},
        {.name = u"noversion"_s, .version = u""_s},
    };
    // Names are ordered without regard to case, so attrs precedes Zlib although Z sorts before a
    // in code points. Zlib and ZLIB both stay, in their input order. mine is left out as editable
    // and noversion for its empty version.
    EXPECT_EQ(ComputeEnvironment::lockText(installed), u"attrs==24.2.0\nZlib==1.3\nZLIB==9"_s);
    EXPECT_EQ(ComputeEnvironment::lockText({installed[2]}), std::nullopt) << "editable installs are never locked";
    EXPECT_EQ(ComputeEnvironment::lockText({}), std::nullopt);
}

TEST(ComputeEnvironmentTest, VersionPinsAreAsciiDottedNumbers)
{
    // One to three groups of digits, each with at least one digit and a dot between them; blanks
    // are not trimmed. QChar::isDigit would accept the Arabic-Indic and full-width digits, which
    // is why the check has to be on ASCII.
    const std::pair<QString, bool> rows[] = {
        {u"3"_s, true},
        {u"3.12"_s, true},
        {u"4.3.2"_s, true},
        {u""_s, false},
        {u"3."_s, false},
        {u".12"_s, false},
        {u"3..1"_s, false},
        {u"3.12.1.0"_s, false},
        {u"3.12a"_s, false},
        {u"٣.١٢"_s, false}, // Arabic-Indic digits
        {u"３.12"_s, false}, // full-width digit
        {u"3.½"_s, false},
        {u"3.1²"_s, false},
        {u" 3.12"_s, false},
    };
    for (const auto& [text, valid] : rows)
        EXPECT_EQ(isDottedVersionNumber(text), valid) << text.toStdString();
    EXPECT_FALSE(containsNonVersionCharacter(u""_s));
    EXPECT_TRUE(containsNonVersionCharacter(u"1.0 "_s));
    EXPECT_TRUE(containsNonVersionCharacter(u"1.０"_s));
}
