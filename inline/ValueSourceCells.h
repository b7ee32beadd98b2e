#pragma once

// From a value pill to the code cell that computes it: the pill's expression
// and language as its character carries them, the runnable code cells of the
// text in text order, and the cell among them that defines the pill's value
// (the last cell of the value's language that assigns the value's leading
// name; dotted R names such as my.df included). Main thread.

#include "model/ComputeLanguage.h"
#include "richtext/TextStorage.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QTextDocument;

namespace lumivarka {

class CodeBlockContainerView;
class CodeBlockTextAttachment;
class MarkdownTextViewCoordinator;
class TextAttachment;

struct ValuePillReference {
    QString expression;
    ComputeLanguage language = ComputeLanguage::python;

    friend bool operator==(const ValuePillReference&, const ValuePillReference&) = default;
};

// One Python or R code cell of the text (LaTeX cells never define values).
struct ValueCodeCell {
    std::shared_ptr<CodeBlockTextAttachment> attachment;
    ComputeLanguage language = ComputeLanguage::python;
    QString source;
    TextRange range;
};

// The pill at `location`: its expression and a language of the three. None
// at or beyond the text's end, without an expression, or for another language.
std::optional<ValuePillReference> valuePillReference(const QTextDocument& text, std::optional<int> location);

// Every Python and R code cell of the text, in text order.
QList<ValueCodeCell> collectValueCodeCells(const QTextDocument& text);

// The position in `cells` of the cell that defines `expression`.
std::optional<qsizetype> definingValueCell(
    const QString& expression, ComputeLanguage language, const QList<ValueCodeCell>& cells);

// The cell defining the pill at `location`, or none.
std::optional<ValueCodeCell> valueSourceCell(const QTextDocument& text, std::optional<int> location);

// The view of `cell` in the editor, when the cell is in its text and has one
// now.
CodeBlockContainerView* codeCellView(const MarkdownTextViewCoordinator& coordinator, const TextAttachment* cell);

} // namespace lumivarka
