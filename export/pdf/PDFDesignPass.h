#pragma once

// The title, chapter and page-break treatment of each PDF style, applied to
// the styled text before it is laid out. Everything it knows it finds in the
// text by its attributes; it adds no text apart from one spacer paragraph at
// the top of the report and book styles. Main thread.

#include "model/DocumentLabels.h"
#include "model/PDFStyle.h"
#include "model/TitlePage.h"
#include "theme/PaperTheme.h"

#include <QList>
#include <QString>

#include <optional>

class QTextDocument;

namespace lumivarka::pdf::PDFDesignPass {

// Marks the first level-1 heading's paragraph as the title, when the title
// page has a title at all.
void markDocumentTitle(QTextDocument& text, const TitlePage& titlePage);

// Page breaks before the contents list and the lists of figures and tables
// that follow the title, and before the first ordinary heading after them.
void breakAroundFrontLists(QTextDocument& text, const DocumentLabels& labels);

void applyReportDesign(QTextDocument& text, const DocumentLabels& labels, const PaperTheme& theme);
void applyBookDesign(QTextDocument& text, const DocumentLabels& labels, const PaperTheme& theme);

// The style's own operation; none for an empty text.
void apply(PDFStyle style, QTextDocument& text, const DocumentLabels& labels, const PaperTheme& theme);

// The end of the title paragraph, its terminator included; 0 without one.
int titleEnd(const QTextDocument& text);

// The start of the first heading paragraph after the title.
std::optional<int> firstHeadingAfterTitle(const QTextDocument& text);

struct ChapterHead {
    int position = 0;
    QString title;

    friend bool operator==(const ChapterHead&, const ChapterHead&) = default;
};
// One entry per heading of the top heading level after the title.
QList<ChapterHead> chapterHeads(const QTextDocument& text);

} // namespace lumivarka::pdf::PDFDesignPass
