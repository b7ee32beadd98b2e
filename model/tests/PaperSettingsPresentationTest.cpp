/*
 * Checks what stored settings turn into on the page: the accent palette, the ink of printed
 * headings, caption and reference presentation by citation style, and the finished labels. The
 * tests are tables of rows run in a loop, and SCOPED_TRACE puts the row's name into a failure
 * message. Colour rows come from design(), which sets the two accent fields and leaves the rest at
 * their defaults. The label tests build on each other: one fixes what elementPresentation gives,
 * the other compares documentLabels against it.
 */
#include "model/PaperSettings.h"

#include "model/PDFStyleParameters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Either argument may be nullopt, so a row can hold a named accent, a custom colour, both or
// neither.
PaperSettings design(std::optional<DesignAccent> accent, std::optional<QString> custom = std::nullopt)
{
    PaperSettings settings;
    settings.accent = accent;
    settings.customAccentHex = std::move(custom);
    return settings;
}

} // namespace

TEST(DesignColoursTest, AccentPalette)
{
    struct Case {
        const char* name;
        PaperSettings settings;
        bool dark;
        std::optional<AccentColors> expected;
    };
    // A named accent beats the custom text: teal with #123456 gives the teal palette. Custom text
    // reads with or without the leading #, but five digits such as #12345 give no palette at all,
    // not a default one.
    const QList<Case> cases{
        {"named accent wins over a custom colour", design(DesignAccent::teal, u"#123456"_s), false,
            colors(DesignAccent::teal)},
        {"named accent in a dark design", design(DesignAccent::teal, u"#123456"_s), true,
            darkColors(DesignAccent::teal)},
        {"custom colour", design(std::nullopt, u"#123456"_s), false, accentVariants(u"#123456", false)},
        {"custom colour with dark arithmetic, not swapped", design(std::nullopt, u"123456"_s), true,
            accentVariants(u"#123456", true)},
        {"unreadable custom colour", design(std::nullopt, u"#12345"_s), false, std::nullopt},
        {"nothing chosen", design(std::nullopt), true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.settings.accentColors(c.dark), c.expected);
    }
    // Without this check the next line would also pass if the dark call gave nullopt and the light
    // call a palette.
    ASSERT_TRUE(accentVariants(u"#123456", true));
    EXPECT_NE(accentVariants(u"#123456", true), accentVariants(u"#123456", false));
}

TEST(DesignColoursTest, HeadingInk)
{
    struct Case {
        const char* name;
        PaperSettings settings;
        PDFStyle style;
        std::optional<PrintInk> expected;
    };
    PaperSettings darkPlum = design(DesignAccent::plum);
    darkPlum.scheme = DesignScheme::dark;
    const PrintInk plum{107.0 / 255.0, 63.0 / 255.0, 160.0 / 255.0};
    // The text orange is not read as a colour, so the report falls back to the ink in its style
    // parameters and the book to nullopt. #FF8000 becomes 255/255, 128/255 and 0/255.
    const QList<Case> cases{
        {"journal's own ink", design(std::nullopt), PDFStyle::journal, PrintInk{0.059, 0.431, 0.455}},
        {"journal with plum", design(DesignAccent::plum), PDFStyle::journal, plum},
        {"a dark scheme still prints the light colour", darkPlum, PDFStyle::journal, plum},
        {"custom colour in a report", design(std::nullopt, u"#FF8000"_s), PDFStyle::report,
            PrintInk{1.0, 128.0 / 255.0, 0.0}},
        {"manuscript headings are never coloured", design(DesignAccent::amber), PDFStyle::manuscript, std::nullopt},
        {"book with an unreadable custom colour", design(std::nullopt, u"orange"_s), PDFStyle::book, std::nullopt},
        {"report with an unreadable custom colour", design(std::nullopt, u"orange"_s), PDFStyle::report,
            PDFStyleParameters::forStyle(PDFStyle::report).headingInk},
        {"margin with nothing chosen", design(std::nullopt), PDFStyle::margin, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.settings.headingInk(c.style), c.expected);
    }
}

TEST(PaperLabelsTest, PresentationOfEachCitationStyle)
{
    struct Row {
        CitationStyle style;
        bool abbreviatesInText;
        CaptionStyle figure;
        CaptionStyle table;
        const char16_t* prefix;
    };
    // These two differ in the first flag alone; the rows use one for figures and the other for
    // tables.
    const CaptionStyle dotBelow{u"."_s, false, false, false};
    const CaptionStyle dotAbove{u"."_s, true, false, false};
    const Row rows[] = {
        {CitationStyle::ama, false, dotBelow, dotAbove, u""},
        {CitationStyle::apa, false, {QString(), true, true, true}, {QString(), true, true, true}, u"S"},
        {CitationStyle::chicago, false, dotBelow, dotAbove, u"S"},
        {CitationStyle::harvard, false, {u":"_s, false, false, false}, {u":"_s, true, false, false}, u"S"},
        {CitationStyle::mla, true, dotBelow, {QString(), true, true, false}, u"S"},
        {CitationStyle::vancouver, false, dotBelow, dotAbove, u"S"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(rawValue(row.style).toStdString());
        const ElementPresentation presentation = elementPresentation(row.style);
        EXPECT_EQ(presentation.abbreviatesInText, row.abbreviatesInText);
        EXPECT_EQ(presentation.figureCaption, row.figure);
        EXPECT_EQ(presentation.tableCaption, row.table);
        EXPECT_EQ(presentation.supplementPrefix, QString::fromUtf16(row.prefix));
    }
}

TEST(PaperLabelsTest, LabelsFromTheSettings)
{
    struct Case {
        const char* name;
        CitationStyle style;
        CrossReferenceStyle crossReferences;
        bool abbreviated;
    };
    // The automatic setting follows the citation style, while shortForm and full override it: apa
    // is abbreviated under shortForm and mla is not under full.
    const QList<Case> cases{
        {"automatic follows apa", CitationStyle::apa, CrossReferenceStyle::automatic, false},
        {"automatic follows mla", CitationStyle::mla, CrossReferenceStyle::automatic, true},
        {"short abbreviates", CitationStyle::apa, CrossReferenceStyle::shortForm, true},
        {"full wins over mla", CitationStyle::mla, CrossReferenceStyle::full, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperSettings settings;
        // The default language is English, so Spanish shows that the setting is really passed on.
        settings.language = DocumentLanguage::spanish;
        settings.citationStyle = c.style;
        settings.crossReferenceStyle = c.crossReferences;
        const DocumentLabels labels = documentLabels(settings);
        EXPECT_EQ(labels.language, DocumentLanguage::spanish);
        EXPECT_EQ(labels.abbreviated, c.abbreviated);
        // The presentation stays that of the citation style even where the cross-reference setting
        // overrides it: under full, mla gives abbreviated false while its presentation still has
        // abbreviatesInText true.
        EXPECT_EQ(labels.presentation, elementPresentation(c.style));
    }
}
