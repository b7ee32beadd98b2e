#pragma once

// LayoutPause — holds Qt's layout of a document off while a whole text goes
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

#include <QSizeF>
#include <QTextDocument>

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

} // namespace lumivarka
