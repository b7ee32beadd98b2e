/*
 * Pins down the small rules behind the export sheet: which format a choice leads to, what figures
 * it needs, the texts and warnings shown, the suggested names and the reading of hex colours. Most
 * tests run a table of inputs and expected results through functions that depend on their
 * arguments alone. The exception is freeFolderName, which looks at a real folder.
 */
#include "exportsheet/ExportFormat.h"
#include "exportsheet/ExportSheetTexts.h"
#include "exportsheet/HexColor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// The source family has two formats, Markdown and Quarto. A current format from the family is
// kept, and coming from outside, such as from PDF, leads to Markdown. The other families shown
// have one format each, whatever was current.
TEST(ExportFormatTest, FamilyChoiceKeepsAChosenSourceFormat)
{
    struct Case {
        ExportFamily family;
        ExportFormat current;
        ExportFormat expected;
    };
    const Case cases[] = {
        {ExportFamily::source, ExportFormat::quarto, ExportFormat::quarto},
        {ExportFamily::source, ExportFormat::markdown, ExportFormat::markdown},
        {ExportFamily::source, ExportFormat::pdf, ExportFormat::markdown},
        {ExportFamily::word, ExportFormat::quarto, ExportFormat::word},
        {ExportFamily::html, ExportFormat::pdf, ExportFormat::html},
        {ExportFamily::pdf, ExportFormat::markdown, ExportFormat::pdf},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportFormats::format(c.family, c.current), c.expected) << static_cast<int>(c.family);
}

// The match is exact: capitals, a leading space and the file ending "docx" are all refused. The
// first loop checks that a value written by rawValue can be read back.
TEST(ExportFormatTest, ReadsOnlyTheFiveRawValues)
{
    for (ExportFormat format : exportFormats::all())
        EXPECT_EQ(exportFormats::fromRawValue(exportFormats::rawValue(format)), format);
    for (const QString& text : {u"docx"_s, u""_s, u"PDF"_s, u" pdf"_s})
        EXPECT_EQ(exportFormats::fromRawValue(text), std::nullopt) << text.toStdString();
}

TEST(ExportFormatTest, FigureTargetAndStyleFollowTheSettings)
{
    PaperSettings settings;
    // The switch is on for the whole test, yet only the HTML target comes out interactive. Word
    // figures have the flag off, and Markdown needs no figures drawn, so it has no target.
    settings.htmlInteractiveFigures = true;
    EXPECT_EQ(exportFormats::figureTarget(ExportFormat::html, settings),
        (exportFormats::FigureTarget{HostFigureOutput::html, true}));
    EXPECT_EQ(exportFormats::figureTarget(ExportFormat::word, settings),
        (exportFormats::FigureTarget{HostFigureOutput::docx, false}));
    EXPECT_EQ(exportFormats::figureTarget(ExportFormat::markdown, settings), std::nullopt);

    // The journal theme forces light figures. The standard theme follows the scheme of the
    // settings, which is automatic until it is set to dark below.
    settings.htmlTheme = HTMLExportTheme::journal;
    EXPECT_EQ(exportFormats::figureStyle(settings).htmlScheme, DesignScheme::light);
    settings.htmlTheme = HTMLExportTheme::standard;
    EXPECT_EQ(exportFormats::figureStyle(settings).htmlScheme, DesignScheme::automatic);
    settings.scheme = DesignScheme::dark;
    EXPECT_EQ(exportFormats::figureStyle(settings).htmlScheme, DesignScheme::dark);
}

// The pair is figures done and figures in total, and the text names the one being drawn: 2 done of
// 5 is figure 3. With 5 of 5 done the number stays at 5 instead of going to 6. A total of 0 or no
// progress leaves the numbers out.
TEST(ExportSheetTextsTest, FigureProgressNeverCountsPastTheTotal)
{
    using Progress = std::optional<std::pair<int, int>>;
    const std::pair<Progress, QString> cases[] = {
        {std::pair{2, 5}, u"Rendering figures 3 of 5…"_s},
        {std::pair{5, 5}, u"Rendering figures 5 of 5…"_s},
        {std::pair{0, 0}, u"Rendering figures…"_s},
        {std::nullopt, u"Rendering figures…"_s},
    };
    for (const auto& [progress, expected] : cases)
        EXPECT_EQ(exportSheetTexts::figureProgressText(progress), expected);
}

