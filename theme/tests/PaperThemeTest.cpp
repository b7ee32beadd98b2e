/*
 * Checks the theme's builders against literal expected values, then the round trip through a block
 * format, the typeface's JSON form and the presence of the substitute fonts. Tests that change a
 * theme work on a copy, because the standard theme is shared by the whole process. Several font
 * checks depend on the families installed on the machine.
 */
#include "theme/PaperTheme.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QJsonValue>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Returning by value makes the copy; standard() itself hands out a const reference.
PaperTheme standardCopy()
{
    return PaperTheme::standard();
}

} // namespace

// Starts from a theme that differs from the standard in typeface, labels and, for most cases, line
// height, then sets those three fields back. Equality afterwards shows that the spacing touched no
// other field.
TEST(PaperThemeTest, LineSpacingSetsTheLineHeightAndNothingElse)
{
    struct Case {
        const char* name;
        std::optional<LineSpacing> spacing;
        double multiple;
    };
    const QList<Case> cases{
        {"none", std::nullopt, 1.3},
        {"single", LineSpacing::single, 1.0},
        {"one point two", LineSpacing::onePointTwo, 1.2},
        {"one and a half", LineSpacing::oneAndHalf, 1.5},
        {"double", LineSpacing::doubled, 2.0},
    };
    DocumentLabels german = DocumentLabels::standard();
    german.language = DocumentLanguage::german;
    for (const Case& c : cases) {
        PaperTheme theme(EditorTypeface::serif, c.spacing, german);
        EXPECT_DOUBLE_EQ(theme.bodyLineHeightMultiple, c.multiple) << c.name;
        // If the constructor ever derives another field from its arguments, the comparison below
        // fails until that field is reset here as well.
        theme.typeface = EditorTypeface::sans;
        theme.labels = DocumentLabels::standard();
        theme.bodyLineHeightMultiple = 1.3;
        EXPECT_EQ(theme, PaperTheme::standard()) << c.name;
    }
    // These literals pin the defaults themselves, which the comparison above cannot do: both sides
    // of it would change together.
    EXPECT_EQ(PaperTheme::standard().headingPointSizes, (QList<double>{30, 24, 20, 18, 17, 17}));
    EXPECT_EQ(PaperTheme::standard().figureMaxWidth, 680);
    EXPECT_EQ(PaperTheme::standard().tableMaxHeight, 600);
    EXPECT_EQ(PaperTheme::standard().bodyParagraphSpacing, 14);
}

TEST(PaperThemeTest, HeadingSizesAreClampedToTheList)
{
    const PaperTheme& theme = PaperTheme::standard();
    struct Case {
        int level;
        double size;
    };
    // Level -3 gives index -4, clamped to 0 and so 30; level 9 gives index 8, clamped to 5 and so
    // 17. Level 6 is the last one inside the list.
    for (const Case& c : QList<Case>{{-3, 30}, {0, 30}, {1, 30}, {2, 24}, {6, 17}, {9, 17}})
        EXPECT_EQ(theme.headingPointSize(c.level), c.size) << c.level;
}

// The steps build on one theme, so each check depends on the fields set before it and the order
// matters.
TEST(PaperThemeTest, FontsFollowExplicitNamesThenTheTypeface)
{
    PaperTheme theme = standardCopy();
    const QFont sans = theme.font(false, false, 17);
    EXPECT_EQ(sans.families(), SystemFonts::sansFamilies());
    EXPECT_EQ(sans.pointSizeF(), 17);
    EXPECT_FALSE(sans.bold());
    EXPECT_TRUE(theme.font(true, false, 17).bold());

    theme.typeface = EditorTypeface::serif;
    EXPECT_EQ(theme.font(false, false, 17).families(), SystemFonts::serifFamilies());
    // A heading without its own font name still follows the typeface.
    EXPECT_TRUE(theme.font(true, true, 30).bold());

    // A named font is never given the serif design.
    theme.explicitFontName = u"Liberation Mono"_s;
    // Asks for a heading while only the general name is set, which covers the step from the
    // heading name to the general one. Liberation Mono must be installed, or font() returns the
    // sans system font and the family differs.
    QFont named = theme.font(true, true, 30);
    EXPECT_EQ(named.family(), u"Liberation Mono"_s);
    EXPECT_TRUE(named.bold());
    EXPECT_EQ(named.pointSizeF(), 30);

    theme.explicitHeadingFontName = u"DejaVu Serif"_s;
    EXPECT_EQ(theme.font(true, true, 30).family(), u"DejaVu Serif"_s);
    EXPECT_EQ(theme.font(false, false, 17).family(), u"Liberation Mono"_s) << "heading name only for headings";

    theme.explicitFontName = u"No Such Font Family 42"_s;
    theme.explicitHeadingFontName.reset();
    const QFont fallback = theme.font(true, false, 12);
    // The typeface is still serif at this point, so this also shows that an unknown name leads to
    // the sans families and not to the serif design.
    EXPECT_EQ(fallback.families(), SystemFonts::sansFamilies()) << "unknown names fall back to the system font";
    EXPECT_TRUE(fallback.bold());
}

