/*
 * Checks how a manuscript is split into abstracts and remaining body, and how single marker and
 * heading lines are read. The tables pair small manuscripts with the exact text and line ranges
 * expected, so a blank line or stray marker that ends up elsewhere fails its row. One test covers
 * the scan, the next the order and trimming of extracted abstracts, and the last feeds written
 * templates back into the scan, so that what is written stays readable.
 */
#include "manuscript/AbstractSections.h"

#include "ManuscriptLines.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::exporttest::abstractMarkerDE;
using lumivarka::exporttest::abstractMarkerEN;
using lumivarka::exporttest::lines;
using namespace lumivarka::DocumentExporter;

namespace {

// One expected abstract: its scanned section and its summary together.
struct Expected {
    // The marker's language if its code is recognised, else the default of the manuscript: the
    // code "DE" in capitals gives French in a French paper.
    DocumentLanguage language;
    // The lines after the heading, untrimmed and with blank ones kept. A stray marker is taken
    // out, so a range of four lines can leave just "A." and "More." here.
    QStringList textLines;
    // The title as written, less the spaces around it: "ABSTRACT:" keeps its capitals and its
    // colon.
    QString heading;
    int level;
    // True when a marker precedes the heading, even one whose code is unknown or empty.
    bool tagged;
    LineRange range;
};

} // namespace

