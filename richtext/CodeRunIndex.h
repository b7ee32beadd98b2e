#pragma once

// CodeRunIndex — where a text's code cells and value pills stand, found by
// one walk of the text and kept until the text changes. A code run reads them
// many times over (the plots' cache keys, the pills to capture, the cells
// that define values, the pill redraw, the stale marks, the bound tables and
// figures); a long paper is walked once for all of them.
//
// The index counts the document's content changes (format changes included)
// as its revision; a snapshot carries the revision it was made at, and
// current() makes a new one when the count moved. The positions of a snapshot
// hold only while its revision is the index's: a caller that waited (for an
// asynchronous capture) asks for current() again rather than keeping one.
// Attachments are shared, not copied: a cell's source and language are read
// from the cell, which changes them without an edit of the text.
//
// One per QTextDocument, a child of it made on first use. Main thread.

#include "model/ComputeLanguage.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTextCharFormat>

#include <memory>

class QTextDocument;

namespace lumivarka {

class CodeBlockTextAttachment;
class TextAttachment;

class CodeRunIndex final : public QObject {
    Q_OBJECT
public:
    // A registered attachment character.
    struct Attachment {
        int position = 0;
        QTextCharFormat format;
        std::shared_ptr<TextAttachment> attachment;
    };
    // A code cell's character (LaTeX cells included).
    struct Cell {
        int position = 0;
        std::shared_ptr<CodeBlockTextAttachment> cell;
    };
    // A value pill's character: an attachment character whose format names
    // an expression and a language of the three.
    struct Pill {
        int position = 0;
        QString expression;
        ComputeLanguage language = ComputeLanguage::python;
        QTextCharFormat format;
    };
    struct Snapshot {
        quint64 revision = 0;
        // Each in text order.
        QList<Attachment> attachments;
        QList<Cell> cells;
        QList<Pill> pills;
    };

    // The index of `document`, made on first use; making it leaves the text
    // as it is.
    static CodeRunIndex& of(const QTextDocument& document);

    // The text as it stands now: the last snapshot while the text did not
    // change since, a new one otherwise.
    std::shared_ptr<const Snapshot> current();
    quint64 revision() const { return m_revision; }
    bool isCurrent(const Snapshot& snapshot) const { return snapshot.revision == m_revision; }

private:
    explicit CodeRunIndex(QTextDocument* document);

    QTextDocument* m_document;
    quint64 m_revision = 1;
    std::shared_ptr<const Snapshot> m_snapshot;
};

} // namespace lumivarka