TEST(PaperThemeTest, ParagraphStyles)
{
    PaperTheme theme = standardCopy();
    // A scale other than 1 shows that both spaces are multiplied: level 1 has 24 and 8, which
    // become 36 and 12.
    theme.headingSpacingScale = 1.5;
    struct Case {
        int level;
        double before;
        double after;
    };
    // Levels 3, 7 and 0 share the last row of values, 16 and 4 before scaling, so a level below 1
    // is not treated as level 1.
    for (const Case& c : QList<Case>{{1, 36, 12}, {2, 30, 9}, {3, 24, 6}, {7, 24, 6}, {0, 24, 6}}) {
        const ParagraphStyle style = theme.paragraphStyle(c.level, false);
        EXPECT_EQ(style.paragraphSpacingBefore, c.before) << c.level;
        EXPECT_EQ(style.paragraphSpacing, c.after) << c.level;
        EXPECT_DOUBLE_EQ(style.lineHeightMultiple, 1.1) << c.level;
    }
    // Passing level 2 shows that the body branch ignores the level; the space after stays 14
    // despite the scale of 1.5.
    const ParagraphStyle body = theme.paragraphStyle(2, true);
    EXPECT_DOUBLE_EQ(body.lineHeightMultiple, 1.3);
    EXPECT_EQ(body.paragraphSpacing, 14);
    EXPECT_EQ(body.paragraphSpacingBefore, 0);

    const ParagraphStyle list = theme.listParagraphStyle();
    // 17 x 1.4 is compared with a tolerance because the product may not round to the literal 23.8.
    // The tab checks below can be exact, since they use the same computed value.
    EXPECT_DOUBLE_EQ(list.headIndent, 23.8);
    EXPECT_EQ(list.firstLineHeadIndent, 0);
    EXPECT_EQ(list.tabStops, QList<double>{list.headIndent});
    EXPECT_EQ(list.defaultTabInterval, list.headIndent);
    EXPECT_EQ(list.paragraphSpacing, 4);

    const ParagraphStyle centred = PaperTheme::centeredTitleParagraphStyle();
    EXPECT_EQ(centred.alignment, ParagraphStyle::Alignment::center);
    EXPECT_EQ(centred.paragraphSpacingBefore, 12);
    EXPECT_EQ(centred.paragraphSpacing, 18);
}