// Runs whole manuscripts through the scan and compares body, sections and summaries, because a
// line moved from one to the other must show on both sides.
TEST(AbstractSectionsTest, Scan)
{
    struct Case {
        const char* name;
        QString manuscript;
        // Applies to an untagged abstract and to a marker whose code is not recognised.
        DocumentLanguage defaultLanguage;
        // What remains outside the abstracts. No line feed is added at the end: the body of
        // "x\ry\n# Abstract\nA." is "x\ry".
        QString body;
        // In manuscript order; empty when no heading qualifies.
        QList<Expected> abstracts;
    };
    using enum DocumentLanguage;
    // Ends in an empty line, so the row without abstracts also checks that the body comes back
    // unchanged to its last line.
    const QString plain = lines({u"# Introduction"_s, u""_s, u"Text."_s, u""_s});
    // Many rows turn on what becomes of a marker that no abstract title follows. It is held back
    // while empty lines pass straight to the body, and is written when another line or the end
    // settles the matter: marker, empty line, "Para." becomes empty line, marker, "Para.". A
    // second marker pushes the first into the body. An untagged title opens an abstract once per
    // manuscript, so "# Summary" after "# Abstract" is an ordinary heading, while tagged abstracts
    // may stand before or after the untagged one.
    const QList<Case> cases{
        {"no abstract", plain, english, plain, {}},
        {"tagged German abstract up to the next heading",
            lines({abstractMarkerDE, u""_s, u"## Zusammenfassung"_s, u"Erster."_s, u""_s, u"Zweiter."_s,
                u"## Introduction"_s, u"Body."_s}),
            english, lines({u""_s, u"## Introduction"_s, u"Body."_s}),
            {{german, {u"Erster."_s, u""_s, u"Zweiter."_s}, u"Zusammenfassung"_s, 2, true, {0, 6}}}},
        {"untagged Summary after tagged abstracts",
            lines({abstractMarkerEN, u"# Abstract"_s, u"A."_s, u"# Intro"_s, u"I."_s, u"## Summary"_s, u"S."_s}),
            french, lines({u"# Intro"_s, u"I."_s}),
            {{english, {u"A."_s}, u"Abstract"_s, 1, true, {0, 3}},
                {french, {u"S."_s}, u"Summary"_s, 2, false, {5, 7}}}},
        {"second untagged abstract title is an ordinary heading",
            lines({u"# Abstract"_s, u"A."_s, u"# Summary"_s, u"S."_s}), english, lines({u"# Summary"_s, u"S."_s}),
            {{english, {u"A."_s}, u"Abstract"_s, 1, false, {0, 2}}}},
        {"a tagged abstract after an untagged one is found",
            lines({u"# Abstract"_s, u"A."_s, abstractMarkerDE, u"# Zusammenfassung"_s, u"Z."_s}), english, u""_s,
            {{english, {u"A."_s}, u"Abstract"_s, 1, false, {0, 2}},
                {german, {u"Z."_s}, u"Zusammenfassung"_s, 1, true, {2, 5}}}},
        {"marker before another heading stays in the body", lines({abstractMarkerEN, u"# Methods"_s, u"M."_s}), english,
            lines({abstractMarkerEN, u"# Methods"_s, u"M."_s}), {}},
        {"upper-case code gives the default language, tagged",
            lines({u"<!-- lumivarka-abstract: DE -->"_s, u"# Abstract"_s, u"A."_s}), french, u""_s,
            {{french, {u"A."_s}, u"Abstract"_s, 1, true, {0, 3}}}},
        {"unknown and empty codes give the default language",
            lines({u"<!-- lumivarka-abstract: it -->"_s, u"# Abstract"_s, u"A."_s, u"<!--lumivarka-abstract:-->"_s,
                u"# Resumen"_s, u"R."_s}),
            spanish, u""_s,
            {{spanish, {u"A."_s}, u"Abstract"_s, 1, true, {0, 3}},
                {spanish, {u"R."_s}, u"Resumen"_s, 1, true, {3, 6}}}},
        {"level-3 heading ends a structured abstract", lines({u"# Abstract"_s, u"A."_s, u"### Background"_s, u"B."_s}),
            english, lines({u"### Background"_s, u"B."_s}), {{english, {u"A."_s}, u"Abstract"_s, 1, false, {0, 2}}}},
        {"abstract title inside a fence is not one", lines({u"```"_s, u"# Abstract"_s, u"```"_s, u"Text"_s}), english,
            lines({u"```"_s, u"# Abstract"_s, u"```"_s, u"Text"_s}), {}},
        {"fence lines stay with the abstract they began in",
            lines({u"# Abstract"_s, u"```python"_s, u"# Summary"_s, u"```"_s, u"A."_s}), english, u""_s,
            {{english, {u"```python"_s, u"# Summary"_s, u"```"_s, u"A."_s}, u"Abstract"_s, 1, false, {0, 5}}}},
        {"four-backtick fence closes only at four",
            lines({u"````"_s, u"```"_s, u"# Abstract"_s, u"  ````"_s, u"# Abstract"_s, u"A."_s}), english,
            lines({u"````"_s, u"```"_s, u"# Abstract"_s, u"  ````"_s}),
            {{english, {u"A."_s}, u"Abstract"_s, 1, false, {4, 6}}}},
        {"a tilde fence hides its lines too", lines({u"~~~"_s, u"# Abstract"_s, u"~~~"_s}), english,
            lines({u"~~~"_s, u"# Abstract"_s, u"~~~"_s}), {}},
        {"an unclosed fence runs to the end", lines({u"```"_s, u"# Abstract"_s}), english,
            lines({u"```"_s, u"# Abstract"_s}), {}},
        {"a paragraph that opens with a code span of three backticks is no fence",
            lines({u"```x``` is code"_s, u""_s, u"# Abstract"_s, u"A."_s}), english,
            lines({u"```x``` is code"_s, u""_s}), {{english, {u"A."_s}, u"Abstract"_s, 1, false, {2, 4}}}},
        {"marker and heading inside an HTML block are neither",
            lines({u"<div>"_s, abstractMarkerDE, u"# Zusammenfassung"_s, u"</div>"_s, u""_s, u"# Abstract"_s, u"A."_s}),
            english, lines({u"<div>"_s, abstractMarkerDE, u"# Zusammenfassung"_s, u"</div>"_s, u""_s}),
            {{english, {u"A."_s}, u"Abstract"_s, 1, false, {5, 7}}}},
        {"a heading indented by four blanks is code", lines({u"Text"_s, u""_s, u"    # Abstract"_s, u"A."_s}), english,
            lines({u"Text"_s, u""_s, u"    # Abstract"_s, u"A."_s}), {}},
        {"a heading inside a list item is not at the top", lines({u"- item"_s, u""_s, u"  # Abstract"_s, u"  A."_s}),
            english, lines({u"- item"_s, u""_s, u"  # Abstract"_s, u"  A."_s}), {}},
        {"a lone carriage return does not end a line", u"x\ry\n# Abstract\nA."_s, english, u"x\ry"_s,
            {{english, {u"A."_s}, u"Abstract"_s, 1, false, {1, 3}}}},
        {"marker before a fence goes to the body first", lines({abstractMarkerEN, u"```"_s, u"# Abstract"_s, u"```"_s}),
            english, lines({abstractMarkerEN, u"```"_s, u"# Abstract"_s, u"```"_s}), {}},
        {"marker on the last line stays in the body", lines({u"Text"_s, abstractMarkerEN}), english,
            lines({u"Text"_s, abstractMarkerEN}), {}},
        {"marker before empty lines only is written after them", lines({u"Text"_s, abstractMarkerEN, u""_s, u""_s}),
            english, lines({u"Text"_s, u""_s, u""_s, abstractMarkerEN}), {}},
        {"marker, empty line and a paragraph", lines({abstractMarkerEN, u""_s, u"Para."_s}), english,
            lines({u""_s, abstractMarkerEN, u"Para."_s}), {}},
        {"two markers in a row: the first goes to the body",
            lines({abstractMarkerDE, abstractMarkerEN, u"# Abstract"_s, u"A."_s}), german, abstractMarkerDE,
            {{english, {u"A."_s}, u"Abstract"_s, 1, true, {1, 4}}}},
        {"stray marker inside an abstract goes to the body",
            lines({u"# Abstract"_s, u"A."_s, abstractMarkerDE, u"More."_s}), english, abstractMarkerDE,
            {{english, {u"A."_s, u"More."_s}, u"Abstract"_s, 1, false, {0, 4}}}},
        {"no-heading lines and an empty heading",
            lines({u"# Abstract"_s, u"A."_s, u"#NoHeading"_s, u"####### seven"_s, u"##"_s, u"After"_s}), english,
            lines({u"##"_s, u"After"_s}),
            {{english, {u"A."_s, u"#NoHeading"_s, u"####### seven"_s}, u"Abstract"_s, 1, false, {0, 4}}}},
        // The parser reads "#\tTitle" as a heading: it ends the abstract, or
        // the abstract would take in the rest of the paper.
        {"a tab after the hashes ends the abstract",
            lines({u"# Abstract"_s, u"A."_s, u"#\tIntroduction"_s, u"Body."_s}), english,
            lines({u"#\tIntroduction"_s, u"Body."_s}), {{english, {u"A."_s}, u"Abstract"_s, 1, false, {0, 2}}}},
        {"carriage return fails the title test", u"# Abstract\r\nA.\r\n"_s, english, u"# Abstract\r\nA.\r\n"_s, {}},
        {"title forms", lines({u"   ## ABSTRACT:  "_s, u"A."_s, abstractMarkerDE, u"# Résumé."_s, u"R."_s}), english,
            u""_s,
            {{english, {u"A."_s}, u"ABSTRACT:"_s, 2, false, {0, 2}},
                {german, {u"R."_s}, u"Résumé."_s, 1, true, {2, 5}}}},
        {"closing hashes and longer titles fail",
            lines({u"# Abstract #"_s, u"# Abstract of the study"_s, u"# Abstracts"_s}), english,
            lines({u"# Abstract #"_s, u"# Abstract of the study"_s, u"# Abstracts"_s}), {}},
        {"trailing line feed gives an empty last line", u"# Abstract\nA.\n"_s, english, u""_s,
            {{english, {u"A."_s, u""_s}, u"Abstract"_s, 1, false, {0, 3}}}},
        {"empty manuscript", u""_s, english, u""_s, {}},
    };
    for (const Case& c : cases) {
        // Three expectations share one row, so the trace names the row for whichever fails.
        SCOPED_TRACE(c.name);
        const AbstractScan scan = scanAbstractSections(c.manuscript, c.defaultLanguage);
        EXPECT_EQ(scan.body, c.body);
        // The scan returns two parallel lists, where one index means the same abstract in both.
        // The expected rows are split the same way.
        QList<ScannedAbstractSection> sections;
        QList<AbstractSectionSummary> summaries;
        for (const Expected& e : c.abstracts) {
            sections.append({e.language, e.textLines});
            summaries.append({e.language, e.heading, e.level, e.tagged, e.range, {}});
        }
        // Comparing whole lists also checks their length, so an abstract too many fails as well as
        // a wrong one.
        EXPECT_EQ(scan.sections, sections);
        EXPECT_EQ(scan.summaries, summaries);
    }
}

