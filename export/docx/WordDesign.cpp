/*
 * Turns paper settings into a set of measures and colours, then writes those as the styles part of
 * a Word document. fromSettings() fills the fields in points and hex digits; stylesXML() joins the
 * document defaults, the paragraph styles, the link style and the table style into one string.
 * Conversion to Word's units happens only while writing: twentieths of a point for spacing and
 * indents, half points for font sizes and 240ths of a line for line height. Paragraph styles build
 * on Normal, directly or through Quote, so a change to the defaults reaches whatever they do not
 * override.
 */
#include "export/docx/WordDesign.h"

#include "brands/BrandFontLibrary.h"
#include "export/docx/WordML.h"
#include "export/docx/WordPageSetup.h"
#include "model/PDFStyleParameters.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::docx {

namespace {

using WordML::whole;

QString num(long v)
{
    return QString::number(v);
}

// One paragraph style; empty properties are left out.
QString paragraphStyle(const QString& id, const QString& name, const std::optional<QString>& basedOn,
    const std::optional<QString>& next, const QString& pPr, const QString& rPr)
{
    // The schema fixes the order of a style's children: name, basedOn, next, qFormat, pPr, rPr.
    // The id and name go in unescaped, so callers must pass text without XML special characters.
    QString x = QStringLiteral("<w:style w:type=\"paragraph\"");
    // Paragraphs that name no style take the default one, so exactly one paragraph style may carry
    // this mark.
    if (id == u"Normal"_s)
        x += QStringLiteral(" w:default=\"1\"");
    x += u" w:styleId=\""_s + id + u"\"><w:name w:val=\""_s + name + u"\"/>"_s;
    if (basedOn)
        x += u"<w:basedOn w:val=\""_s + *basedOn + u"\"/>"_s;
    if (next)
        x += u"<w:next w:val=\""_s + *next + u"\"/>"_s;
    x += u"<w:qFormat/>"_s;
    if (!pPr.isEmpty())
        x += u"<w:pPr>"_s + pPr + u"</w:pPr>"_s;
    if (!rPr.isEmpty())
        x += u"<w:rPr>"_s + rPr + u"</w:rPr>"_s;
    return x + u"</w:style>"_s;
}

const std::optional<QString> normal = QStringLiteral("Normal");

} // namespace

QString WordDesign::hexChannel(double channel)
{
    // Clamping keeps the result at two digits: a channel of 1.2 would give 306 and a third digit,
    // but becomes "FF". The zero padding turns 10 into "0A".
    return QStringLiteral("%1").arg(std::clamp(whole(channel * 255), 0L, 255L), 2, 16, QLatin1Char('0')).toUpper();
}

QString WordDesign::hex(const PrintInk& ink)
{
    return hexChannel(ink.red) + hexChannel(ink.green) + hexChannel(ink.blue);
}

WordDesign WordDesign::fromSettings(const PaperSettings& settings, int headingOffset)
{
    const ExportFontNames faces = exportFontNames(settings, false, false);
    return fromSettings(settings, headingOffset, faces.body, faces.heading);
}

WordDesign WordDesign::fromSettings(const PaperSettings& settings, int headingOffset, const QString& bodyFace,
    const std::optional<QString>& headingFace)
{
    const PDFStyleParameters p = PDFStyleParameters::forStyle(settings.pdfStyle);
    WordDesign d;
    d.bodyFace = bodyFace;
    d.headingFace = headingFace.value_or(bodyFace);
    // Sizes past either end repeat the nearest one. With an offset of 1, Heading1 takes the second
    // size, and Heading5 and Heading6 both take the sixth.
    for (int i = 0; i < 6; ++i)
        d.headingPointSizes[size_t(i)] = p.headingPointSizes[size_t(std::clamp(headingOffset + i, 0, 5))];
    d.titlePointSize = p.headingPointSizes[0] + 4;
    d.bodyPointSize = 12;
    d.paragraphSpacingAfter = p.bodyParagraphSpacing;
    d.headingSpacingScale = p.headingSpacingScale;
    d.lineHeightMultiple = lineSpacingMeasures(settings.lineSpacing).multiple;
    // Without an ink inkHex stays empty: headings then carry no colour of their own and links fall
    // back to a fixed blue.
    if (const auto ink = settings.headingInk(settings.pdfStyle))
        d.inkHex = hex(*ink);
    d.quoteLeftIndent = p.quote.leftIndent;
    d.quoteRightIndent = p.quote.rightIndent;
    // The style's rule decides whether there is a rule at all, but the heading ink, when set,
    // decides its colour. This has to come after inkHex is filled.
    if (p.quote.rule)
        d.quoteRuleHex = d.inkHex ? *d.inkHex : hex(*p.quote.rule);
    d.languageTag = wordLanguageTag(settings.language);
    return d;
}

