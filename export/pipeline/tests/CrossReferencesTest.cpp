/*
 * Feeds references such as [#fig2] to resolveCrossReferences and compares the whole text that
 * comes back. The first test puts a fixed body of numbered elements in front of each reference and
 * varies language, cross-reference style and citation style. The second uses the fixture settings
 * to see how supplements are written with and without links.
 */
#include "export/pipeline/CrossReferences.h"

#include "PipelineFixtures.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// The ids are out of step with the positions on purpose: fig7 comes first and is Figure 1, fig2
// comes second and is Figure 2. Numbers taken from the digits in an id would fail the cases.
// Tables and equations have counts of their own, so tbl1 and eq1 are both 1.
const QString body = u"<!-- lumivarka-id: fig7 -->\n![A](a.png)\n\n<!-- lumivarka-id: fig2 -->\n![B](b.png)\n\n"
                     u"<!-- lumivarka-id: tbl1 -->\n| x |\n|---|\n| 1 |\n\n"
                     u"<!-- lumivarka-id: eq1 -->\n```math\nx\n```\n\n"_s;

} // namespace

TEST(CrossReferencesTest, WritesLabelsAndNumbers)
{
    // A no-break space joins label and number so that a line cannot end between them. An ordinary
    // space in the output would fail the comparison.
    const QChar nbsp(0x00A0);
    struct Case {
        const char* name;
        DocumentLanguage language;
        CrossReferenceStyle crossStyle;
        CitationStyle citationStyle;
        QString reference;
        QString expected;
    };
    // The automatic style follows the citation style, giving "Figure" for apa and "Fig." for mla,
    // while full and short ignore it. A reference with no target keeps its label and shows "?" for
    // the number. An id that belongs to no kind, such as "figure", gets the language's general
    // word for a reference.
    const QList<Case> cases{
        {"full", DocumentLanguage::english, CrossReferenceStyle::full, CitationStyle::mla, u"[#fig2]"_s,
            u"Figure"_s + nbsp + u"2"_s},
        {"short", DocumentLanguage::english, CrossReferenceStyle::shortForm, CitationStyle::apa, u"[#fig2]"_s,
            u"Fig."_s + nbsp + u"2"_s},
        {"auto apa is full", DocumentLanguage::english, CrossReferenceStyle::automatic, CitationStyle::apa,
            u"[#fig7]"_s, u"Figure"_s + nbsp + u"1"_s},
        {"auto mla abbreviates", DocumentLanguage::english, CrossReferenceStyle::automatic, CitationStyle::mla,
            u"[#fig7]"_s, u"Fig."_s + nbsp + u"1"_s},
        {"German short table", DocumentLanguage::german, CrossReferenceStyle::shortForm, CitationStyle::apa,
            u"[#tbl1]"_s, u"Tab."_s + nbsp + u"1"_s},
        {"German short equation", DocumentLanguage::german, CrossReferenceStyle::shortForm, CitationStyle::apa,
            u"[#eq1]"_s, u"Gl."_s + nbsp + u"1"_s},
        {"figure no element carries", DocumentLanguage::english, CrossReferenceStyle::full, CitationStyle::apa,
            u"[#fig9]"_s, u"Figure"_s + nbsp + u"?"_s},
        {"id of no kind", DocumentLanguage::french, CrossReferenceStyle::full, CitationStyle::apa, u"[#figure]"_s,
            u"R\u00E9f\u00E9rence"_s + nbsp + u"?"_s},
        {"unknown supplement", DocumentLanguage::english, CrossReferenceStyle::full, CitationStyle::apa,
            u"[#supp-none]"_s, u"Supplement"_s + nbsp + u"?"_s},
        {"inside a code span too", DocumentLanguage::english, CrossReferenceStyle::full, CitationStyle::apa,
            u"`[#fig2]`"_s, u"`Figure"_s + nbsp + u"2`"_s},
    };
    for (const Case& c : cases) {
        PaperSettings settings;
        settings.language = c.language;
        settings.crossReferenceStyle = c.crossStyle;
        settings.citationStyle = c.citationStyle;
        // The body stands on both sides, so the case also fails if resolving a reference changes
        // the markers or blocks before it. The last argument turns supplement links off.
        EXPECT_EQ(DocumentExporter::resolveCrossReferences(body + c.reference, settings, false), body + c.expected)
            << c.name;
    }
}

TEST(CrossReferencesTest, SupplementsLinkOnlyWhenFilesTravel)
{
    // The supplement and its file name come from the fixture settings, so a change to the fixture
    // changes the texts expected below.
    const PaperSettings settings = lumivarka::testing::fixtureSettings();
    const QString nbsp(QChar(0x00A0));
    EXPECT_EQ(DocumentExporter::resolveCrossReferences(u"see [#supp-data]"_s, settings, false),
        u"see Supplement"_s + nbsp + u"S1"_s);
    // With linking on, the label and number become the link text, and the target is a path
    // relative to the exported manuscript.
    EXPECT_EQ(DocumentExporter::resolveCrossReferences(u"see [#supp-data]"_s, settings, true),
        u"see [Supplement"_s + nbsp + u"S1](supplements/S1_Raw_data.csv)"_s);
    // Blanks inside the brackets make this ordinary text, which must pass through untouched even
    // with linking on.
    EXPECT_EQ(DocumentExporter::resolveCrossReferences(u"no [ # ] here"_s, settings, true), u"no [ # ] here"_s);
}