// A rule needs print mode, quote parameters and a rule colour together. The steps switch print
// mode and the parameters in turn, so each assertion relies on the state left by the one before.
TEST(PaperThemeTest, QuotesAreIndentedAndRuledOnlyInPrint)
{
    PaperTheme theme = standardCopy();
    ParagraphStyle quote = theme.quoteParagraphStyle();
    EXPECT_EQ(quote.headIndent, 28);
    EXPECT_EQ(quote.firstLineHeadIndent, 28);
    EXPECT_EQ(quote.tailIndent, -28);
    EXPECT_FALSE(quote.textBlock);
    theme.rendersInteractiveChrome = false;
    EXPECT_FALSE(theme.quoteParagraphStyle().textBlock) << "no parameters, no rule, also in print";

    theme.quoteParameters = QuoteParameters{12, 0, PrintInk{0.2, 0.4, 0.6}};
    quote = theme.quoteParagraphStyle();
    EXPECT_EQ(quote.headIndent, 12);
    EXPECT_EQ(quote.tailIndent, 0) << "a right indent of 0 gives no tail indent";
    // ASSERT stops the test here if there is no border, because the next lines dereference it.
    ASSERT_TRUE(quote.textBlock);
    EXPECT_EQ(quote.textBlock->leadingWidth, 3);
    // The float literals match the theme's narrowing of the ink's doubles to float, so both
    // colours are built from the same values.
    EXPECT_EQ(quote.textBlock->color, QColor::fromRgbF(0.2f, 0.4f, 0.6f));
    theme.rendersInteractiveChrome = true;
    EXPECT_FALSE(theme.quoteParagraphStyle().textBlock);

    EXPECT_EQ(theme.quoteAttributes().foregroundColor, PlatformColors::secondaryLabelColor());
    theme.explicitForegroundColor = QColor(Qt::blue);
    // Grey is expected although the foreground is blue: the explicit colour selects the fixed
    // quote grey and does not tint it. List items, checked next, do take the blue.
    EXPECT_EQ(theme.quoteAttributes().foregroundColor, QColor::fromRgbF(0.25f, 0.25f, 0.25f));
    EXPECT_EQ(theme.listItemAttributes().foregroundColor, QColor(Qt::blue));
    EXPECT_EQ(theme.listItemAttributes().font, theme.bodyFont());
}

TEST(PaperThemeTest, ParagraphStylesSurviveABlockFormat)
{
    PaperTheme theme = standardCopy();
    // A right indent of 5 and a rule colour in print mode give the quote style a tail indent and a
    // border, which the other styles here lack.
    theme.quoteParameters = QuoteParameters{10, 5, PrintInk{1, 0, 0}};
    theme.rendersInteractiveChrome = false;
    const QList<ParagraphStyle> styles{theme.paragraphStyle(1, false), theme.paragraphStyle(0, true),
        theme.listParagraphStyle(), theme.quoteParagraphStyle(), PaperTheme::centeredTitleParagraphStyle(),
        ParagraphStyle{}};
    // Equality is exact, so multiples must survive the trip through percent, and indents the
    // subtraction and addition of the margin. The default style checks that missing properties
    // read back as defaults, natural alignment included.
    for (const ParagraphStyle& style : styles)
        EXPECT_EQ(ParagraphStyle::fromBlockFormat(style.toBlockFormat()), style);

    // Applying a plain style clears what an earlier style set.
    QTextBlockFormat format = theme.quoteParagraphStyle().toBlockFormat();
    // The format starts with indents, spacing, line height and a border, so a property that
    // applyTo() failed to clear would show up in the style read back.
    ParagraphStyle{}.applyTo(format);
    EXPECT_EQ(ParagraphStyle::fromBlockFormat(format), ParagraphStyle{});
}

// Reading is case-sensitive and takes only strings: "Serif" and the number 1 both give no value.
TEST(PaperThemeTest, TypefaceReadsOnlyItsExactRawValues)
{
    EXPECT_EQ(enumFromJson<EditorTypeface>(QJsonValue(u"serif"_s)), EditorTypeface::serif);
    EXPECT_FALSE(enumFromJson<EditorTypeface>(QJsonValue(u"Serif"_s)));
    EXPECT_FALSE(enumFromJson<EditorTypeface>(QJsonValue(1)));
    EXPECT_EQ(enumToJson(EditorTypeface::sans), QJsonValue(u"sans"_s));
}

TEST(PaperThemeTest, SubstituteFontsAreInstalled)
{
    // The look depends on these faces; without them Qt silently picks another.
    for (const QStringList* families :
        {&SystemFonts::sansFamilies(), &SystemFonts::serifFamilies(), &SystemFonts::monospacedFamilies()}) {
        bool any = false;
        // One installed family per list is enough; once one is found, the short circuit skips
        // further lookups.
        for (const QString& family : *families)
            any = any || SystemFonts::hasFamily(family);
        EXPECT_TRUE(any) << families->join(u", "_s).toStdString();
    }
    // QFontInfo describes the font Qt actually matched, whereas the QFont would only repeat the
    // fixed pitch that was requested.
    EXPECT_TRUE(QFontInfo(SystemFonts::monospacedSystemFont(12)).fixedPitch());
}
