#pragma once

// RevisionViewing — the saved version a paper window compares with the
// current text, if any, and what that comparison needs: the version's text
// from the paper's CRDT history, both texts as the reader sees them (without
// Markdown syntax), and restoring the version.
//
// A version's text is available when its heads decode as Base64 into whole
// 32-byte change hashes that this copy's history holds; a version recorded
// elsewhere and not merged yet, or one recorded before heads were kept, has
// none. Nothing is cached: the text is read again on every question, so a
// merge that brings the missing changes makes the text available.
//
// Restoring writes the version's text as one edit of the editor, named
// "Restore Version", which Undo takes back; it is refused (with a beep)
// where the paper cannot be edited and when the text is unavailable. History
// is not rewound: the next save records the restored text as a new version.
//
// Main thread only.

#include "document/SavedRevision.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace lumivarka {

class MarkdownTextView;
class PaperDocument;

class RevisionViewing final : public QObject {
    Q_OBJECT
public:
    explicit RevisionViewing(PaperDocument* document, QObject* parent = nullptr);

    const std::optional<SavedRevision>& viewingRevision() const { return m_viewing; }
    void setViewingRevision(const std::optional<SavedRevision>& revision);

    // The Markdown of `revision` in `document`'s history; none when unavailable.
    static std::optional<QString> revisionText(const PaperDocument& document, const SavedRevision& revision);
    // The viewed version's Markdown, when one is viewed and available.
    std::optional<QString> viewedText() const;
    // `markdown` as the reader sees it: rendered with the standard theme, its
    // plain characters with each embedded element as its words: a chip's
    // label, a formula between dollar signs, an equation's or code cell's
    // source, "Figure 2: caption", "Table 1: caption" and the table's rows
    // (cells joined by " | "), an abstract's text.
    static QString displayText(const QString& markdown);

    // The banner's title: "Viewing <author> · <time>".
    QString authorName() const;

    // True when the version's text is now the paper's, through `editor`.
    bool restore(MarkdownTextView* editor, bool isEditable);

Q_SIGNALS:
    void viewingRevisionChanged();

private:
    QPointer<PaperDocument> m_document;
    std::optional<SavedRevision> m_viewing;
};

} // namespace lumivarka
