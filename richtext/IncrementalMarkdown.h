#pragma once

// IncrementalMarkdown — the Markdown of a document kept up to date block by
// block, so that writing back an edit costs what the edit touched rather
// than what the paper holds.
//
// A whole write (rebuild()) records where every paragraph of the document
// begins in the Markdown and what the writer carried into it (the ordered
// list it continues, an abstract before it). The document's contentsChange
// marks the paragraphs an edit touched (noteChange()); update() writes only
// those again, plus the ones after them whose carried state changed (a list
// renumbered, an abstract that now ends elsewhere), splices their Markdown
// into the text and reports each changed stretch as a TextSplice trimmed to
// what actually differs.
//
// The result is the text MarkdownRichText::markdown() gives, as long as the
// document's text only changed through edits noteChange() saw: element data
// changed behind the text's back is not seen, and neither is a change the
// document reports inconsistently (then the record drops itself and update()
// answers nothing, asking for a rebuild). A document reports its changes
// once it has a layout. Main thread, like the document.

#include "model/TextSplice.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QTextDocument;

namespace lumivarka {

class IncrementalMarkdown {
public:
    IncrementalMarkdown();
    ~IncrementalMarkdown();
    IncrementalMarkdown(const IncrementalMarkdown&) = delete;
    IncrementalMarkdown& operator=(const IncrementalMarkdown&) = delete;

    // Writes the whole document and records its paragraphs.
    const QString& rebuild(const QTextDocument& document);
    // Forgets the record: the next update() answers nothing.
    void invalidate();
    bool isValid() const;

    // A contentsChange of the document.
    void noteChange(const QTextDocument& document, int position, int removed, int added);
    bool hasChanges() const;

    // Brings the Markdown up to the document; the splices that took the
    // previous Markdown to the new one, none when nothing changed. Nothing
    // without a valid record.
    std::optional<QList<TextSplice>> update(const QTextDocument& document);

    // The Markdown as of the last rebuild() or update().
    const QString& markdown() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace lumivarka
