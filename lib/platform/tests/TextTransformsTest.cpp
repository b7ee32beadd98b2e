/*
 * Pins the exact output of the ICU-backed text conversions: transliteration to Latin, removal of
 * diacritics, and folding for comparison. Each test runs a table of inputs through one function,
 * and the trace names the row that fails. Folding combines the removal of marks with a locale's
 * case rules, so its rows repeat some concerns of the stripping ones.
 */
#include "platform/TextTransforms.h"

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace Qt::StringLiterals;

TEST(TextTransforms, ToLatinTransliteratesOtherScripts)
{
    // Accents and tone marks belong to the result, so it is not plain ASCII, and Han characters
    // come out as separate syllables.
    const struct {
        const char* name;
        QString text;
        QString expected;
    } rows[] = {
        {"Cyrillic", u"Москва"_s, u"Moskva"_s},
        {"Greek", u"Αθήνα"_s, u"Athḗna"_s},
        {"Han", u"東京"_s, u"dōng jīng"_s},
        {"Hangul", u"서울"_s, u"seoul"_s},
        {"Latin with accents stays", u"Müller-Šimić"_s, u"Müller-Šimić"_s},
        {"digits and punctuation stay", u"2024, «ok»"_s, u"2024, «ok»"_s},
        {"empty", QString(), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(icu::toLatin(row.text), row.expected);
    }
}

TEST(TextTransforms, StrippingDiacriticsDropsOnlyCombiningMarks)
{
    // Results are expected in composed form: Hangul that was taken apart into jamo and not put
    // together again would differ in code units from the row's text.
    const struct {
        const char* name;
        QString text;
        QString expected;
    } rows[] = {
        {"precomposed", u"Ångström Crème brûlée"_s, u"Angstrom Creme brulee"_s},
        {"Czech", u"Dvořák"_s, u"Dvorak"_s},
        {"Vietnamese, two marks on a letter", u"Tiếng Việt"_s, u"Tieng Viet"_s},
        {"already decomposed", u"e\u0301"_s, u"e"_s},
        {"Greek tonos", u"Αθήνα"_s, u"Αθηνα"_s},
        {"letters that are no base and mark", u"øłßđ"_s, u"øłßđ"_s},
        {"Hangul survives decomposition", u"한국어"_s, u"한국어"_s},
        {"kana voicing mark", u"が"_s, u"か"_s},
        {"emoji modifier is no mark", u"\U0001F44D\U0001F3FD"_s, u"\U0001F44D\U0001F3FD"_s},
        {"empty", QString(), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(icu::strippingDiacritics(row.text), row.expected);
    }
}

TEST(TextTransforms, FoldingMakesCaseAndAccentsEqual)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    // The locale matters for the letter I: "ISPARTA" starts with a dotless ı in Turkish, while
    // "ISTANBUL" gets a plain i in English. Final sigma becomes σ, which plain lowercasing would
    // not do.
    const struct {
        const char* name;
        QString text;
        QLocale locale;
        QString expected;
    } rows[] = {
        {"case and accent", u"Éclair CAFÉ"_s, english, u"eclair cafe"_s},
        {"sharp s folds to ss", u"STRASSE Straße"_s, english, u"strasse strasse"_s},
        {"dotted capital I in English", u"İstanbul"_s, english, u"istanbul"_s},
        {"capital I in English", u"ISTANBUL"_s, english, u"istanbul"_s},
        {"dotted capital I in Turkish", u"İstanbul"_s, turkish, u"istanbul"_s},
        {"capital I in Turkish is dotless", u"ISPARTA"_s, turkish, u"ısparta"_s},
        {"decomposed input", u"E\u0301COLE"_s, english, u"ecole"_s},
        {"Greek final sigma", u"ΣΟΦΟΣ σοφός"_s, english, u"σοφοσ σοφοσ"_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(icu::foldCaseAndDiacritics(row.text, row.locale), row.expected);
    }
    // Both sides must be folded with the same locale to compare equal; here each becomes "dvorak".
    EXPECT_EQ(icu::foldCaseAndDiacritics(u"Dvořák"_s, english), icu::foldCaseAndDiacritics(u"DVORAK"_s, english));
}
