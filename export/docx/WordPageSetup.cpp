/*
 * Takes the page layout and the document properties from the paper's settings and writes the
 * section properties, header and footer as XML. An absent header or footer is an empty optional,
 * not an empty part. The caller builds these two first, and only those that exist get a
 * relationship id, which the section properties then refer to. The running head and the stamp are
 * escaped when they are written, not when they are read.
 */
#include "export/docx/WordPageSetup.h"

#include "export/pipeline/PreprintStamp.h"

#include "export/docx/WordML.h"
#include "model/MetadataDates.h"
#include "model/MetadataKind.h"
#include "platform/LocaleDates.h"
#include "platform/Unicode.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace lumivarka::docx {

namespace {

// Grey text at 9 points, as w:sz counts half points. Shared by the runs of both header and footer,
// so the two look alike.
const QString chromeRunProperties = QStringLiteral("<w:rPr><w:color w:val=\"737373\"/><w:sz w:val=\"18\"/></w:rPr>");

// `inner` is finished XML and goes in unescaped; text from the paper goes through chromeRun()
// instead.
QString chromeFieldRun(const QString& inner)
{
    return QString(u"<w:r>"_s) + chromeRunProperties + inner + u"</w:r>"_s;
}

} // namespace

QString wordLanguageTag(DocumentLanguage language)
{
    switch (language) {
    case DocumentLanguage::english:
        return QStringLiteral("en");
    case DocumentLanguage::german:
        return QStringLiteral("de");
    case DocumentLanguage::french:
        return QStringLiteral("fr");
    case DocumentLanguage::spanish:
        return QStringLiteral("es");
    }
    // The switch has no default, so a compiler can warn when a language is added without a tag.
    // This line covers values outside the enumeration.
    return QStringLiteral("en");
}

WordProperties WordProperties::fromSettings(const PaperSettings& settings, const QString& title)
{
    WordProperties p;
    p.title = title;
    for (const auto& author : settings.titlePage.structuredAuthors) {
        const QString name = unicode::trimmingSpacesAndTabs(author.name);
        if (!name.isEmpty())
            p.authors.append(name);
    }
    // The free author text counts only if no structured author has a name left after trimming. It
    // is added as a single entry and isn't split into names.
    if (p.authors.isEmpty()) {
        const QString free = unicode::trimmingSpacesAndTabs(settings.titlePage.authors);
        if (!free.isEmpty())
            p.authors.append(free);
    }
    p.languageTag = wordLanguageTag(settings.language);
    return p;
}

WordPageSetup WordPageSetup::fromSettings(const PaperSettings& settings, Date today)
{
    WordPageSetup s;
    s.paperSize = settings.paperSize;
    if (settings.showsRunningHead) {
        const QString head = unicode::trimmingSpacesAndTabs(settings.titlePage.runningTitle().value_or(QString()));
        // A blank title leaves the running head unset, which has the same effect as switching it
        // off: no header part is made.
        if (!head.isEmpty())
            s.runningHead = head;
    }
    s.showsPageNumbers = settings.showsPageNumbers;
    s.stamp = lumivarka::preprintStampText(settings, today);
    s.showsLineNumbers = settings.preprint.showsLineNumbers;
    // Page width less both margins, in points. For A4, 11904 - 2 x 1440 = 9024 twips, or 451.2
    // points; otherwise 12240 - 2880 = 9360 twips, or 468. A change to the page size or margins
    // below must be carried over here.
    s.textWidth = settings.paperSize == PaperSize::a4 ? 451.2 : 468.0;
    return s;
}

