#pragma once

// CommentHighlightsOverlay — the comment highlight background of a text
// edit, drawn over its viewport beneath the text.
//
// The overlay watches the viewport's paint events and fills the line
// rectangles of its ranges before the text edit draws the text, so the
// letters, the selection and the find marks stay on top. Where ranges
// overlap, the overlap is filled once: two comments over one passage look
// like one.
//
// Each range is held as a text cursor of the document, so it moves with
// edits made before it and grows or shrinks with edits inside it until the
// coordinator paints afresh. The document itself is never touched: no
// format, no undo step, no change signal.
//
// The overlay is a child of the viewport it draws on. Main thread.

#include "richtext/TextStorage.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTextCursor>

class QTextEdit;

namespace lumivarka {

class CommentHighlightsOverlay final : public QObject {
    Q_OBJECT
public:
    CommentHighlightsOverlay(QTextEdit* textEdit, QColor color);

    // Adds a highlighted range of the document (UTF-16).
    void addRange(TextRange range);
    // Removes every range (and repaints).
    void clear();
    // The ranges where they now stand, in the order added; a range whose text
    // was deleted is empty.
    QList<TextRange> ranges() const;
    QColor color() const { return m_color; }

    // The rectangles filled for the ranges, in viewport coordinates.
    QList<QRectF> highlightRects() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void repaint();

    QPointer<QTextEdit> m_textEdit;
    QColor m_color;
    QList<QTextCursor> m_cursors;
};

} // namespace lumivarka