TEST(ExportSheetTextsTest, StatusTextJoinsPagesAndLength)
{
    // The first number is the words, as "1 word" below shows. The texts use the singular for one
    // page and one word.
    const LengthCount count{1, 5};
    const auto onePage = std::optional{std::pair{ExportFormat::pdf, std::optional<int>(1)}};
    EXPECT_EQ(
        exportSheetTexts::statusText(ExportFormat::pdf, onePage, true, count, std::nullopt), u"1 page · 1 word"_s);
    const auto threePages = std::optional{std::pair{ExportFormat::pdf, std::optional<int>(3)}};
    // The flag is off, so the length is left out although a count is passed in.
    EXPECT_EQ(exportSheetTexts::statusText(ExportFormat::pdf, threePages, false, count, std::nullopt), u"3 pages"_s);
    // A PDF render still shown after switching to Word gives no page count.
    EXPECT_EQ(exportSheetTexts::statusText(ExportFormat::word, threePages, false, count, std::nullopt), QString());
    // The three pages belong to a PDF and are left out for Word. With a limit, the text gives the
    // count against it in the limit's unit.
    EXPECT_EQ(exportSheetTexts::statusText(
                  ExportFormat::word, threePages, true, LengthCount{950, 0}, LengthLimit{999, LengthUnit::words}),
        u"950 / 999 words"_s);
}

// While an export is under way, the title no longer names the format.
TEST(ExportSheetTextsTest, ExportButtonTitle)
{
    EXPECT_EQ(exportSheetTexts::exportButtonTitle(ExportFormat::word, false), u"Export Word…"_s);
    EXPECT_EQ(exportSheetTexts::exportButtonTitle(ExportFormat::word, true), u"Exporting…"_s);
}

// Colons and spaces may stand among the hyphens of a separator row, but two hyphens are too few to
// make a table.
TEST(ExportSheetTextsTest, FiguresOrTablesNeedAnImageOrASeparatorOfThreeHyphens)
{
    const std::pair<QString, bool> cases[] = {
        {u"Text.\n\n![A cat](media/cat.png)\n"_s, true},
        {u"| a |\n|---|\n| 1 |\n"_s, true},
        {u"| a |\n| :--- : |\n"_s, true},
        {u"| a |\n|--|\n"_s, false},
        {u"Just text.\n"_s, false},
    };
    for (const auto& [manuscript, expected] : cases)
        EXPECT_EQ(exportSheetTexts::hasFiguresOrTables(manuscript), expected) << manuscript.toStdString();
}

TEST(ExportSheetTextsTest, WarningsEndWithTheBrandFontNoticeOnlyWhenThereIsOne)
{
    // The citation alone gives one warning, so the second call can show that the notice is added
    // after it and does not take its place.
    const QString manuscript = u"See [@missing].\n"_s;
    const QList<ExportWarning> plain = exportSheetTexts::warnings(manuscript, {}, PaperSettings{}, std::nullopt);
    ASSERT_EQ(plain.size(), 1);
    EXPECT_TRUE(plain.first().id.startsWith(u"citation-broken-"_s));
    const QList<ExportWarning> withNotice
        = exportSheetTexts::warnings(manuscript, {}, PaperSettings{}, u"Font X doesn't allow embedding."_s);
    ASSERT_EQ(withNotice.size(), 2);
    EXPECT_EQ(withNotice.last().id, u"brand-font"_s);
}

