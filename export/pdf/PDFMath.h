#pragma once

// Inline formulas in the PDF are typeset as vectors and set on the line's
// baseline, their descent below it like a letter's, instead of the editor's
// picture standing on the baseline. Display equations and formulas that do
// not typeset keep the ordinary attachment drawing. Main thread.

#include "richtext/AttachmentRendering.h"

#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;

namespace lumivarka::pdf {

class PDFMathHandler final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    PDFMathHandler(const PaperTheme& theme, QObject* parent);

    // The part above the baseline: the layout stands objects on it.
    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
        const QTextFormat& format) override;

private:
    AttachmentObjectHandler m_fallback;
};

// The ordinary attachment handlers, then this one for formulas.
void installPDFAttachmentHandlers(QTextDocument& document, const PaperTheme& theme);

} // namespace lumivarka::pdf
