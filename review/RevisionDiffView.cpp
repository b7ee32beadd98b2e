/*
 * Writes the segments of a comparison into one text document, each with the character format of
 * its kind, then centres the text by setting the root frame's margins. The document is filled once
 * in the constructor; later resizes only move the margins. The colours are static functions, so
 * they can be used without a view.
 */
#include "review/RevisionDiffView.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>

namespace lumivarka {

RevisionDiffView::RevisionDiffView(
    const QString& old, const QString& current, double columnWidth, double horizontalPadding, QWidget* parent)
    : QTextBrowser(parent)
    , m_columnWidth(columnWidth)
    , m_horizontalPadding(horizontalPadding)
{
    setObjectName(QStringLiteral("revisionDiff"));
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QTextCursor cursor(document());
    QTextBlockFormat block;
    block.setLineHeight(8, QTextBlockFormat::LineDistanceHeight);
    // A new document already has one empty block, which gets the spacing here; the later blocks
    // get it from insertBlock.
    cursor.setBlockFormat(block);
    for (const RevisionDiffSegment& segment : RevisionDiff::segments(old, current)) {
        // Line breaks become paragraph breaks of the same look.
        const QStringList lines = segment.text.split(u'\n');
        // A break is inserted before every piece but the first, so a segment need not end with its
        // line: "a\nb" fills the current block and opens one more, and "a\n" leaves an empty block
        // where the next segment goes on.
        for (qsizetype index = 0; index < lines.size(); ++index) {
            if (index > 0)
                cursor.insertBlock(block, styled(segment.kind));
            cursor.insertText(lines[index], styled(segment.kind));
        }
    }
    fitColumn();
}

QColor RevisionDiffView::ink(RevisionDiffKind kind)
{
    switch (kind) {
    case RevisionDiffKind::removedByRestore:
        return QColor::fromRgbF(0.70f, 0.15f, 0.12f);
    case RevisionDiffKind::broughtBack:
        return QColor::fromRgbF(0.07f, 0.45f, 0.20f);
    case RevisionDiffKind::same:
        break;
    }
    return PlatformColors::labelColor();
}

QColor RevisionDiffView::fill(RevisionDiffKind kind)
{
    switch (kind) {
    case RevisionDiffKind::removedByRestore:
        return QColor::fromRgbF(1.0f, 0.23f, 0.19f, 0.09f);
    case RevisionDiffKind::broughtBack:
        return QColor::fromRgbF(0.20f, 0.78f, 0.35f, 0.13f);
    case RevisionDiffKind::same:
        break;
    }
    return Qt::transparent;
}

QTextCharFormat RevisionDiffView::styled(RevisionDiffKind kind)
{
    QTextCharFormat format;
    format.setFont(SystemFonts::systemFont(16));
    format.setForeground(ink(kind));
    // Shared text gets no background at all, so only changed runs carry a fill.
    if (kind != RevisionDiffKind::same)
        format.setBackground(fill(kind));
    // These come after setFont, which writes the font's own strike-out and underline into the
    // format and would undo them.
    format.setFontStrikeOut(kind == RevisionDiffKind::removedByRestore);
    format.setFontUnderline(kind == RevisionDiffKind::broughtBack);
    return format;
}

void RevisionDiffView::resizeEvent(QResizeEvent* event)
{
    // The base class handles the new size first; the margins are then worked out from the
    // viewport's width.
    QTextBrowser::resizeEvent(event);
    fitColumn();
}

void RevisionDiffView::fitColumn()
{
    const double width = viewport()->width();
    // With a column of 680 and a padding of 24, a viewport of 900 gives (900 - 680) / 2 = 110 on
    // each side. At 700 the half would be 10, so the padding wins and the text narrows to 652.
    const double side = std::max(m_horizontalPadding, (width - m_columnWidth) / 2);
    QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    frame.setLeftMargin(side);
    frame.setRightMargin(side);
    frame.setTopMargin(28);
    frame.setBottomMargin(28);
    document()->rootFrame()->setFrameFormat(frame);
}

} // namespace lumivarka
