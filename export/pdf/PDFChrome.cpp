/*
 * Puts the logo and the preprint notice into the document as ordinary paragraphs ahead of the
 * body, and supplies the logo mark and chapter heads that go with the pages. Both uses of the logo
 * go through one lookup, so they show the same image. Inserting the prefix shifts the position of
 * the text behind it, so chapter heads have to be collected afterwards.
 */
#include "export/pdf/PDFChrome.h"

#include "brands/LogoAssets.h"
#include "model/LanguageLabels.h"
#include "theme/SystemFonts.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lumivarka::pdf {

namespace {

QTextBlockFormat prefixParagraph(const PaperTheme& theme)
{
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignLeft);
    format.setBottomMargin(0);
    format.setTopMargin(0);
    // Proportional heights are percentages, so a multiple of 1.5 becomes 150.
    format.setLineHeight(theme.bodyLineHeightMultiple * 100, QTextBlockFormat::ProportionalHeight);
    return format;
}

// A paragraph of its own at the very start of `text`; the cursor is left in it.
QTextCursor newFirstParagraph(QTextDocument& text, const QTextBlockFormat& format, const QTextCharFormat& charFormat)
{
    QTextCursor cursor(&text);
    cursor.setPosition(0);
    // The new paragraph after the cursor takes over the old first
    // paragraph's text and formats; the empty one left before it is ours.
    cursor.insertBlock(cursor.blockFormat(), cursor.charFormat());
    // insertBlock leaves the cursor at position 1, in the old text, so it has to go back to reach
    // the empty paragraph.
    cursor.setPosition(0);
    // Replacing the format instead of merging drops what the empty paragraph kept from the old
    // first one; a title mark left on it would make titleEnd stop inside the prefix.
    cursor.setBlockFormat(format);
    cursor.setBlockCharFormat(charFormat);
    cursor.setCharFormat(charFormat);
    return cursor;
}

} // namespace

QColor chromeGrey()
{
    return QColor::fromRgbF(0.45f, 0.45f, 0.45f);
}

std::optional<QImage> logoImage(const PaperSettings& settings, const QMap<QString, QByteArray>& media)
{
    const std::optional<QString> value = settings.titlePage.value(MetadataKind::logo);
    if (!value)
        return std::nullopt;
    // "images/logo.png" gives "logo.png"; a value ending in a slash gives an empty name and so no
    // logo.
    const QString name = value->section(u'/', -1);
    const auto found = media.constFind(name);
    if (name.isEmpty() || found == media.constEnd())
        return std::nullopt;
    return drawableImage(*found);
}

// One factor scales both sides: an image of 400 by 100 gets min(1, 0.36, 0.5) and becomes 144 by
// 36.
QSizeF frontLogoSize(QSizeF imageSize)
{
    const double w = imageSize.width();
    const double h = imageSize.height();
    if (w <= 0 || h <= 0)
        return {};
    const double scale = std::min({1.0, 36 / h, 200 / w});
    return {std::round(w * scale), std::round(h * scale)};
}

std::optional<QImage> runningMarkImage(const PaperSettings& settings, const QMap<QString, QByteArray>& media)
{
    if (!settings.logoOnEveryPage)
        return std::nullopt;
    return logoImage(settings, media);
}

int insertFrontPrefix(
    QTextDocument& text, const PaperSettings& settings, const QMap<QString, QByteArray>& media, const PaperTheme& theme)
{
    const int before = text.characterCount();
    const QFont body = theme.font(false, false, theme.bodyPointSize);
    // Inserted last first: each goes to the very start.
    if (settings.preprint.showsNotice) {
        QFont font = body;
        font.setPointSizeF(9.5);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        QTextCharFormat format;
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
        format.setForeground(chromeGrey());
        QTextCursor cursor = newFirstParagraph(text, prefixParagraph(theme), format);
        cursor.insertText(exportLabels(settings.language).preprintNotice.toUpper(), format);
    }
    if (const std::optional<QImage> logo = logoImage(settings, media)) {
        const QSizeF size = frontLogoSize(logo->deviceIndependentSize());
        // Rounding can flatten a very wide logo: 4000 by 5 scales by 0.05 to 200 by 0, which
        // counts as empty and inserts nothing.
        if (!size.isEmpty()) {
            QTextCharFormat format;
            format.setFont(body, QTextCharFormat::FontPropertiesAll);
            const QUrl name(u"lumivarka-pdf-logo"_s);
            text.addResource(QTextDocument::ImageResource, name, *logo);
            QTextCursor cursor = newFirstParagraph(text, prefixParagraph(theme), format);
            QTextImageFormat image;
            image.setName(name.toString());
            image.setWidth(size.width());
            image.setHeight(size.height());
            cursor.insertImage(image);
        }
    }
    // Counts separators too: a logo alone gives 2, one character for the image and one for the end
    // of its paragraph.
    return text.characterCount() - before;
}

QList<PDFDesignPass::ChapterHead> runningChapterHeads(const PaperSettings& settings, const QTextDocument& text)
{
    if (settings.pdfStyle != PDFStyle::book || !settings.showsRunningHead)
        return {};
    return PDFDesignPass::chapterHeads(text);
}

} // namespace lumivarka::pdf
