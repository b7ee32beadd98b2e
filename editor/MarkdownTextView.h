#pragma once

// MarkdownTextView — the editor as the window sees it: a widget holding the
// column text view (PaperColumnTextView.h), made over a text core, with the
// paper's Markdown and files reached through bindings.
//
// The window makes it once with its inputs and the window's EditorController
// and hands it new inputs whenever they may have changed (applyInputs(), or
// followPaper() to have that done on every change of the paper). Every
// input is compared with the value applied last, and nothing happens when it
// is unchanged: only a changed look, media map or Markdown text costs a full
// re-render; a changed reference list rebuilds the citation chips, a changed
// supplement list the supplement references.
//
// When the widget goes, its coordinator stays for one more turn of the event
// loop to write pending text into the paper and shut its compute side down.
//
// Main thread only.

#include "editor/Binding.h"
#include "editor/CommentHighlights.h"
#include "editor/EditorController.h"
#include "editor/EditorHeaderSource.h"
#include "editor/EditorLook.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "model/CitationKeyRename.h"
#include "model/ComputeCache.h"
#include "model/DataSourceRef.h"
#include "model/ReferenceSource.h"
#include "model/Supplement.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace lumivarka {

class EditorController;
class ManuscriptPlaces;
class PaperColumnTextView;
class PaperContent;

struct MarkdownTextViewInputs {
    Binding<QString> markdown;
    QList<Reference> references;
    QList<Supplement> supplements;
    QMap<QString, CitationKeyRename> citationKeyRenames;
    QMap<QString, ReferenceSource> referenceSources;
    EditorLook look;
    Binding<QMap<QString, QByteArray>> media;
    Binding<ComputeCache> computeCache;
    Binding<QList<DataSourceRef>> dataSources;
    Binding<QList<DataSourceRef>> scriptSources;
    // The paper's settings id: every per-paper notification is matched
    // against it.
    QUuid documentID;
    bool isEditable = true;
    // Whether a long text given when the view is made is read in steps from
    // the event loop (PaperInputs::loadMarkdownInSteps()); the view takes no
    // edit until it is in.
    bool loadsInSteps = false;
    // When present, shown instead of the binding's text.
    std::optional<QString> previewMarkdown;
    // Makes the header shown above the text; asked again when the signature
    // changes. None: no header.
    EditorHeaderSource* header = nullptr;
    int headerSignature = 0;
    double headerHeight = 0;
    // The comment anchors to paint (CommentHighlights.h); every update of
    // the inputs hands them to the editor.
    QList<PaperCommentHighlight> commentHighlights;
    // Where the caret goes when a merge changed the manuscript; none: it
    // follows the change of the text.
    const ManuscriptPlaces* manuscriptPlaces = nullptr;

    // The inputs of an open paper: bindings to its manuscript, media and
    // compute records, and the values of its settings.
    static MarkdownTextViewInputs forPaper(PaperContent& paper);
    // Refreshes the paper's part of `inputs`, keeping the window's part
    // (editable, preview, header).
    static void refreshFromPaper(MarkdownTextViewInputs& inputs, PaperContent& paper);
};

class MarkdownTextView final : public QWidget {
    Q_OBJECT
public:
    MarkdownTextView(EditorController* controller, const MarkdownTextViewInputs& inputs, QWidget* parent = nullptr);
    ~MarkdownTextView() override;

    PaperColumnTextView* textView() const { return m_textView; }
    MarkdownTextViewCoordinator* coordinator() const { return m_coordinator; }
    const MarkdownTextViewInputs& inputs() const { return m_inputs; }
    // Whether the text the view last loaded was simplified in the reading
    // (see MarkdownRichText::ReadResult).
    bool loadedTextSimplified() const;
    // While the text is read in steps, how far that has come, from 0 to 1.
    std::optional<double> loadProgress() const;

    // Applies the inputs, each only when it changed.
    void applyInputs(const MarkdownTextViewInputs& inputs);
    // Applies the paper's current values now and after every change of its
    // manuscript, settings or media, for as long as both exist. A paper
    // document's comment highlights are refreshed from its CRDT store now
    // and on every PaperDocument::commentsChanged() (none while a preview is
    // shown); its PaperDocument::editorFlushRequested() has the coordinator
    // write pending text, also in the turn the coordinator outlives the view.
    void followPaper(PaperContent* paper);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void claimInitialFocus();

    int m_appliedHeaderSignature = 0;
    bool m_didInitialFocus = false;

    QPointer<MarkdownTextViewCoordinator> m_coordinator; // no parent while the view lives
    PaperColumnTextView* m_textView = nullptr; // child
    MarkdownTextViewInputs m_inputs;
    QPointer<PaperContent> m_followedPaper;
    QList<QMetaObject::Connection> m_paperConnections;
    // Kept past this view: the coordinator's, ended with it.
    QMetaObject::Connection m_flushConnection;
};

} // namespace lumivarka
