/*
 * Checks how citations turn into text, from a single run in brackets up to a whole prepared
 * manuscript. The first tests call the rendering, sorting, suffix and counting functions directly
 * on small libraries. The last one sends a manuscript with two abstracts through prepare() and
 * reads the numbering off the result. Throughout, the citation style decides between author-date
 * and numeric behaviour.
 */
#include "export/pipeline/CitationExport.h"
#include "export/pipeline/DocumentExporter.h"

#include "PipelineFixtures.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::reference;

namespace {

// The number is passed in by hand, so a run can be rendered without first building a reference
// list.
CitationFormatter::RunItem item(const Reference& entry, qsizetype number, const QString& suffix = QString())
{
    return CitationFormatter::RunItem{entry, entry.key, number, suffix};
}

PaperSettings settingsWith(CitationStyle style, const QList<Reference>& references)
{
    PaperSettings settings;
    settings.citationStyle = style;
    settings.references = references;
    return settings;
}

QStringList entryKeys(const QList<DocumentExporter::BibliographyEntry>& entries)
{
    QStringList keys;
    for (const auto& entry : entries)
        keys.append(entry.key);
    return keys;
}

} // namespace

TEST(CitationExportTest, RendersRuns)
{
    const Reference anonymous = reference(u"anon"_s, QString(), 2019, u"T"_s);
    const Reference undated = reference(u"nd"_s, u"Lee, Bo"_s, 0, u"T"_s);
    // Three names joined by "and", which the author-date form shortens to "A et al.".
    const Reference three = reference(u"three"_s, u"A, X and B, Y and C, Z"_s, 2020, u"T"_s);
    struct Case {
        const char* name;
        CitationStyle style;
        QList<CitationFormatter::RunItem> items;
        QString expected;
    };
    // MLA gives the same author and year form as the other author-date styles here. Numeric runs
    // write out each number, so 1, 2, 3 does not become 1-3.
    const QList<Case> cases{
        {"no author is Anonymous", CitationStyle::apa, {item(anonymous, 1)}, u"(Anonymous, 2019)"_s},
        {"year 0 prints no year", CitationStyle::chicago, {item(undated, 1)}, u"(Lee)"_s},
        {"suffix follows the year", CitationStyle::harvard, {item(three, 1, u"b"_s)}, u"(A et al., 2020b)"_s},
        {"author-date items joined by semicolons", CitationStyle::mla, {item(anonymous, 1), item(undated, 2)},
            u"(Anonymous, 2019; Lee)"_s},
        {"numeric lists numbers without ranges", CitationStyle::vancouver,
            {item(anonymous, 1), item(undated, 2), item(three, 3)}, u"[1, 2, 3]"_s},
        {"ama is numeric", CitationStyle::ama, {item(three, 4)}, u"[4]"_s},
    };
    for (const Case& c : cases) {
        // The library in the settings is empty: each item brings its own reference, and nothing
        // has to be looked up.
        EXPECT_EQ(DocumentExporter::renderCitationRun(c.items, settingsWith(c.style, {})), c.expected) << c.name;
    }
}

TEST(CitationExportTest, OrdersAndNumbersTheReferenceList)
{
    // The lower-case "alpha" of 2005 would sort after both "Alpha" entries if case counted. The
    // key "alpha1" occurs twice, and the first entry is the one used: the second would sort under
    // "Duplicate".
    const QList<Reference> library{
        reference(u"zeta"_s, u"zeta, Q"_s, 2001, u"Z"_s),
        reference(u"alpha2"_s, u"Alpha, A"_s, 2010, u"B title"_s),
        reference(u"alpha1"_s, u"Alpha, A"_s, 2010, u"A title"_s),
        reference(u"alpha0"_s, u"alpha, A"_s, 2005, u"C"_s),
        reference(u"alpha1"_s, u"Duplicate, D"_s, 1999, u"Shadowed"_s),
    };
    const QStringList cited{u"zeta"_s, u"missing"_s, u"alpha2"_s, u"alpha1"_s, u"alpha0"_s};

    // Author-date: family name case-insensitively, then year, then suffix; a
    // missing key sorts by itself with year 0.
    const auto apa = DocumentExporter::bibliographyEntries(cited, settingsWith(CitationStyle::apa, library));
    // Sorted: alpha 2005, Alpha 2010a, Alpha 2010b, missing, zeta. The number is the place in this
    // sorted list, so the missing key, cited second, gets 4.
    EXPECT_EQ(entryKeys(apa), (QStringList{u"alpha0"_s, u"alpha1"_s, u"alpha2"_s, u"missing"_s, u"zeta"_s}));
    EXPECT_EQ(apa[3].text, u"missing \u2014 *reference not in library*"_s);
    EXPECT_EQ(apa[3].number, 4);

    // Numeric: citation order, the missing key keeps its number.
    const auto vancouver
        = DocumentExporter::bibliographyEntries(cited, settingsWith(CitationStyle::vancouver, library));
    EXPECT_EQ(entryKeys(vancouver), cited);
    EXPECT_EQ(vancouver[1].number, 2);
    EXPECT_EQ(vancouver[1].text, u"missing \u2014 *reference not in library*"_s);

    // Only entries with the same author and year get a suffix. The title decides the letter: "A
    // title" gets "a" although "B title" is cited before it.
    const auto suffixes = DocumentExporter::yearSuffixes(cited, library);
    EXPECT_EQ(suffixes, (QMap<QString, QString>{{u"alpha1"_s, u"a"_s}, {u"alpha2"_s, u"b"_s}}));
    // A set has no citation order, so equal results show that the order of citing does not affect
    // the suffixes.
    EXPECT_EQ(DocumentExporter::yearSuffixes(QSet<QString>(cited.cbegin(), cited.cend()), library), suffixes);
}

