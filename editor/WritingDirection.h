#pragma once

// WritingDirection — keeps a document's default text direction fixed
// left-to-right while its text holds nothing written right-to-left.
//
// With the direction left to the text, Qt works out each paragraph's
// direction from its characters every time it lays the paragraph out or
// only moves it; after an edit it moves every later paragraph, so that work
// grows with the text below the caret. For a text without right-to-left
// characters the answer is left-to-right anyway, so fixing it changes
// nothing on screen. The first right-to-left character that comes in gives
// the direction back to the text until the next whole-text load.
//
// Lives as a child of its document; main thread only.

#include <QObject>

class QTextDocument;

namespace lumivarka {

class WritingDirection : public QObject {
    Q_OBJECT

public:
    explicit WritingDirection(QTextDocument* document);

    // Whether the direction is fixed left-to-right now.
    bool isFixedLeftToRight() const { return m_fixed; }

    // Whether the document's characters in [from, from + length) include one
    // that is written, or asks to be laid out, right-to-left.
    static bool containsRightToLeft(const QTextDocument& document, int from, int length);

private:
    void contentsChanged(int from, int removed, int added);
    void setFixed(bool fixed);

    QTextDocument* m_document;
    bool m_fixed = false;
};

} // namespace lumivarka
