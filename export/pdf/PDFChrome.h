#pragma once

// What the exporter puts before the body and around it on the pages: the
// paper's logo and the preprint notice that open the first page, the logo
// mark of later pages, and the book style's running heads by chapter.
// Main thread.

#include "export/pdf/PDFDesignPass.h"
#include "model/PaperSettings.h"
#include "theme/PaperTheme.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QSizeF>
#include <QString>

#include <optional>

class QTextDocument;

namespace lumivarka::pdf {

// The grey of all page chrome and of the preprint notice.
QColor chromeGrey();

// The paper's logo: the title page's logo field, looked up by its last path
// component in the media, when its bytes make a drawable image. The dark
// logo is never used in print.
std::optional<QImage> logoImage(const PaperSettings& settings, const QMap<QString, QByteArray>& media);

// The logo's size on the first page: fitted into 200 by 36 points, never
// enlarged, rounded to whole points.
QSizeF frontLogoSize(QSizeF imageSize);

// The logo mark of the pages after the first, when the settings ask for it.
std::optional<QImage> runningMarkImage(const PaperSettings& settings, const QMap<QString, QByteArray>& media);

// Inserts the front prefix at the start of `text`: the logo paragraph, then
// the notice paragraph when the preprint options show it. Returns the prefix
// length (0 when nothing was inserted).
int insertFrontPrefix(QTextDocument& text, const PaperSettings& settings, const QMap<QString, QByteArray>& media,
    const PaperTheme& theme);

// The chapter heads that give the book style's running heads, when the
// running head is on; empty for every other style.
QList<PDFDesignPass::ChapterHead> runningChapterHeads(const PaperSettings& settings, const QTextDocument& text);

} // namespace lumivarka::pdf