QString WordDesign::docDefaultsXML() const
{
    // A font name may hold characters such as `&`, which would break the attribute unescaped.
    const QString face = WordML::escape(bodyFace);
    // Font sizes are counted in half points, so 12 points are written as 24.
    const QString size = num(whole(bodyPointSize * 2));
    // With lineRule "auto" the line value counts 240ths of a single line, so a multiple of 1.5
    // becomes 360. A spacing of 6 points becomes 120.
    return u"<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\""_s + face + u"\" w:hAnsi=\""_s + face
        + u"\" w:eastAsia=\""_s + face + u"\" w:cs=\""_s + face + u"\"/><w:sz w:val=\""_s + size
        + u"\"/><w:szCs w:val=\""_s + size + u"\"/><w:lang w:val=\""_s + languageTag + u"\" w:eastAsia=\""_s
        + languageTag + u"\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\""_s
        + num(whole(paragraphSpacingAfter * 20)) + u"\" w:line=\""_s + num(whole(lineHeightMultiple * 240))
        + u"\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"_s;
}

QString WordDesign::headingRunProperties(double size) const
{
    const QString face = WordML::escape(headingFace);
    // No eastAsia face is set here, so East Asian text in headings keeps the body face from the
    // document defaults.
    QString x = u"<w:rFonts w:ascii=\""_s + face + u"\" w:hAnsi=\""_s + face + u"\" w:cs=\""_s + face
        + u"\"/><w:b/><w:bCs/>"_s;
    if (inkHex)
        x += u"<w:color w:val=\""_s + *inkHex + u"\"/>"_s;
    const QString half = num(whole(size * 2));
    return x + u"<w:sz w:val=\""_s + half + u"\"/><w:szCs w:val=\""_s + half + u"\"/>"_s;
}

QString WordDesign::titleStyleXML() const
{
    return paragraphStyle(QStringLiteral("Title"), QStringLiteral("Title"), normal, normal,
        QStringLiteral("<w:keepNext/><w:spacing w:after=\"240\"/>"), headingRunProperties(titlePointSize));
}

// `level` must be 1 to 6, as it indexes the six sizes. Word counts outline levels from 0, hence
// level - 1. At a spacing scale of 1, Heading1 gets 18 points before it, written as 360, the other
// levels get 12, written as 240, and each gets 6 after, written as 120.
QString WordDesign::headingStyleXML(int level) const
{
    const double base = level == 1 ? 18 : 12;
    const QString pPr = QStringLiteral("<w:keepNext/><w:keepLines/><w:spacing w:before=\"%1\" w:after=\"%2\"/>"
                                       "<w:outlineLvl w:val=\"%3\"/>")
                            .arg(whole(base * headingSpacingScale * 20))
                            .arg(whole(headingSpacingScale * 6 * 20))
                            .arg(level - 1);
    return paragraphStyle(QStringLiteral("Heading%1").arg(level), QStringLiteral("heading %1").arg(level), normal,
        normal, pPr, headingRunProperties(headingPointSizes[size_t(level - 1)]));
}

QString WordDesign::quoteStylesXML() const
{
    QString pPr;
    // The border must precede the indent in the paragraph properties, as the schema orders them.
    if (quoteRuleHex)
        pPr += u"<w:pBdr><w:left w:val=\"single\" w:sz=\"12\" w:space=\"8\" w:color=\""_s + *quoteRuleHex
            + u"\"/></w:pBdr>"_s;
    pPr += QStringLiteral("<w:ind w:left=\"%1\" w:right=\"%2\"/>")
               .arg(whole(quoteLeftIndent * 20))
               .arg(whole(quoteRightIndent * 20));
    // The attribution is based on Quote, so it inherits the indents and the rule and adds only the
    // right alignment.
    return paragraphStyle(QStringLiteral("Quote"), QStringLiteral("Quote"), normal, normal, pPr, {})
        + paragraphStyle(QStringLiteral("QuoteAttribution"), QStringLiteral("Quote Attribution"),
            QStringLiteral("Quote"), normal, QStringLiteral("<w:jc w:val=\"right\"/>"), {});
}

