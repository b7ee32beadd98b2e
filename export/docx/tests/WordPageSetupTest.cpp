/*
 * Compares the page furniture of a Word export with exact XML: the footer paragraph, the running
 * head and the section properties, then the authors and language of the document properties. The
 * first test fills a setup by hand for the footer cases, then builds setups from one settings
 * object that it keeps changing, so later expectations also rest on earlier assignments. Strings
 * are compared whole, so a changed order of elements or attributes fails too.
 */
#include "export/docx/WordPageSetup.h"

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace lumivarka::docx;
using namespace Qt::StringLiterals;

namespace {

// Noon leaves hours on both sides, so a small shift between time zones does not move the result to
// a neighbouring day.
Date day(int y, int m, int d)
{
    return Date::fromDateTime(QDateTime(QDate(y, m, d), QTime(12, 0)));
}

} // namespace

TEST(WordPageSetup, HeaderFooterAndSectionFollowTheSwitches)
{
    const QString chrome = QStringLiteral("<w:rPr><w:color w:val=\"737373\"/><w:sz w:val=\"18\"/></w:rPr>");
    // The one arg() call puts the run properties into all five runs, since QString replaces each
    // occurrence of the lowest place marker. The literal 1 after the separator is the field's
    // stored result, shown until the field is recalculated.
    const QString pageField = QStringLiteral(
        "<w:r>%1<w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>%1<w:instrText xml:space=\"preserve\"> PAGE "
        "</w:instrText></w:r><w:r>%1<w:fldChar w:fldCharType=\"separate\"/></w:r><w:r>%1<w:t "
        "xml:space=\"preserve\">1</w:t></w:r><w:r>%1<w:fldChar w:fldCharType=\"end\"/></w:r>")
                                  .arg(chrome);
    const QString stampRun = QStringLiteral("<w:r>%1<w:t xml:space=\"preserve\">S &amp; T</w:t></w:r>").arg(chrome);
    const QString tab = QStringLiteral("<w:r>%1<w:tab/></w:r>").arg(chrome);

    const struct {
        const char* name;
        PaperSize size;
        bool pages;
        std::optional<QString> stamp;
        std::optional<QString> footerParagraph;
    } cases[] = {
        {"nothing", PaperSize::a4, false, std::nullopt, std::nullopt},
        {"page number alone is centred", PaperSize::a4, true, std::nullopt,
            u"<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>"_s + pageField + u"</w:p>"_s},
        {"stamp alone keeps the tab stop but no tab", PaperSize::a4, false, QStringLiteral("S & T"),
            u"<w:p><w:pPr><w:tabs><w:tab w:val=\"center\" w:pos=\"4512\"/></w:tabs></w:pPr>"_s + stampRun
                + u"</w:p>"_s},
        {"both on US Letter", PaperSize::usLetter, true, QStringLiteral("S & T"),
            u"<w:p><w:pPr><w:tabs><w:tab w:val=\"center\" w:pos=\"4680\"/></w:tabs></w:pPr>"_s + stampRun + tab
                + pageField + u"</w:p>"_s},
    };
    for (const auto& c : cases) {
        WordPageSetup setup;
        setup.paperSize = c.size;
        // The centre tab stop comes from this width: 451.2 points are 9024 twips, half of which is
        // 4512, and 468 points give 9360 and 4680.
        setup.textWidth = c.size == PaperSize::a4 ? 451.2 : 468.0;
        setup.showsPageNumbers = c.pages;
        setup.stamp = c.stamp;
        const auto footer = setup.footerXML();
        // Fatal, because the comparison below dereferences the expected paragraph as soon as the
        // setup returns a footer.
        ASSERT_EQ(footer.has_value(), c.footerParagraph.has_value()) << c.name;
        if (footer) {
            EXPECT_EQ(*footer, wordPartXML(QStringLiteral("ftr"), *c.footerParagraph)) << c.name;
        }
    }

    PaperSettings settings;
    settings.showsRunningHead = true;
    settings.titlePage.title = QStringLiteral(" \t ");
    settings.showsPageNumbers = false;
    // A title of nothing but white space counts as no title, so there is no header although the
    // running head is switched on.
    WordPageSetup blank = WordPageSetup::fromSettings(settings, day(2024, 1, 1));
    EXPECT_EQ(blank.headerXML(), std::nullopt);
    EXPECT_EQ(blank.footerXML(), std::nullopt);
    EXPECT_EQ(blank.sectionProperties(std::nullopt, std::nullopt),
        QStringLiteral(
            "<w:sectPr><w:pgSz w:w=\"11904\" w:h=\"16836\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
            "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>"));

    settings.titlePage.title = QStringLiteral("  A study  ");
    settings.paperSize = PaperSize::usLetter;
    settings.preprint.showsLineNumbers = true;
    WordPageSetup full = WordPageSetup::fromSettings(settings, day(2024, 1, 1));
    EXPECT_EQ(full.textWidth, 468.0);
    EXPECT_EQ(full.headerXML(),
        wordPartXML(QStringLiteral("hdr"), u"<w:p>"_s + chromeRun(QStringLiteral("A study")) + u"</w:p>"_s));
    // Only the footer is referenced for the first page as well. With titlePg set, that page keeps
    // the footer but goes without the running head.
    EXPECT_EQ(full.sectionProperties(QStringLiteral("rId4"), QStringLiteral("rId5")),
        QStringLiteral("<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId4\"/><w:footerReference "
                       "w:type=\"default\" r:id=\"rId5\"/><w:footerReference w:type=\"first\" r:id=\"rId5\"/>"
                       "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                       "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>"
                       "<w:lnNumType w:countBy=\"1\" w:restart=\"continuous\"/><w:titlePg/></w:sectPr>"));
}

TEST(WordPageSetup, CorePropertiesTakeNamedAuthorsElseTheFreeText)
{
    PaperSettings settings;
    settings.language = DocumentLanguage::french;
    AuthorEntry blank;
    blank.name = QStringLiteral(" \t");
    AuthorEntry ada;
    ada.name = QStringLiteral(" Ada Byron\t");
    settings.titlePage.authors = QStringLiteral("  Free Text  ");

    // The blank name is dropped and the other trimmed; one usable name is enough to keep the free
    // text out.
    settings.titlePage.structuredAuthors = {blank, ada};
    EXPECT_EQ(WordProperties::fromSettings(settings, QStringLiteral("T")),
        (WordProperties{QStringLiteral("T"), {QStringLiteral("Ada Byron")}, QStringLiteral("fr")}));
    settings.titlePage.structuredAuthors = {blank};
    EXPECT_EQ(
        WordProperties::fromSettings(settings, QStringLiteral("T")).authors, QStringList{QStringLiteral("Free Text")});
    // Blank free text gives an empty list, not a list with one empty author.
    settings.titlePage.authors = QStringLiteral(" ");
    EXPECT_TRUE(WordProperties::fromSettings(settings, QStringLiteral("T")).authors.isEmpty());
}
