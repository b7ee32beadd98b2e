/*
 * Checks the text of a value pill: formatValuePill gives the short form and applyValueDisplay the
 * full one. The first test runs one table of displays, raw values and fields under two locales and
 * expects the same text in both. A LocaleScope sets the locale for one pass and puts the old one
 * back before the next. The second test compares the short form with the full text it is cut from.
 */
#include "richtext/ValuePillText.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// The pill must read the same on every machine: neither the process's C
// locale nor Qt's default locale may put a decimal comma or grouping in.
class LocaleScope {
public:
    // The old settings are read in the initializers, before the body changes them. setlocale
    // returns a pointer into storage that a later call may overwrite, so the name is copied into a
    // std::string.
    explicit LocaleScope(const char* name)
        : m_previousQt(QLocale())
        , m_previousC(std::setlocale(LC_ALL, nullptr))
    {
        std::setlocale(LC_ALL, name);
        // Qt gets the part before the dot: "de_DE.UTF-8" becomes "de_DE", while "C" has no dot and
        // stays whole.
        QLocale::setDefault(QLocale(QString::fromLatin1(name).section(u'.', 0, 0)));
    }
    // Both settings are process-wide, so leaving them changed would carry over into other tests.
    ~LocaleScope()
    {
        std::setlocale(LC_ALL, m_previousC.c_str());
        QLocale::setDefault(m_previousQt);
    }

private:
    QLocale m_previousQt;
    std::string m_previousC;
};

// The mode stays at its default and `decimals` is passed on unchecked, so a case can ask for 9 and
// see it clamped.
ValueDisplay withFormat(ValueFormat::Kind kind, int decimals)
{
    ValueDisplay display;
    display.format = ValueFormat{kind, decimals};
    return display;
}

TEST(ValuePillTextTest, EveryFormatAndModeInTwoLocales)
{
    using enum ValueFormat::Kind;
    const QList<ComputeValueField> fields{{u"mean"_s, u"1234.5678"_s}, {u"sd"_s, u"0.0712"_s}, {u"n"_s, u"30"_s}};
    ValueDisplay field;
    field.mode = ValueDisplay::Mode::field;
    field.field = u"sd"_s;
    field.label = u"\u03C3 ="_s;
    field.formats.insert(u"sd"_s, ValueFormat{percent, 1});
    // Field mode with no field chosen: the raw value is formatted instead, so 3.25 with 1 decimal
    // gives 3.2.
    ValueDisplay fieldUnset;
    fieldUnset.mode = ValueDisplay::Mode::field;
    fieldUnset.format = ValueFormat{decimal, 1};
    // The copy keeps the label and the format for sd, yet the expected text is the bare "42":
    // neither applies when the named field is not there.
    ValueDisplay missingField = field;
    missingField.field = u"median"_s;
    // Each field takes a different path here: mean uses the general format (1234.6), sd its own
    // (0.0712 gives 7%), and n has an empty label, so its value stands without a name (30.0).
    ValueDisplay all;
    all.mode = ValueDisplay::Mode::all;
    all.join = u"; "_s;
    all.format = ValueFormat{decimal, 1};
    all.formats.insert(u"sd"_s, ValueFormat{percent, 0});
    all.labels.insert(u"n"_s, QString());
    ValueDisplay scalarFields = withFormat(scientific, 2);
    scalarFields.labels.insert(u"mean"_s, u"\u03BC"_s);
    struct Case {
        const char* name;
        ValueDisplay display;
        QString raw;
        QList<ComputeValueField> fields;
        QString pill;
    };
    // Exact halves go to the even digit: 2.5 gives 2 and 2.25 gives 2.2. Space around a number is
    // ignored, exponents carry no plus sign or leading zero, and a text that is no number passes
    // through unchanged.
    const QList<Case> cases{
        {"no format", ValueDisplay{}, u"1234.5678"_s, {}, u"1234.5678"_s},
        {"number, 2 decimals", withFormat(decimal, 2), u"1234.5678"_s, {}, u"1234.57"_s},
        {"number, 0 decimals", withFormat(decimal, 0), u" 2.5\t"_s, {}, u"2"_s},
        {"number, decimals clamped to 6", withFormat(decimal, 9), u"0.5"_s, {}, u"0.500000"_s},
        {"percent", withFormat(percent, 1), u"0.4567"_s, {}, u"45.7%"_s},
        {"scientific", withFormat(scientific, 2), u"12345"_s, {}, u"1.23e4"_s},
        {"scientific, negative exponent", withFormat(scientific, 1), u"-0.00005"_s, {}, u"-5.0e-5"_s},
        {"not a number under a format", withFormat(decimal, 2), u"n/a"_s, {}, u"n/a"_s},
        {"empty", withFormat(decimal, 2), QString(), {}, QString()},
        {"scalar over fields: two and a marker", scalarFields, u"ignored"_s, fields,
            u"\u03BC 1.23e3 \u00B7 sd 7.12e-2 \u00B7 \u2026"_s},
        {"field with own format and label", field, u"x"_s, fields, u"\u03C3 = 7.1%"_s},
        {"field unset: the scalar rule", fieldUnset, u"3.25"_s, fields, u"3.2"_s},
        {"field not among the fields", missingField, u"42"_s, fields, u"42"_s},
        {"all: join, per-field format, empty label", all, u"x"_s, fields, u"mean 1234.6; sd 7%; 30.0"_s},
        {"all over no fields", all, u"2.25"_s, {}, u"2.2"_s},
    };
    // The scope lives for one pass, so the first locale is undone before the second is set.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        const LocaleScope scope(locale);
        for (const Case& c : cases)
            EXPECT_EQ(formatValuePill(c.display, c.raw, c.fields), c.pill) << c.name << " in " << locale;
    }
}

TEST(ValuePillTextTest, TheFullTextRuleIsNeverShortened)
{
    // Twelve fields, from "field0 0.5" to "field11 11.5", make a text longer than a pill may be.
    QList<ComputeValueField> many;
    for (int i = 0; i < 12; ++i)
        many.append({u"field%1"_s.arg(i), u"%1.5"_s.arg(i)});
    ValueDisplay all;
    all.mode = ValueDisplay::Mode::all;
    const QString full = applyValueDisplay(all, QString(), many);
    EXPECT_TRUE(full.endsWith(u"field11 11.5"_s));
    // The pill must fit the limit with its ellipsis included. Without that last character it must
    // be an exact beginning of the full text.
    const QString pill = formatValuePill(all, QString(), many);
    EXPECT_LE(pill.size(), valuePillMaxLength);
    EXPECT_TRUE(applyValueDisplay(all, QString(), many).startsWith(pill.chopped(1)));
    EXPECT_TRUE(pill.endsWith(u"\u2026"_s));
    // A scalar display over fields: the exporters show the scalar text.
    EXPECT_EQ(applyValueDisplay(ValueDisplay{}, u"summary"_s, many), u"summary"_s);
}

} // namespace
} // namespace lumivarka
