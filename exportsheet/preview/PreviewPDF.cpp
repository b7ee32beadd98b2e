#include "exportsheet/preview/PreviewPDF.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

namespace lumivarka {

PreviewPDF::PreviewPDF(QWidget* parent)
    : QWidget(parent)
    , m_document(new QPdfDocument(this))
    , m_view(new QPdfView(this))
{
    m_view->setDocument(m_document);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // The pages stand on a darker ground, as in a document viewer.
    m_view->setBackgroundRole(QPalette::Dark);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // A preview takes all the room the sheet gives it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

PreviewPDF::~PreviewPDF()
{
    // The document must let go of the buffer before the buffer goes.
    m_document->close();
}

void PreviewPDF::setData(const QByteArray& pdf)
{
    if (m_shown && *m_shown == pdf)
        return;
    m_shown = pdf;
    m_document->close();
    delete m_buffer;
    m_buffer = new QBuffer(this);
    m_buffer->setData(pdf);
    m_buffer->open(QIODevice::ReadOnly);
    m_document->load(m_buffer);
    Q_EMIT reloaded();
}

} // namespace lumivarka