QString WordPageSetup::sectionProperties(
    const std::optional<QString>& headerID, const std::optional<QString>& footerID) const
{
    QString x = QStringLiteral("<w:sectPr>");
    if (headerID)
        x += u"<w:headerReference w:type=\"default\" r:id=\""_s + *headerID + u"\"/>"_s;
    if (footerID)
        x += u"<w:footerReference w:type=\"default\" r:id=\""_s + *footerID + u"\"/>"_s;
    // With a header, w:titlePg gives the first page its own set of references. No first-page
    // header is named, so the running head is missing there. The footer would vanish too, so it is
    // referenced a second time for that page.
    if (headerID && footerID)
        x += u"<w:footerReference w:type=\"first\" r:id=\""_s + *footerID + u"\"/>"_s;
    x += paperSize == PaperSize::a4 ? QStringLiteral("<w:pgSz w:w=\"11904\" w:h=\"16836\"/>")
                                    : QStringLiteral("<w:pgSz w:w=\"12240\" w:h=\"15840\"/>");
    x += u"<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\""_s
         u" w:footer=\"720\" w:gutter=\"0\"/>"_s;
    if (showsLineNumbers)
        x += u"<w:lnNumType w:countBy=\"1\" w:restart=\"continuous\"/>"_s;
    if (headerID)
        x += u"<w:titlePg/>"_s;
    return x + u"</w:sectPr>"_s;
}

std::optional<QString> WordPageSetup::headerXML() const
{
    if (!runningHead)
        return std::nullopt;
    return wordPartXML(QStringLiteral("hdr"), u"<w:p>"_s + chromeRun(*runningHead) + u"</w:p>"_s);
}

std::optional<QString> WordPageSetup::footerXML() const
{
    if (!showsPageNumbers && !stamp)
        return std::nullopt;
    // The middle of the text width in twips: 451.2 points are 9024 twips, so the stop stands at
    // 4512; for 468 points it is 4680.
    const long tabPosition = WordML::whole(textWidth * 20) / 2;
    QString content;
    // The stamp stands at the left, and the tab carries the page number to the centre stop.
    // Without page numbers there is nothing to move, so the tab is left out.
    if (stamp) {
        content += chromeRun(*stamp);
        if (showsPageNumbers)
            content += chromeFieldRun(QStringLiteral("<w:tab/>"));
    }
    if (showsPageNumbers) {
        content += chromeFieldRun(QStringLiteral("<w:fldChar w:fldCharType=\"begin\"/>"));
        content += chromeFieldRun(QStringLiteral("<w:instrText xml:space=\"preserve\"> PAGE </w:instrText>"));
        content += chromeFieldRun(QStringLiteral("<w:fldChar w:fldCharType=\"separate\"/>"));
        // The stored result shown until Word updates the field with the real page number.
        content += chromeRun(QStringLiteral("1"));
        content += chromeFieldRun(QStringLiteral("<w:fldChar w:fldCharType=\"end\"/>"));
    }
    // With a stamp the paragraph stays left-aligned and centres the number by the tab stop;
    // without one, the paragraph itself is centred.
    const QString properties = stamp
        ? QStringLiteral("<w:pPr><w:tabs><w:tab w:val=\"center\" w:pos=\"%1\"/></w:tabs></w:pPr>").arg(tabPosition)
        : QStringLiteral("<w:pPr><w:jc w:val=\"center\"/></w:pPr>");
    return wordPartXML(QStringLiteral("ftr"), u"<w:p>"_s + properties + content + u"</w:p>"_s);
}

// `root` is the element name without its prefix, "hdr" or "ftr" here, and `content` must already
// be valid XML. The declared namespaces are those of the main document, so fragments can use the
// same prefixes.
QString wordPartXML(const QString& root, const QString& content)
{
    return QString(WordML::xmlDeclaration) + u"<w:"_s + root + WordML::bodyNamespaces() + u'>' + content + u"</w:"_s
        + root + u'>';
}

QString chromeRun(const QString& text)
{
    return QString(u"<w:r>"_s) + chromeRunProperties + u"<w:t xml:space=\"preserve\">"_s + WordML::escape(text)
        + u"</w:t></w:r>"_s;
}

} // namespace lumivarka::docx
