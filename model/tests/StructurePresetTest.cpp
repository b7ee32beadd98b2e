/*
 * Compares the structure presets with fixed tables of expected values: raw strings turn into
 * presets and back, and a preset plus a language gives a menu title, a list of heading templates,
 * a Markdown skeleton and a map of length targets. The tests share no state and can run in any
 * order. The Markdown test takes its expected headings from templates(), so the wording itself is
 * pinned only by the test of titles and templates and by the fixed English case report text.
 */
#include "model/StructurePreset.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

// Matching is exact and case-sensitive. A string that is no case name gives nullopt rather than a
// default preset, so "IMRAD" and "casereport" are both refused.
TEST(StructurePresetTest, RawValuesAreCaseNamesExactly)
{
    struct Case {
        const char* name;
        QString raw;
        std::optional<StructurePreset> preset;
    };
    const Case cases[] = {
        {"imrad", u"imrad"_s, StructurePreset::imrad},
        {"case report", u"caseReport"_s, StructurePreset::caseReport},
        {"systematic review", u"systematicReview"_s, StructurePreset::systematicReview},
        {"study protocol", u"studyProtocol"_s, StructurePreset::studyProtocol},
        {"upper case", u"IMRAD"_s, std::nullopt},
        {"other case of a camel name", u"casereport"_s, std::nullopt},
        {"empty", u""_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(enumFromRawValue<StructurePreset>(c.raw), c.preset);
        // Only a recognised string has a preset to convert back; dereferencing the nullopt of the
        // other cases would be undefined.
        if (c.preset) {
            EXPECT_EQ(rawValue(*c.preset), c.raw);
        }
    }
    // Adding or removing a preset changes this count, and imrad has to stay the first value
    // listed.
    EXPECT_EQ(allCases<StructurePreset>().size(), 4u);
    EXPECT_EQ(allCases<StructurePreset>().front(), StructurePreset::imrad);
}

TEST(StructurePresetTest, TitlesAndTemplatesPerLanguage)
{
    struct Case {
        const char* name;
        StructurePreset preset;
        DocumentLanguage language;
        QString menuTitle;
        qsizetype headings;
        StructureSectionTemplate third; // a level-2 template, to catch a shifted column
        StructureSectionTemplate last;
    };
    using enum DocumentLanguage;
    // The French texts use the typographic apostrophe (U+2019), so a translation with a straight
    // one fails the comparison.
    const Case cases[] = {
        {"IMRaD, English", StructurePreset::imrad, english, u"Original article (IMRaD)"_s, 10,
            {2, u"Study design and setting"_s, std::nullopt}, {1, u"Conclusions"_s, std::nullopt}},
        {"IMRaD, French apostrophe", StructurePreset::imrad, french, u"Article original (IMRaD)"_s, 10,
            {2, u"Schéma d’étude et cadre"_s, std::nullopt}, {1, u"Conclusions"_s, std::nullopt}},
        {"case report, German", StructurePreset::caseReport, german, u"Fallbericht"_s, 8,
            {2, u"Anamnese und Aufnahmebefund"_s, std::nullopt}, {1, u"Schlussfolgerung"_s, std::nullopt}},
        {"systematic review, Spanish", StructurePreset::systematicReview, spanish, u"Revisión sistemática"_s, 15,
            {2, u"Criterios de elegibilidad"_s, std::nullopt}, {1, u"Conclusiones"_s, std::nullopt}},
        {"study protocol, French", StructurePreset::studyProtocol, french, u"Protocole d’étude"_s, 10,
            {1, u"Méthodes"_s, std::nullopt}, {1, u"Éthique et diffusion"_s, std::nullopt}},
        {"study protocol, German", StructurePreset::studyProtocol, german, u"Studienprotokoll"_s, 10,
            {1, u"Methodik"_s, std::nullopt}, {1, u"Ethik und Verbreitung"_s, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localizedTitle(c.preset, c.language), c.menuTitle);
        const QList<StructureSectionTemplate> list = templates(c.preset, c.language);
        // Leaves the test before list[2] and list.last() are read from a list that may be too
        // short.
        ASSERT_EQ(list.size(), c.headings);
        EXPECT_EQ(list[2], c.third);
        EXPECT_EQ(list.last(), c.last);
    }
}

// A fixed text for one preset pins the format first; the loops then hold every preset and language
// to the same layout.
TEST(StructurePresetTest, MarkdownIsOneHeadingLinePerTemplate)
{
    const QString caseReport = presetMarkdown(StructurePreset::caseReport, DocumentLanguage::english);
    EXPECT_TRUE(caseReport.startsWith(u"# Introduction\n\n# Case presentation\n\n## History and presentation\n\n"_s));
    EXPECT_TRUE(caseReport.endsWith(u"\n\n# Conclusion\n"_s));

    for (const StructurePreset preset : allCases<StructurePreset>()) {
        for (const DocumentLanguage language : allCases<DocumentLanguage>()) {
            SCOPED_TRACE(rawValue(preset).toStdString() + " " + rawValue(language).toStdString());
            const QString markdown = presetMarkdown(preset, language);
            EXPECT_TRUE(markdown.endsWith(u'\n'));
            EXPECT_FALSE(markdown.endsWith(u"\n\n"_s));
            // A heading with an empty title would end in a space, as "# " does, and be caught
            // here.
            EXPECT_FALSE(markdown.contains(u" \n"_s));
            // Headings and blank lines alternate; the levels are the templates'.
            const QStringList lines = markdown.chopped(1).split(u'\n');
            const QList<StructureSectionTemplate> list = templates(preset, language);
            // n headings have n - 1 blank lines between them: the 8 headings of the German case
            // report give 15 lines. The check also keeps the indexes below in range.
            ASSERT_EQ(lines.size(), 2 * list.size() - 1);
            for (qsizetype i = 0; i < list.size(); ++i) {
                EXPECT_EQ(lines[2 * i], QString(list[i].level, u'#') + u' ' + list[i].title);
                // The first heading has no blank line before it; for i = 0 the index would be -1.
                if (i > 0) {
                    EXPECT_EQ(lines[2 * i - 1], u""_s);
                }
            }
        }
    }
}

// The keys are translated heading titles, so the same target of 800 words is found under "Methods"
// in English and "Methodik" in German.
TEST(StructurePresetTest, LengthTargetsByLocalizedTitle)
{
    struct Case {
        const char* name;
        StructurePreset preset;
        DocumentLanguage language;
        // An empty map means that the preset sets no targets.
        QMap<QString, LengthLimit> targets;
    };
    const auto words = [](qint64 value) { return LengthLimit{value, LengthUnit::words}; };
    const Case cases[] = {
        {"IMRaD in English", StructurePreset::imrad, DocumentLanguage::english,
            {{u"Introduction"_s, words(500)}, {u"Methods"_s, words(800)}, {u"Results"_s, words(800)},
                {u"Discussion"_s, words(1000)}}},
        {"IMRaD in German", StructurePreset::imrad, DocumentLanguage::german,
            {{u"Einleitung"_s, words(500)}, {u"Methodik"_s, words(800)}, {u"Ergebnisse"_s, words(800)},
                {u"Diskussion"_s, words(1000)}}},
        {"IMRaD in Spanish", StructurePreset::imrad, DocumentLanguage::spanish,
            {{u"Introducción"_s, words(500)}, {u"Métodos"_s, words(800)}, {u"Resultados"_s, words(800)},
                {u"Discusión"_s, words(1000)}}},
        {"case report has none", StructurePreset::caseReport, DocumentLanguage::english, {}},
        {"systematic review has none", StructurePreset::systematicReview, DocumentLanguage::french, {}},
        {"study protocol has none", StructurePreset::studyProtocol, DocumentLanguage::german, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole maps are compared, so a surplus key fails just as a missing one does.
        EXPECT_EQ(lengthTargets(c.preset, c.language), c.targets);
    }
}
