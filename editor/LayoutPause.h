#pragma once

// LayoutPause — holds the layout of a document off while a whole text goes
// in, then lets it lay the text out a screen at a time.
//
// Qt lays a replaced range out at once, all of it, at whatever width the
// document has at that moment; before the view is shown that is a narrow
// placeholder width, which makes a long paper millions of pixels tall and
// overflows the layout's fixed-point coordinates. With a null page size Qt
// does no layout at all; giving the page size back starts its incremental
// layout, which lays out what is asked for (the first screen, the caret)
// and the rest in steps from the event loop.
//
// Nothing that needs the positions of text far down may run while a pause
// is held: they are not known yet.

#include "editor/PaperDocumentLayout.h"

#include <QSizeF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace lumivarka {

class LayoutPause {
public:
    // Pauses only when `active`; an inactive pause does nothing.
    LayoutPause(QTextDocument& document, bool active)
    {
        if (!active || document.pageSize().isNull())
            return;
        m_document = &document;
        m_pageSize = document.pageSize();
        document.setPageSize(QSizeF(0, 0));
    }

    ~LayoutPause()
    {
        if (m_document != nullptr)
            m_document->setPageSize(m_pageSize);
    }

    LayoutPause(const LayoutPause&) = delete;
    LayoutPause& operator=(const LayoutPause&) = delete;

private:
    QTextDocument* m_document = nullptr;
    QSizeF m_pageSize;
};

// How much of the document Qt has laid out, from 0 to 1: after a pause, or
// any change of the page size, it lays the text out in steps from the event
// loop, from the top. Asking bisects the blocks and lays nothing out.
inline double layoutProgress(const QTextDocument& document)
{
    // The editor's own layout knows without bisecting.
    if (const auto* paper = qobject_cast<const PaperDocumentLayout*>(document.documentLayout()))
        return paper->layoutProgress();
    // The laid-out blocks are a prefix of the text; a hidden block gets no
    // lines and counts as laid out.
    const auto laidOut = [&document](int number) {
        const QTextBlock block = document.findBlockByNumber(number);
        const QTextLayout* layout = block.layout();
        return !block.isVisible() || (layout != nullptr && layout->lineCount() > 0);
    };
    const int blocks = document.blockCount();
    if (laidOut(blocks - 1))
        return 1;
    int low = 0;
    int high = blocks - 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (laidOut(middle))
            low = middle + 1;
        else
            high = middle;
    }
    return double(document.findBlockByNumber(low).position()) / std::max(document.characterCount(), 1);
}

// Lays out at once what the event loop would lay out in steps.
inline void finishLayout(QTextDocument& document)
{
    if (auto* paper = qobject_cast<PaperDocumentLayout*>(document.documentLayout()))
        paper->finishLayout();
    else
        document.documentLayout()->documentSize();
}

} // namespace lumivarka
