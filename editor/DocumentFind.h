#pragma once

// DocumentFind — the search engine of the editor's find bar: every match of
// a query in the running text and inside the block elements, in one ordered
// list, and the choice of the current match when the user steps.
//
// Matching is literal, ignoring case and diacritics ("resume" finds
// "Résumé", also when the accent is a combining mark of its own). The text is
// scanned from its start; after a match the scan goes on behind it, so
// matches never overlap. What is searched:
//   - the running text, object replacement characters included (one per
//     element or chip): a prose match per occurrence;
//   - a figure's caption, a table's caption and cells, a code cell's output:
//     one element match for the element, however often the query occurs;
//   - a code cell's source and an abstract's text: a match per occurrence,
//     with its range inside that text.
// Inline chips and math are not searched.
//
// The list is ordered by the location in the running text (an element's
// matches at its character's location); at one location prose and element
// matches come first, then the inner matches by their inner location.
//
// Pure functions of the document; main thread (they read attachments).

#include "editor/EditorController.h"
#include "richtext/TextStorage.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTextDocument;
class QWidget;

namespace lumivarka {

class AbstractTextAttachment;
class TextAttachment;

struct EditorFindMatch {
    enum class Kind {
        prose, // `range` in the running text
        element, // the element as a whole; no inner range
        code, // `range` in the code cell's source
        abstract, // `range` in the abstract's text
    };

    // In the running text; an element's character for the other kinds.
    int location = 0;
    Kind kind = Kind::prose;
    std::shared_ptr<TextAttachment> attachment; // none for prose
    TextRange range;

    friend bool operator==(const EditorFindMatch&, const EditorFindMatch&) = default;
};

// The ranges of the non-overlapping occurrences of `query` in `text`,
// ignoring case and diacritics, in text order; none for an empty query.
QList<TextRange> findOccurrences(const QString& text, const QString& query);
// Whether `query` occurs in `text`, by the same rules.
bool containsIgnoringCaseAndDiacritics(const QString& text, const QString& query);

// Every match of `query` in the document, ordered as above. `abstractText`
// gives the text an abstract is searched in.
QList<EditorFindMatch> collectFindMatches(const QTextDocument& document, const QString& query,
    const std::function<QString(const AbstractTextAttachment&)>& abstractText);

// The index of the match to show among `matches` (not empty), for a caret at
// `caret` and the match chosen last. Stepping continues from the last match
// while the caret still stands at it, or while it lies inside a code cell or
// abstract (whose selection is elsewhere); otherwise it starts from the
// caret: next takes the first match after it, previous the last before it,
// wrapping around; no direction takes the first match at or after it.
qsizetype chooseFindMatch(const QList<EditorFindMatch>& matches, int caret, std::optional<qsizetype> lastIndex,
    std::optional<FindDirection> direction);

// What the view of an element with an editor of its own (a code cell's
// source, an abstract's text) offers find. Such a view implements it beside
// QWidget; find reaches it through the element's hosted view.
class ElementFindTarget {
public:
    virtual ~ElementFindTarget() = default;
    // The plain text its editor shows.
    virtual QString findableText() const = 0;
    // Shows `range` of that text selected, expanding a collapsed element
    // first; false when the range does not fit the text.
    virtual bool revealFindRange(TextRange range) = 0;
    // The editor that gets the keyboard focus back when find ends.
    virtual QWidget* findFocusWidget() const = 0;
};

// The plain text of a table as find searches it: the caption, then every
// cell of every row in row order, joined by line feeds.
QString tableSearchText(const QString& caption, const QList<QStringList>& rows);

} // namespace lumivarka
