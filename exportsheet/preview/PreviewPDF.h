#pragma once

// The export sheet's preview of a PDF: every page, one below the other,
// scaled to the width of the view. The sheet hands it the bytes of each
// render; the same bytes again cost one comparison and keep the document and
// the scroll position. Bytes that do not open as a PDF show nothing.

#include <QByteArray>
#include <QWidget>

#include <optional>

class QBuffer;
class QPdfDocument;
class QPdfView;

namespace lumivarka {

class PreviewPDF : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPDF(QWidget* parent = nullptr);
    ~PreviewPDF() override;

    void setData(const QByteArray& pdf);

    // The document shown; its page count is 0 when the bytes were no PDF.
    QPdfDocument* document() const { return m_document; }
    QPdfView* view() const { return m_view; }

Q_SIGNALS:
    // A new document was loaded into the view (not emitted for the same bytes).
    void reloaded();

private:
    std::optional<QByteArray> m_shown;
    QPdfDocument* m_document = nullptr;
    QPdfView* m_view = nullptr;
    // The document reads from this as long as it is open.
    QBuffer* m_buffer = nullptr;
};

} // namespace lumivarka