TEST(CitationExportTest, SectionAndCounts)
{
    PaperSettings settings = settingsWith(CitationStyle::apa, {reference(u"a"_s, u"Ax, A"_s, 2000, u"T"_s)});
    settings.language = DocumentLanguage::german;
    // Without citations there is no section at all, not a heading with nothing under it.
    EXPECT_TRUE(DocumentExporter::bibliographySection({}, settings).isEmpty());
    EXPECT_TRUE(DocumentExporter::bibliographySection({u"a"_s}, settings).startsWith(u"## Literatur\n\n"_s));
    // Repeated keys add up across brackets, and "[@ a]" with a space after the sign is not counted
    // as a citation.
    EXPECT_EQ(DocumentExporter::citationCounts(u"[@a] and [@b], [@a]; [@ a]"_s),
        (QMap<QString, int>{{u"a"_s, 2}, {u"b"_s, 1}}));
}

TEST(CitationExportTest, AbstractsComeFirstAndExcludedOnesTakeNoNumber)
{
    PaperSettings settings = settingsWith(CitationStyle::vancouver,
        {reference(u"body"_s, u"B, B"_s, 2000, u"T"_s), reference(u"en"_s, u"E, E"_s, 2000, u"T"_s),
            reference(u"de"_s, u"D, D"_s, 2000, u"T"_s)});
    // Switched off so that a reference list in the output can only come from the rule for numeric
    // styles.
    settings.appendBibliography = false;
    settings.numberSections = false;
    settings.pdfExcludedAbstractLanguages = {DocumentLanguage::german};
    const QString manuscript = u"Body [@body].\n\n<!-- lumivarka-abstract: de -->\n## Zusammenfassung\n\nDE [@de].\n\n"
                               u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nEN [@en].\n"_s;

    DocumentExporter::PrepareOptions pdf; // the PDF exclusions apply
    const QString forPdf = DocumentExporter::prepare(manuscript, settings, pdf);
    // With the German abstract left out, its citation takes no number: the English abstract gets 1
    // and the body 2, although the body comes first in the manuscript.
    EXPECT_TRUE(forPdf.contains(u"**Abstract.** EN [1]."_s)) << forPdf.toStdString();
    EXPECT_TRUE(forPdf.contains(u"Body [2]."_s));
    EXPECT_FALSE(forPdf.contains(u"DE"_s));
    // A numeric paper lists its references even with the bibliography off.
    EXPECT_TRUE(forPdf.contains(u"## References"_s));

    DocumentExporter::PrepareOptions markdown;
    // A set that is present but empty excludes nothing; left unset, as for the PDF above, the
    // exclusions in the settings apply.
    markdown.excludedAbstractLanguages = std::set<DocumentLanguage>{};
    const QString forMarkdown = DocumentExporter::prepare(manuscript, settings, markdown);
    // With both abstracts in, German has 2 and the body 3, which leaves 1 for English although the
    // German one is written first.
    EXPECT_TRUE(forMarkdown.contains(u"DE [2]."_s)) << forMarkdown.toStdString();
    EXPECT_TRUE(forMarkdown.contains(u"Body [3]."_s));

    // Same manuscript and switch, but an author-date style: its citations can be read without a
    // list, so the switch is obeyed.
    settings.citationStyle = CitationStyle::apa;
    EXPECT_FALSE(DocumentExporter::prepare(manuscript, settings, pdf).contains(u"## References"_s));
}