// The comments before the headings name the language of each abstract. The second manuscript has
// no such comments: both of its headings count as English, and the language is listed once.
TEST(ExportSheetTextsTest, AbstractLanguagesInManuscriptOrderOnce)
{
    const QString twoLanguages
        = u"<!-- lumivarka-abstract: en -->\n# Abstract\n\nEnglish.\n\n"
          "<!-- lumivarka-abstract: de -->\n# Zusammenfassung\n\nDeutsch.\n\n# Body\n\nText.\n"_s;
    // Manuscript order even when the paper's language is the second one.
    EXPECT_EQ(exportSheetTexts::abstractLanguages(twoLanguages, DocumentLanguage::german),
        (QList<DocumentLanguage>{DocumentLanguage::english, DocumentLanguage::german}));
    const QString twiceEnglish = u"# Abstract\n\nOne.\n\n# Summary\n\nTwo.\n"_s;
    EXPECT_EQ(exportSheetTexts::abstractLanguages(twiceEnglish, DocumentLanguage::english),
        (QList<DocumentLanguage>{DocumentLanguage::english}));
}

// Slashes, line feeds and tabs become spaces, other control characters vanish, and leading dots
// are dropped, so that the file isn't hidden. If nothing is left after that, the name is
// "Untitled". A colon stays, unlike in the file name of the Word preview.
TEST(ExportSheetTextsTest, DefaultFileNameIsCleaned)
{
    const std::pair<QString, QString> cases[] = {
        {u"Cells/Tissues: a study"_s, u"Cells Tissues: a study"_s},
        {u"Line\none\ttab"_s, u"Line one tab"_s},
        {u"  \n "_s, u"Untitled"_s},
        {u"/"_s, u"Untitled"_s},
        {u".."_s, u"Untitled"_s},
        {u".hidden"_s, u"hidden"_s},
        {u"Bell\u0007 ring"_s, u"Bell ring"_s},
        {u"Ünïcode — fine"_s, u"Ünïcode — fine"_s},
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(exportSheetTexts::defaultFileName(title), expected) << title.toStdString();
}

// The plain name is offered while it is free. After that the numbers start at 2, so the second
// copy is "Night Reefs 2".
TEST(ExportSheetTextsTest, AFolderExportSuggestsANameNothingStandsAt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    EXPECT_EQ(exportSheetTexts::freeFolderName(folder.path(), u"Night Reefs"_s), u"Night Reefs"_s);
    ASSERT_TRUE(dir.mkdir(u"Night Reefs"_s));
    EXPECT_EQ(exportSheetTexts::freeFolderName(folder.path(), u"Night Reefs"_s), u"Night Reefs 2"_s);
    // A file of that name blocks it as a folder would; the count goes on past both.
    QFile file(dir.filePath(u"Night Reefs 2"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(exportSheetTexts::freeFolderName(folder.path(), u"Night Reefs"_s), u"Night Reefs 3"_s);
}

TEST(HexColorTest, ReadsSixDigitsWithOrWithoutOneNumberSign)
{
    // White space around the text is ignored, but there must be exactly six digits and no more
    // than one number sign. Short forms such as "#abc" and eight digits with alpha give no colour.
    // Writing a colour back gives capitals with the sign in front.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"#3A3F45"_s, u"#3A3F45"_s},
        {u"3a3f45"_s, u"#3A3F45"_s},
        {u"  #0F6E74\n"_s, u"#0F6E74"_s},
        {u"##3A3F45"_s, std::nullopt},
        {u"#abc"_s, std::nullopt},
        {u"#3A3F4"_s, std::nullopt},
        {u"#3A3F45FF"_s, std::nullopt},
        {u"#3A3G45"_s, std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<QColor> color = hexColor::colorFromHex(text);
        EXPECT_EQ(color ? hexColor::hexString(*color) : std::nullopt, expected) << text.toStdString();
    }
    // hexString leaves out the alpha, so a colour at 0.3 opacity is written with the same six
    // digits as the opaque one.
    QColor translucent = *hexColor::colorFromHex(u"#0F6E74"_s);
    translucent.setAlphaF(0.3F);
    EXPECT_EQ(hexColor::hexString(translucent), u"#0F6E74"_s);
}

} // namespace
} // namespace lumivarka
