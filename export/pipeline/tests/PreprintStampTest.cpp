/*
 * Checks the stamp line that preprintStampText builds from a paper's settings and a given day. One
 * table drives the test: each row sets the switch, the language and the title page's custom
 * fields, and gives the exact text expected, or null for no stamp. The day is passed in instead of
 * read from the clock, so rows that fall back to it keep a fixed result.
 */
#include "export/pipeline/PreprintStamp.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

Date day(int y, int m, int d)
{
    // Noon leaves twelve hours on either side before the calendar day would change.
    return Date::fromDateTime(QDateTime(QDate(y, m, d), QTime(12, 0)));
}

MetadataField field(const char* label, const char* value)
{
    MetadataField f;
    f.label = QString::fromUtf8(label);
    f.value = QString::fromUtf8(value);
    return f;
}

} // namespace

TEST(PreprintStamp, TakesTheFirstFilledDateInTheLongStyleAndOnlyTheFirstDoi)
{
    const Date today = day(2026, 12, 14);
    // Blank values count differently by field: a blank date gives way to the next filled one,
    // while a blank first DOI ends the search, so 10.1/x never shows.
    const struct {
        const char* name;
        bool on;
        DocumentLanguage language;
        QList<MetadataField> fields;
        const char* stamp; // null: no stamp
    } cases[] = {
        {"switched off", false, DocumentLanguage::english, {field("Date", "2024-03-05")}, nullptr},
        {"date and DOI", true, DocumentLanguage::english, {field("Date", "2024-03-05"), field("DOI", "10.1234/abc")},
            "Preprint · March 5, 2024 · 10.1234/abc"},
        {"German date", true, DocumentLanguage::german, {field("Datum", "2024-03-05")}, "Preprint · 5. März 2024"},
        {"French date", true, DocumentLanguage::french, {field("Date", "2024-03-05")}, "Preprint · 5 mars 2024"},
        {"Spanish date", true, DocumentLanguage::spanish, {field("Fecha", "2024-03-05")},
            "Preprint · 5 de marzo de 2024"},
        {"no fields: today", true, DocumentLanguage::english, {}, "Preprint · December 14, 2026"},
        {"blank first date is passed over", true, DocumentLanguage::english,
            {field("Date", "  "), field("Date", "2024-03-05")}, "Preprint · March 5, 2024"},
        {"German date, DOI trimmed", true, DocumentLanguage::german,
            {field("Date", "2024-03-05"), field("DOI", " 10.1234/abc ")}, "Preprint · 5. März 2024 · 10.1234/abc"},
        {"blank first DOI hides a later one", true, DocumentLanguage::english,
            {field("DOI", " "), field("DOI", "10.1/x")}, "Preprint · December 14, 2026"},
        {"a date that is no date is shown as typed", true, DocumentLanguage::english, {field("Date", "Spring 2024")},
            "Preprint · Spring 2024"},
    };
    for (const auto& c : cases) {
        // Fresh settings for each row keep one row's fields out of the next.
        PaperSettings settings;
        settings.preprint.showsStamp = c.on;
        settings.language = c.language;
        settings.titlePage.customFields = c.fields;
        const auto stamp = preprintStampText(settings, today);
        if (c.stamp) {
            EXPECT_EQ(stamp, QString::fromUtf8(c.stamp)) << c.name;
        } else {
            // No stamp means an empty optional; an empty string would fail here.
            EXPECT_EQ(stamp, std::nullopt) << c.name;
        }
    }
}
