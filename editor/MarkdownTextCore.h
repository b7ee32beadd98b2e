#pragma once

// MarkdownTextCore — the editor's text document together with the inputs the
// Markdown reader needs, and the rendering of the manuscript's Markdown into
// that document.
//
// One core per editor coordinator, made when the editor is set up and kept
// for its whole life. The column text view shows the core's document, so
// everything the user types lands in it, and every render replaces its whole
// content. The core never reads the paper: the editor view copies the theme,
// references, media, supplements and compute cache into it before each
// render. Changing an input has no effect until the next render.
//
// The document's own undo is off for good; the text view's undo recorder
// (TextUndoRecorder.h) keeps the text's undo. A render is not an edit: it
// records nothing.
//
// Main thread only.

#include "editor/AttachmentAdopter.h"
#include "editor/CitationSuffixSource.h"
#include "model/ComputeCache.h"
#include "model/Reference.h"
#include "model/Supplement.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTextCursor>

#include <memory>
#include <optional>

class QTextDocument;

namespace lumivarka {

class MarkdownTextCore {
public:
    MarkdownTextCore();
    ~MarkdownTextCore();
    MarkdownTextCore(const MarkdownTextCore&) = delete;
    MarkdownTextCore& operator=(const MarkdownTextCore&) = delete;

    // The editor's text. Owned by the core; the text view shows it.
    QTextDocument& document() { return *m_document; }
    const QTextDocument& document() const { return *m_document; }

    PaperTheme theme = PaperTheme::standard();
    QList<Reference> references;
    QMap<QString, QByteArray> media;
    QList<Supplement> supplements;
    // The year suffixes of the last rendered Markdown; written only by
    // renderMarkdown().
    QMap<QString, QString> citationSuffixes;
    // Whether the last rendered Markdown held what the editor's dialect has
    // no form for, flattened in the rendering; written only by
    // completedRendering(). The window says so once after opening a paper.
    bool renderingSimplified = false;
    ComputeCache computeCache;

    // Set by the subsystems that provide them (not owned; they must outlive
    // the core or be unset first); without a source no key has a suffix,
    // without an adopter every render makes new attachments.
    void setCitationSuffixSource(const CitationSuffixSource* source) { m_citationSuffixSource = source; }
    void setAttachmentAdopter(AttachmentAdopter* adopter) { m_attachmentAdopter = adopter; }

    // Replaces the whole text with the rendering of `markdown`: the reader's
    // styled text, citation chips relabelled with the year suffixes, every
    // abstract given the same suffixes, and (with `adoptsAttachments`) the
    // current attachment objects handed over where their content matches.
    // With `changedFrom`, the Markdown shown until a change from outside,
    // the blocks that change touched forget the source they were read from
    // (MarkdownRichText::forgetChangedSources).
    void renderMarkdown(const QString& markdown, bool adoptsAttachments, const QString* changedFrom = nullptr);

    // The rendering, without putting it into the document.
    StyledText renderedText(const QString& markdown);
    // What renderedText() does once the reader has read `markdown` (a
    // reading in steps): the citation suffixes.
    StyledText completedRendering(const QString& markdown, MarkdownRichText::ReadResult read);
    // Makes the attachment handlers of the current theme, as a render does
    // first.
    void prepareRendering() { installHandlersIfNeeded(); }

    // A cursor selecting [location, location + length); none when the range
    // does not lie in the text.
    std::optional<QTextCursor> textRange(int location, int length) const;

private:
    void installHandlersIfNeeded();

    std::unique_ptr<QTextDocument> m_document;
    std::optional<PaperTheme> m_handlerTheme;
    const CitationSuffixSource* m_citationSuffixSource = nullptr;
    AttachmentAdopter* m_attachmentAdopter = nullptr;
};

// Relabels the citation chips of `text` whose year suffix differs from the
// suffix of their key (none: the empty suffix), keeping each chip's heading
// level, and gives every abstract the suffix map. Chips already right are
// left as they are.
void applyCitationSuffixes(StyledText& text, const QMap<QString, QString>& suffixes, const QList<Reference>& references,
    const PaperTheme& theme);

} // namespace lumivarka
