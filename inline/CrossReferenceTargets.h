#pragma once

// What a cross-reference chip may point at: the numbered figures, tables and
// display equations of the text and the paper's supplements, as the
// cross-reference popover offers them.
//
// An element without an id is offered under a provisional id, the smallest
// free one of its kind; it enters the text only when the element is chosen.
// Provisional ids are worked out afresh at each opening, so the same element
// keeps its provisional id while the set of used ids stays the same.
//
// Main thread.

#include "model/DocumentLabels.h"
#include "model/ReferenceKind.h"
#include "model/Supplement.h"
#include "richtext/TextStorage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QTextDocument;

namespace lumivarka {

class MarkdownTextViewCoordinator;
class TextAttachment;

// One numbered figure, table or display equation of the text.
struct CrossReferenceElement {
    TextRange range; // its attachment character
    ReferenceKind kind = ReferenceKind::figure;
    qint64 number = 0;
    std::optional<QString> id;
    std::shared_ptr<TextAttachment> attachment;
};

// The numbered elements in text order: figure attachments with
// paperFigureNumber, table attachments with paperTableNumber and code-block
// attachments (display equations) with paperEquationNumber. A table's or an
// equation's own id comes before the paperElementID attribute.
QList<CrossReferenceElement> crossReferenceElements(const QTextDocument& text);

// Every id the text uses: paperElementID values and the ids of table and
// code-block attachments.
QSet<QString> usedElementIDsInText(const QTextDocument& text);

struct CrossReferenceTarget {
    QString id;
    QString kind; // "Figure", "Fig.", "Supplement", ... in the document's language
    QString label; // the kind and the number: "Figure 2", "Supplement 1"
    friend bool operator==(const CrossReferenceTarget&, const CrossReferenceTarget&) = default;
};

struct CrossReferenceTargets {
    QList<CrossReferenceTarget> targets; // elements in text order, then supplements
    QHash<QString, CrossReferenceElement> elements; // by (possibly provisional) id
};

CrossReferenceTargets crossReferenceTargets(
    const QTextDocument& text, const QList<Supplement>& supplements, const DocumentLabels& labels);

// Gives the figure, table or equation whose character is at `location` the id
// `id`: the character is replaced by a copy of the element that carries it,
// through the editor's own edit, so that the undo step it falls into takes
// the id away again. A reference that asks for the id records both in one
// step. False when `attachment` is not at `location` any more.
bool giveElementID(MarkdownTextViewCoordinator& coordinator, int location,
    const std::shared_ptr<TextAttachment>& attachment, const QString& id);

} // namespace lumivarka
