#pragma once

// Drawing the pages of the PDF export with QPainter on a QPdfWriter: the text
// of each page's slices, the rule under a shared front part, line numbers,
// margin notes, the running head and mark, the page number and the stamp.
// The PDF holds real text. Main thread.

#include "export/pdf/PDFDesignPass.h"
#include "export/pdf/PDFPagination.h"
#include "model/PaperSize.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QString>

#include <optional>

class QPaintDevice;
class QTextDocument;

namespace lumivarka::pdf {

// What the page drawing adds around the text.
struct PageChrome {
    QFont font; // its family at 9 points for the chrome, 8 for line numbers
    std::optional<QImage> runningMark; // on every page after the first
    std::optional<QString> runningHead; // on every page after the first
    // The book style's chapters: a page's running head is the title of the
    // last chapter that begins at or before the page's first position, and
    // runningHead before the first chapter. Positions in the laid-out text.
    QList<PDFDesignPass::ChapterHead> chapterHeads;
    bool showsPageNumbers = false;
    std::optional<QString> stamp;
    bool showsLineNumbers = false;
    int lineNumberStart = 0; // body lines before this position get no number

    bool isEmpty() const;
    std::optional<QString> runningHeadForPage(int firstPosition) const;
};

// The text, shortened character by character from the end and ending in "…",
// until it is at most `width` wide in `font` on `device`; as far as it got
// when it cannot be made to fit.
QString fittedLine(const QString& text, const QFont& font, double width, QPaintDevice* device);

// The pages as PDF bytes: `front` (may be null or empty) spans the text width
// above the body's columns. Empty bytes when no PDF could be written; one
// blank page for an empty text.
QByteArray renderPages(QTextDocument* front, QTextDocument& body, PaperSize paperSize, const ColumnGeometry& columns,
    const PageChrome& chrome);

} // namespace lumivarka::pdf
