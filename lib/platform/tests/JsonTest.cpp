/*
 * Checks that integers, dates, UUIDs, bytes and lists keep their exact value through JSON, and
 * that the readers refuse other types and forms instead of converting them. Several tests pass
 * through roundTrip, so a value has to survive as written text and not merely inside a QJsonValue.
 * Readers report a refusal as an empty optional, while parseObject returns an error with a
 * message. Python serves as an independent reader of a written file, and malformed or very deep
 * input must fail in an orderly way.
 */
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// Writes `object` as a package member would be written and reads it back.
QJsonObject roundTrip(const QJsonObject& object)
{
    // If parsing fails, the test is marked as failed but goes on with an empty object, so callers
    // never dereference a missing result.
    const auto parsed = json::parseObject(json::toIndentedBytes(object));
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(QJsonObject{});
}

// Upper case, as fromUuid writes it. The Python script below repeats this text literally, so the
// two have to change together.
const QString sampleUuid = u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s;

} // namespace

TEST(JsonValueForms, Int64ValuesSurviveWriteAndParseExactly)
{
    // Above 2 to the 53 a double can no longer hold each integer: 9007199254740993 would come back
    // as 9007199254740992. These rows fail if a value passes through a double anywhere on its way
    // out or back.
    const struct {
        const char* name;
        qint64 value;
    } rows[] = {
        {"zero", 0},
        {"minus one", -1},
        {"two to the 53", 9007199254740992LL},
        {"two to the 53 plus one", 9007199254740993LL},
        {"minus two to the 53 minus one", -9007199254740993LL},
        {"largest", std::numeric_limits<qint64>::max()},
        {"smallest", std::numeric_limits<qint64>::min()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QJsonObject back = roundTrip(QJsonObject{{u"value"_s, json::fromInt64(row.value)}});
        EXPECT_EQ(json::toInt64(back.value(u"value")), row.value);
    }
}

TEST(JsonValueForms, Int64ReaderRefusesWhatIsNoExactInteger)
{
    // The value decides, not the spelling: 1e3 is 1000 and 7.0 is 7. The row for 2 to the 63 is
    // one above the largest qint64. As a double that largest value rounds up to 2 to the 63
    // itself, so a range check done in doubles with "not greater than" would let it through.
    const struct {
        const char* name;
        QByteArray text;
        std::optional<qint64> expected;
    } rows[] = {
        {"integer", "42", 42},
        {"integral number with exponent", "1e3", 1000},
        {"integral number with fraction point", "7.0", 7},
        {"fraction", "1.5", std::nullopt},
        {"two to the 63", "9223372036854775808", std::nullopt},
        {"beyond the range as a double", "1e19", std::nullopt},
        {"text", "\"42\"", std::nullopt},
        {"boolean", "true", std::nullopt},
        {"null", "null", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto value = json::parseValue(row.text);
        // Each text here is valid JSON, so a refusal has to come from toInt64 and not from the
        // parser.
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(json::toInt64(*value), row.expected);
    }
}

TEST(JsonValueForms, DatesKeepTheirFullFraction)
{
    // Chosen to show lost digits: a fraction that needs a double's full precision, a tiny value,
    // and a large one with a small fraction. -978307200 is the start of 1970 counted from 2001.
    for (const double seconds : {123456789.123456789, -978307200.0, 0.0, 1e-9, 7.0e8 + 0.000123}) {
        SCOPED_TRACE(seconds);
        const Date date = Date::fromSecondsSinceReferenceDate(seconds);
        const QJsonObject back = roundTrip(QJsonObject{{u"date"_s, json::fromDate(date)}});
        const std::optional<Date> read = json::toDate(back.value(u"date"));
        ASSERT_TRUE(read.has_value());
        // Bit for bit, not merely close.
        EXPECT_EQ(read->secondsSinceReferenceDate(), seconds);
    }
    // A calendar date as text is no date here; the stored form is a number of seconds. The default
    // QJsonValue on the next line is null.
    EXPECT_FALSE(json::toDate(QJsonValue(u"2001-01-01"_s)).has_value());
    EXPECT_FALSE(json::toDate(QJsonValue()).has_value());
}

TEST(JsonValueForms, DatesConvertToCalendarTimeFromTheReferenceDate)
{
    // Zero is the start of 2001 in UTC, not the Unix epoch.
    EXPECT_EQ(Date::fromSecondsSinceReferenceDate(0).toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // Minus 0.0005 seconds is minus half a millisecond and has to land on the millisecond before
    // midnight. Cutting towards zero would give midnight itself, a moment too late.
    EXPECT_EQ(Date::fromSecondsSinceReferenceDate(-0.0005).toDateTime(),
        QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
    EXPECT_EQ(Date::unixEpoch().toDateTime(), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
    // A leap day, with 250 milliseconds because a quarter of a second is exact in binary; the
    // comparison can then ask for equality.
    const QDateTime dateTime(QDate(2024, 2, 29), QTime(12, 30, 15, 250), Qt::UTC);
    EXPECT_EQ(Date::fromDateTime(dateTime).toDateTime(), dateTime);
}

TEST(JsonValueForms, DatesFarOutOfRangeConvertWithoutOverflow)
{
    // Any number is a valid date in a file; converting must neither overflow
    // nor wrap around to the other end of time.
    const QDateTime far = Date::fromSecondsSinceReferenceDate(1e300).toDateTime();
    // A time this far off has to end up near the limit on its own side, still valid. Casting such
    // a double to an integer unchecked is undefined behaviour in C++.
    ASSERT_TRUE(far.isValid());
    EXPECT_GT(far.date().year(), 200000);
    const QDateTime early = Date::fromSecondsSinceReferenceDate(-1e300).toDateTime();
    ASSERT_TRUE(early.isValid());
    EXPECT_LT(early.date().year(), -200000);
    EXPECT_GT(Date::fromSecondsSinceReferenceDate(std::numeric_limits<double>::infinity()).toDateTime().date().year(),
        200000);
    // NaN lies on neither side, so there is no limit to move it to and the result is an invalid
    // date.
    EXPECT_FALSE(Date::fromSecondsSinceReferenceDate(std::nan("")).toDateTime().isValid());
}

TEST(JsonValueForms, UuidsAreWrittenUpperCaseAndReadBackIdentical)
{
    // Read from lower case, so the upper case in the output has to come from fromUuid.
    const QUuid uuid = QUuid::fromString(sampleUuid.toLower());
    EXPECT_EQ(json::fromUuid(uuid), QJsonValue(sampleUuid));
    const QJsonObject back = roundTrip(QJsonObject{{u"id"_s, json::fromUuid(uuid)}});
    EXPECT_EQ(back.value(u"id").toString(), sampleUuid);
    EXPECT_EQ(json::toUuid(back.value(u"id")), uuid);
}

TEST(JsonValueForms, UuidReaderTakesOnlyTheCanonicalForm)
{
    const QUuid expected = QUuid::fromString(sampleUuid);
    // Several refused texts are 36 characters long like the real form: the moved hyphen, the G,
    // and the leading space with the last digit cut off. A check of the length alone would let
    // them pass. Letter case makes no difference.
    const struct {
        const char* name;
        QString text;
        bool accepted;
    } rows[] = {
        {"upper case", sampleUuid, true},
        {"lower case", sampleUuid.toLower(), true},
        {"mixed case", u"e621E1F8-c36c-495A-93fc-0C247A3E6E5F"_s, true},
        {"braces", u"{"_s + sampleUuid + u"}"_s, false},
        {"urn", u"urn:uuid:"_s + sampleUuid, false},
        {"no hyphens", u"E621E1F8C36C495A93FC0C247A3E6E5F"_s, false},
        {"one digit short", sampleUuid.chopped(1), false},
        {"one digit long", sampleUuid + u"0"_s, false},
        {"hyphen moved", u"E621E1F-8C36C-495A-93FC-0C247A3E6E5F"_s, false},
        {"not hex", u"G621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s, false},
        {"surrounding space", u" "_s + sampleUuid.chopped(1), false},
        {"empty", QString(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<QUuid> parsed = json::parseUuid(row.text);
        EXPECT_EQ(parsed.has_value(), row.accepted);
        // For accepted rows the value counts too: the three spellings must give the same UUID.
        if (row.accepted) {
            EXPECT_EQ(parsed, expected);
        }
    }
    // The all-zero UUID is accepted and equals a null QUuid, so callers must test the optional and
    // not isNull() to learn whether parsing worked.
    EXPECT_EQ(json::parseUuid(u"00000000-0000-0000-0000-000000000000"), QUuid());
    EXPECT_FALSE(json::toUuid(QJsonValue(42)).has_value());
}

TEST(JsonValueForms, BytesAreStrictBase64)
{
    // "QUI=" holds the two bytes "AB" in three characters and one pad. Some bad rows have a length
    // divisible by four, so the alphabet has to be checked as well. U+0141 has the low byte 0x41,
    // the letter A: narrowing it to eight bits before checking would turn a bad text into a good
    // one.
    const struct {
        const char* name;
        QString text;
        std::optional<QByteArray> expected;
    } rows[] = {
        {"padded", u"QUI="_s, QByteArray("AB")},
        {"no padding needed", u"QUJD"_s, QByteArray("ABC")},
        {"empty", QString(), QByteArray()},
        {"padding left out", u"QUI"_s, std::nullopt},
        {"line feed", u"QUI=\n"_s, std::nullopt},
        {"inner space", u"QU I="_s, std::nullopt},
        {"url alphabet", u"-_-_"_s, std::nullopt},
        {"padding in the middle", u"QQ==QQ=="_s, std::nullopt},
        {"Latin-1 letter", u"QUI\u00C4"_s, std::nullopt},
        {"beyond Latin-1", u"QUI\u0141"_s, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(json::toBytes(QJsonValue(row.text)), row.expected);
    }
    EXPECT_FALSE(json::toBytes(QJsonValue(1)).has_value());

    // Covers each byte value, with NUL and those above 127. 256 is 85 times 3 plus 1, so the text
    // also ends in two pad characters.
    QByteArray every;
    for (int byte = 0; byte < 256; ++byte)
        every.append(static_cast<char>(byte));
    EXPECT_EQ(json::toBytes(roundTrip(QJsonObject{{u"data"_s, json::fromBytes(every)}}).value(u"data")), every);
}

TEST(JsonValueForms, ScalarReadersRefuseOtherTypes)
{
    // No reader converts: the number 1 is not true, the text "2.5" is not a number, and null is
    // not an empty text.
    EXPECT_EQ(json::toBool(QJsonValue(true)), true);
    EXPECT_FALSE(json::toBool(QJsonValue(1)).has_value());
    EXPECT_EQ(json::toString(QJsonValue(u"x"_s)), u"x"_s);
    EXPECT_FALSE(json::toString(QJsonValue(QJsonValue::Null)).has_value());
    EXPECT_EQ(json::toDouble(QJsonValue(2.5)), 2.5);
    EXPECT_FALSE(json::toDouble(QJsonValue(u"2.5"_s)).has_value());
}

TEST(JsonValueForms, WrittenFileIsReadByPythonWithExactValues)
{
    // The byte array states its length of 9 because it starts with a NUL, where a plain C string
    // would end. The nested object names z before a, so the script can check the order of keys in
    // the file.
    const QJsonObject object{
        {u"big"_s, json::fromInt64(9007199254740993LL)},
        {u"max"_s, json::fromInt64(std::numeric_limits<qint64>::max())},
        {u"min"_s, json::fromInt64(std::numeric_limits<qint64>::min())},
        {u"date"_s, json::fromDate(Date::fromSecondsSinceReferenceDate(123456789.123456789))},
        {u"id"_s, json::fromUuid(QUuid::fromString(sampleUuid))},
        {u"data"_s, json::fromBytes(QByteArray("\x00\xff binary", 9))},
        {u"title"_s, u"Grüße \"quoted\" \\ 😀\n"_s},
        {u"nested"_s, QJsonObject{{u"z"_s, 1}, {u"a"_s, QJsonArray{true, QJsonValue::Null, 0.5}}}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(u"member.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json::toIndentedBytes(object));
    // Closing writes out the buffer; Python opens the file by its name and would otherwise find it
    // incomplete.
    file.close();

    // Python reads integers of any size exactly, and "is int" fails if the number was written with
    // a fraction or an exponent. The raw literal hands the backslashes on to Python untouched. The
    // last assertion wants the keys sorted, nested ones included.
    const QString script = uR"(
import json, sys, base64
d = json.load(open(sys.argv[1], encoding="utf-8"))
assert d["big"] == 9007199254740993 and type(d["big"]) is int, d["big"]
assert d["max"] == 2**63 - 1 and d["min"] == -2**63
assert d["date"] == 123456789.123456789, d["date"]
assert d["id"] == "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
assert base64.b64decode(d["data"], validate=True) == b"\x00\xff binary"
assert d["title"] == "Grüße \"quoted\" \\ \U0001F600\n"
assert d["nested"] == {"a": [True, None, 0.5], "z": 1}
text = open(sys.argv[1], encoding="utf-8").read()
assert list(d) == sorted(d) and text.index('"a"') < text.index('"z"')
)"_s;
    QProcess python;
    // With -c the script is an argument itself, and the file's path after it becomes sys.argv[1].
    python.start(QString::fromUtf8(LUMIVARKA_PYTHON3), {u"-c"_s, script, file.fileName()});
    ASSERT_TRUE(python.waitForFinished(30000));
    // A failed assertion makes Python exit with code 1 and leaves its traceback on standard error,
    // which the next check prints. A crash shows in the exit status instead.
    EXPECT_EQ(python.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

TEST(JsonValueForms, ParseObjectAndValue)
{
    EXPECT_TRUE(json::parseObject("{\"a\": 1}").has_value());
    // "[1]" is well-formed JSON but no object, so it too has to come back as an error with a
    // message of its own.
    const struct {
        const char* name;
        QByteArray bytes;
    } notObjects[] = {
        {"array", "[1]"},
        {"scalar", "1"},
        {"broken", "{\"a\": }"},
        {"empty", ""},
        {"trailing garbage", "{} x"},
    };
    for (const auto& row : notObjects) {
        SCOPED_TRACE(row.name);
        const auto parsed = json::parseObject(row.bytes);
        // Must stop the test here on success, because error() may be read only when there is no
        // value.
        ASSERT_FALSE(parsed.has_value());
        EXPECT_FALSE(parsed.error().message.isEmpty());
    }

    // parseValue takes a single value of any type, with space around it. The rows with two values
    // guard against simply putting brackets around the text: "1,2" would then pass as an array of
    // two.
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<QJsonValue> expected;
    } values[] = {
        {"number", "1.5", QJsonValue(1.5)},
        {"text", "\"x\"", QJsonValue(u"x"_s)},
        {"null", "null", QJsonValue(QJsonValue::Null)},
        {"array", " [1] ", QJsonValue(QJsonArray{1})},
        {"two values", "1 2", std::nullopt},
        {"two values with comma", "1,2", std::nullopt},
        {"nothing", "", std::nullopt},
        {"brackets smuggled in", "1],[2", std::nullopt},
        {"bare word", "yes", std::nullopt},
    };
    for (const auto& row : values) {
        SCOPED_TRACE(row.name);
        const auto parsed = json::parseValue(row.bytes);
        EXPECT_EQ(parsed.has_value(), row.expected.has_value());
        // Compares only when both sides hold a value; the check above has already reported any
        // mismatch.
        if (parsed && row.expected) {
            EXPECT_EQ(*parsed, *row.expected);
        }
    }
}

TEST(JsonValueForms, PathologicalInputFailsWithoutCrashing)
{
    // The first two rows nest 100000 and 50000 levels deep, where a parser that recurses without a
    // limit could run out of stack. The NUL row gives its length, since the text would otherwise
    // end at the NUL.
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"deep arrays", QByteArray(100000, '[')},
        {"deep objects", QByteArray("{\"a\":").repeated(50000)},
        {"unterminated string", "{\"a\": \"" + QByteArray(100000, 'x')},
        {"NUL bytes", QByteArray("{\"a\"\0: 1}", 10)},
        {"invalid UTF-8", "{\"a\": \"\xff\xfe\"}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(json::parseValue(row.bytes).has_value());
        EXPECT_FALSE(json::parseObject(row.bytes).has_value());
    }
}

TEST(JsonValueForms, ListsReadLossilyOrStrictly)
{
    const QJsonObject object{
        {u"ids"_s, QJsonArray{sampleUuid, 42, sampleUuid.toLower(), u"{bad}"_s}}, {u"text"_s, u"not a list"_s}};
    // Lossy reading drops 42 and "{bad}" and keeps the rest in order. The lower-case copy is the
    // same UUID and stays as a second entry, so duplicates are not merged.
    const QList<QUuid> lossy = json::decodeLossyList<QUuid>(object, u"ids", json::toUuid);
    EXPECT_EQ(lossy, (QList<QUuid>{QUuid::fromString(sampleUuid), QUuid::fromString(sampleUuid)}));
    // Neither a value of another type nor a missing key is an error for the lossy reader; both
    // give an empty list.
    EXPECT_TRUE(json::decodeLossyList<QUuid>(object, u"text", json::toUuid).isEmpty());
    EXPECT_TRUE(json::decodeLossyList<QUuid>(object, u"missing", json::toUuid).isEmpty());

    // One unreadable element makes the strict reader refuse the whole list, the same one the lossy
    // reader took in part.
    EXPECT_FALSE(json::decodeStrictList<QUuid>(object.value(u"ids"), json::toUuid).has_value());
    const auto strict = json::decodeStrictList<QUuid>(QJsonArray{sampleUuid}, json::toUuid);
    ASSERT_TRUE(strict.has_value());
    EXPECT_EQ(json::encodeList(*strict, json::fromUuid), QJsonArray{sampleUuid});
}