QString WordDesign::floatStylesXML() const
{
    const QString a = num(whole(paragraphSpacingAfter * 20));
    // keepNext holds a figure on the same page as the caption after it. A line value of 240 sets
    // single spacing, so figures, captions and table text ignore the paper's line height, while
    // equations inherit it.
    return paragraphStyle(QStringLiteral("Figure"), QStringLiteral("Figure"), normal, QStringLiteral("Caption"),
               QStringLiteral("<w:keepNext/><w:spacing w:before=\"120\" w:after=\"80\" w:line=\"240\""
                              " w:lineRule=\"auto\"/><w:jc w:val=\"center\"/>"),
               {})
        + paragraphStyle(QStringLiteral("Caption"), QStringLiteral("caption"), normal, normal,
            u"<w:spacing w:after=\""_s + a + u"\" w:line=\"240\" w:lineRule=\"auto\"/>"_s,
            QStringLiteral("<w:color w:val=\"404040\"/><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/>"))
        + paragraphStyle(QStringLiteral("Equation"), QStringLiteral("Equation"), normal, normal,
            u"<w:spacing w:before=\"120\" w:after=\""_s + a + u"\"/>"_s, {})
        + paragraphStyle(QStringLiteral("TableText"), QStringLiteral("Table Text"), normal, std::nullopt,
            QStringLiteral("<w:spacing w:before=\"40\" w:after=\"40\" w:line=\"240\" w:lineRule=\"auto\"/>"),
            QStringLiteral("<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/>"));
}

QString WordDesign::stylesXML() const
{
    QString x = QString(WordML::xmlDeclaration) + u"<w:styles xmlns:w=\""_s + WordML::nsW + u"\">"_s + docDefaultsXML();
    // Normal has no properties of its own; its look comes entirely from the document defaults.
    x += paragraphStyle(QStringLiteral("Normal"), QStringLiteral("Normal"), std::nullopt, std::nullopt, {}, {});
    x += titleStyleXML();
    for (int level = 1; level <= 6; ++level)
        x += headingStyleXML(level);
    x += quoteStylesXML();
    x += floatStylesXML();
    const QString a = num(whole(paragraphSpacingAfter * 20));
    // The two spacing elements differ: in the paragraph properties it is the gap after, 6 points,
    // and in the run properties the extra space between letters, 1 point. The size of 16 is 8
    // points.
    x += paragraphStyle(QStringLiteral("Notice"), QStringLiteral("Notice"), normal, std::nullopt,
        QStringLiteral("<w:spacing w:after=\"120\"/>"),
        QStringLiteral("<w:caps/><w:color w:val=\"404040\"/><w:spacing w:val=\"20\"/><w:sz w:val=\"16\"/>"));
    // The hanging indent equals the left indent, so an entry's first line starts at the margin and
    // the following lines sit 36 points in.
    x += paragraphStyle(QStringLiteral("Bibliography"), QStringLiteral("Bibliography"), normal, std::nullopt,
        QStringLiteral("<w:ind w:left=\"720\" w:hanging=\"720\"/>"), {});
    // contextualSpacing drops the gap between neighbouring paragraphs of this style, so the 3
    // points show only where the list ends.
    x += paragraphStyle(QStringLiteral("ListParagraph"), QStringLiteral("List Paragraph"), normal, std::nullopt,
        QStringLiteral("<w:spacing w:after=\"60\"/><w:contextualSpacing/>"), {});
    x += paragraphStyle(QStringLiteral("SourceCode"), QStringLiteral("Source Code"), normal, std::nullopt,
        u"<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F4F4F4\"/><w:spacing w:after=\""_s + a
            + u"\" w:line=\"240\" w:lineRule=\"auto\"/>"_s,
        QStringLiteral("<w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\" w:cs=\"Courier New\"/>"
                       "<w:sz w:val=\"20\"/>"));
    x += u"<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name w:val=\"Hyperlink\"/>"_s
         u"<w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/><w:rPr><w:color w:val=\""_s
        + inkHex.value_or(QStringLiteral("0563C1")) + u"\"/><w:u w:val=\"single\"/></w:rPr></w:style>"_s;
    // The default for tables that name no style: cells have 108 twentieths, or 5.4 points, of
    // padding left and right and none above or below.
    x += u"<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"_s
         u"<w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/>"_s
         u"<w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"_s
         u"<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"_s;
    return x + u"</w:styles>"_s;
}

} // namespace lumivarka::docx
