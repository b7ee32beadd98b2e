#pragma once

// Drawing attachments in a QTextDocument's layout.
//
// installAttachmentHandlers() registers one QTextObjectInterface for every
// attachment kind on the document's layout: chips and pictures draw their own
// pictures; inline math draws its LaTeX in a pill; the element kinds draw a
// plain rendering of their data (the code card, the figure with its caption,
// the table with its caption, the abstract's heading and text) until an
// element layer registers its own handler for the kind or hosts a view over
// the object's rectangle.
//
// Element renderings are as wide as the document's text width allows, at most
// the theme's figure width. Main thread.

#include "richtext/AttachmentImage.h"
#include "richtext/TextAttachment.h"
#include "theme/PaperTheme.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTextObjectInterface>

#include <memory>

class QTextDocument;

namespace lumivarka {

class AttachmentRegistry;

class AttachmentObjectHandler final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit AttachmentObjectHandler(const PaperTheme& theme = PaperTheme::standard(), QObject* parent = nullptr);

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
        const QTextFormat& format) override;

    // The picture an attachment of the document shows for its format, or a
    // null picture when the format names no attachment of the document.
    AttachmentImage pictureFor(QTextDocument* document, const QTextFormat& format) const;
    // Where the picture sits relative to the baseline (y upwards).
    QRectF boundsFor(QTextDocument* document, const QTextFormat& format) const;

private:
    // The registry of `document`, kept from the last time it was asked for:
    // finding it among the document's children costs more than the rest of
    // a chip's size.
    const AttachmentRegistry* registryOf(QTextDocument* document) const;

    PaperTheme m_theme;
    mutable QPointer<QTextDocument> m_registryDocument;
    mutable QPointer<AttachmentRegistry> m_registry;
    // Element pictures lay out text; layout asks for sizes and pictures over
    // and over, so they are kept until what they show or their width changes.
    // A table's cells are held with its picture rather than read into the
    // fingerprint (reading a hundred thousand cells for each size asked kept
    // the main thread for a while): held, their storage cannot be reused by
    // other rows, and any change to the attachment's rows detaches them from
    // this copy and gives them other storage, so the same storage means the
    // same cells.
    struct CachedPicture {
        QString fingerprint;
        QList<QStringList> cells;
        AttachmentImage picture;
    };
    mutable QHash<const TextAttachment*, CachedPicture> m_cache;
    const CachedPicture* cachedPicture(const TextAttachment& attachment, const QString& fingerprint) const;
};

// Registers a handler for every attachment kind on the document's layout,
// drawing with the theme the text was read with; the handler is a child of
// the document.
void installAttachmentHandlers(QTextDocument& document, const PaperTheme& theme = PaperTheme::standard());

} // namespace lumivarka
