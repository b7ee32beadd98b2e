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
//
// A whole write of a long text need not hold the main thread: beginRewrite()
// copies what the writer reads, runRewrite() writes that copy on any thread,
// and adoptRewrite() makes the result the record, carrying over the edits
// noted since the copy was taken, so that update() then writes just those.

#include "model/TextSplice.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QTextDocument;

namespace lumivarka {

class StyledText;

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

    // The Markdown as of the last rebuild() or update(); empty once the
    // record is dropped.
    const QString& markdown() const;
    // Takes `markdown`, equal to the record's Markdown, as the record's own,
    // so that the two share one copy (a paper's text and the record of it
    // need not be held twice). False, changing nothing, when they differ or
    // there is no record.
    bool shareMarkdown(const QString& markdown);

    // How many paragraphs rebuild() and update() wrote, all told: what a
    // whole write on this thread would have cost shows here.
    qsizetype paragraphsWritten() const;

    // The characters of the paragraphs edited since the last update().
    qsizetype changedCharacters(const QTextDocument& document) const;

    // A whole write of a copy of the document; the one taken last is the
    // only one adoptRewrite() takes. With `base`, the Markdown the caller
    // last handed on, the write also finds the splices from it.
    class Rewrite;
    std::shared_ptr<Rewrite> beginRewrite(const QTextDocument& document, const std::optional<QString>& base = {});
    // The same for a document that holds just `filledFrom`, filled in from
    // it and not edited since: the writer reads the text, not a copy of the
    // document, and reads it when the rewrite runs.
    std::shared_ptr<Rewrite> beginRewriteOfFilled(const QTextDocument& document, const StyledText& filledFrom);
    // The same with the copy taken a stretch of paragraphs at a time by
    // copyRewriteStep(), the main thread doing other work in between (a key
    // typed meanwhile waits for one stretch, not for the whole text). An
    // edit of the text before the copy is whole drops the rewrite.
    std::shared_ptr<Rewrite> beginRewriteInSteps(const QTextDocument& document);
    // Copies about `paragraphs` more; true once the copy is whole. Nothing,
    // false, for a rewrite dropped or no longer the latest.
    bool copyRewriteStep(const QTextDocument& document, Rewrite& rewrite, qsizetype paragraphs);
    // Whether the rewrite's copy is still being taken; runRewrite() writes
    // nothing then.
    static bool isCopying(const Rewrite& rewrite);
    bool isRewriting() const;
    // Forgets the rewrite under way; its result is not taken.
    void dropRewrite();
    // Any thread; touches nothing but the rewrite.
    static void runRewrite(Rewrite& rewrite);
    static const QString& rewrittenMarkdown(const Rewrite& rewrite);
    // The splices from the base to the rewritten Markdown, in order.
    static const QList<TextSplice>& rewriteSplices(const Rewrite& rewrite);
    // Makes the rewrite the record with the edits noted since it began;
    // false, leaving the record as it was, when it is not the latest one or
    // an edit since cannot be carried over.
    bool adoptRewrite(const Rewrite& rewrite);

private:
    // Drops the record and keeps a rewrite under way.
    void invalidateRecord();
    // A rewrite of `document` as it is, the latest one, with the edits
    // noted from now on; copied in steps or, by the caller, at once.
    std::shared_ptr<Rewrite> newRewrite(const QTextDocument& document, bool inSteps);

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace lumivarka