// The abstract in the paper's language moves to the front and the others keep their order. If no
// abstract has that language, nothing moves.
TEST(AbstractSectionsTest, ExtractPutsThePaperLanguageFirst)
{
    struct Case {
        const char* name;
        QString manuscript;
        // The paper's language: it decides which abstract leads and is also what an untagged
        // abstract is given.
        DocumentLanguage language;
        QList<AbstractSection> expected;
    };
    using enum DocumentLanguage;
    // English stands first, so a German paper needs a move and an English one does not.
    const QString englishThenGerman = lines(
        {abstractMarkerEN, u"# Abstract"_s, u"English."_s, abstractMarkerDE, u"# Zusammenfassung"_s, u"Deutsch."_s});
    // In the untagged row "D." takes German from the paper and so passes "E.", which stood before
    // it. In the last row the text loses a tab, spaces and a no-break space, and an abstract of
    // blank lines stays in the list as an empty string.
    const QList<Case> cases{
        {"German paper: German first", englishThenGerman, german, {{german, u"Deutsch."_s}, {english, u"English."_s}}},
        {"English paper: order kept", englishThenGerman, english, {{english, u"English."_s}, {german, u"Deutsch."_s}}},
        {"no abstract in the paper's language: order kept", englishThenGerman, spanish,
            {{english, u"English."_s}, {german, u"Deutsch."_s}}},
        {"untagged abstract takes the paper's language",
            lines({abstractMarkerEN, u"# Abstract"_s, u"E."_s, u"# Zusammenfassung"_s, u"D."_s}), german,
            {{german, u"D."_s}, {english, u"E."_s}}},
        {"texts trimmed, empty abstracts kept",
            lines({abstractMarkerEN, u"# Abstract"_s, u""_s, u"  "_s, abstractMarkerDE, u"# Zusammenfassung"_s,
                u"\t Text \u00a0"_s, u""_s}),
            english, {{english, u""_s}, {german, u"Text"_s}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractAbstracts(c.manuscript, c.language).abstracts, c.expected) << c.name;

    // The body closes up where the abstract was cut out: "Intro." is followed directly by "#
    // Body", with no blank line put between them.
    EXPECT_EQ(
        extractAbstracts(lines({u"Intro."_s, abstractMarkerDE, u"# Zusammenfassung"_s, u"D."_s, u"# Body"_s}), german)
            .body,
        lines({u"Intro."_s, u"# Body"_s}));
}

// Ties the writing side, markers and templates, to the reading side, so that a change to one
// without the other fails here.
TEST(AbstractSectionsTest, MarkersTemplatesAndHeadings)
{
    // The exact written form; the first marker row below reads the same string back as "de".
    EXPECT_EQ(abstractMarker(DocumentLanguage::german), u"<!-- lumivarka-abstract: de -->"_s);
    // The title is in the template's own language. Three line feeds end the heading line and leave
    // two empty lines after it.
    EXPECT_EQ(abstractTemplate(DocumentLanguage::english), u"<!-- lumivarka-abstract: en -->\n## Abstract\n\n\n"_s);
    EXPECT_EQ(abstractTemplate(DocumentLanguage::french), u"<!-- lumivarka-abstract: fr -->\n## Résumé\n\n\n"_s);
    // Counts the accepted titles over all languages, so adding or removing one means changing this
    // number too.
    EXPECT_EQ(abstractHeadingTitles().size(), 8);
    // Letter case, outer spaces, and colons and full stops at either end do not count:
    // ".:summary:." is read as "summary".
    for (const QString& title : {u"Abstract"_s, u"  ABSTRACT: "_s, u"Résumé."_s, u".:summary:."_s})
        EXPECT_TRUE(isAbstractHeadingTitle(title)) << title.toStdString();
    // The whole title has to match. A tab in front and an exclamation mark are not stripped,
    // unlike spaces and full stops, and a null string is no title.
    for (const QString& title : {u"Abstracts"_s, u"The abstract"_s, u"abstract!"_s, u"\tAbstract"_s, QString()})
        EXPECT_FALSE(isAbstractHeadingTitle(title)) << title.toStdString();

    // Every template scans back as a tagged abstract in its language, even
    // on a paper of another language and after an untagged abstract.
    for (const DocumentLanguage language : allCases<DocumentLanguage>()) {
        // The untagged abstract in front uses up the one untagged place, so the template is found
        // by its marker and not by its title alone.
        const QString manuscript = u"# Abstract\nU.\n\n"_s + abstractTemplate(language) + u"Text.\n"_s;
        const AbstractScan scan = scanAbstractSections(manuscript, DocumentLanguage::english);
        // Stops the test here on a wrong count, since index 1 is read below.
        ASSERT_EQ(scan.summaries.size(), 2) << rawValue(language).toStdString();
        EXPECT_EQ(scan.summaries[1].language, language);
        EXPECT_TRUE(scan.summaries[1].isTagged);
        // The two empty lines come from the template, and the last one from the line feed after
        // "Text.".
        EXPECT_EQ(scan.sections[1].textLines, (QStringList{u""_s, u""_s, u"Text."_s, u""_s}));
    }

    struct MarkerCase {
        const char* name;
        QString line;
        // No value means the line is not a marker, while an empty string means a marker without a
        // code.
        std::optional<QString> expected;
    };
    // The code is returned as written, known or not: "xx" comes back as "xx". The ideographic
    // space U+3000 is trimmed at the end of the line but a line feed is not. "<!-->" has five
    // characters, too few for the four of "<!--" and the three of "-->" side by side.
    const QList<MarkerCase> markerCases{
        {"written form", u"<!-- lumivarka-abstract: de -->"_s, u"de"_s},
        {"no spaces", u"<!--lumivarka-abstract:fr-->"_s, u"fr"_s},
        {"empty code", u"<!-- lumivarka-abstract: -->"_s, u""_s},
        {"spaces and tabs around", u" \t<!-- lumivarka-abstract:  xx \t-->\u3000"_s, u"xx"_s},
        {"prefix in capitals", u"<!-- Lumivarka-abstract: de -->"_s, std::nullopt},
        {"not closed", u"<!-- lumivarka-abstract: de"_s, std::nullopt},
        {"line feed is not trimmed", u"<!-- lumivarka-abstract: de -->\n"_s, std::nullopt},
        {"overlapping ends", u"<!-->"_s, std::nullopt},
    };
    for (const MarkerCase& c : markerCases)
        EXPECT_EQ(abstractMarkerLanguage(c.line), c.expected) << c.name;

    struct HeadingCase {
        const char* name;
        QString line;
        // An empty string is a heading without text, as for "##"; no value means no heading.
        std::optional<QString> expected;
    };
    // One to six hashes count, and a space or the end of the line has to follow. "#\tTitle" gives
    // no text here although the scan lets such a line end an abstract, so this reader cannot stand
    // in for the scan's own test.
    const QList<HeadingCase> headingCases{
        {"level 2", u"## Methods"_s, u"Methods"_s},
        {"closing hashes stay", u"# Title #"_s, u"Title #"_s},
        {"indented, spaces trimmed", u"  ###   Deep   "_s, u"Deep"_s},
        {"hashes only", u"##"_s, u""_s},
        {"six hashes", u"###### Six"_s, u"Six"_s},
        {"seven hashes", u"####### Seven"_s, std::nullopt},
        {"letter right after", u"#Title"_s, std::nullopt},
        {"tab after the hashes", u"#\tTitle"_s, std::nullopt},
        {"no hash", u"Title"_s, std::nullopt},
    };
    for (const HeadingCase& c : headingCases)
        EXPECT_EQ(headingText(c.line), c.expected) << c.name;
}
