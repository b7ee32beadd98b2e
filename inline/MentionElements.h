#pragma once

// MentionElements — the @-mentions and inline insertions of one editor: it
// is the editor's mention search (an "@" opens a panel of citations, Zotero
// items, figures, tables, equations, supplements and values at the caret;
// a pick replaces the "@" and the query by a chip), its inline insertions
// (citation and value chips at the caret, inline math through the math
// layer) and its pickers (value and cross-reference menus at the caret, the
// image file picker).
//
// Made once per editor view, as its child; its providers are registered on
// the window's registry while it lives. Main thread.

#include "editor/EditorProviderRegistry.h"
#include "editor/InlineInsertionProvider.h"
#include "editor/MentionSearchProvider.h"
#include "editor/PickerProvider.h"
#include "editor/ProviderRegistration.h"
#include "inline/ChipSelection.h"
#include "inline/MentionCandidates.h"
#include "inline/MentionSearchSession.h"
#include "model/ReferenceSource.h"
#include "references/ZoteroDesktop.h"
#include "references/ZoteroMentionSource.h"
#include "richtext/StyledText.h"
#include "richtext/TextStorage.h"

#include <QMap>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

namespace lumivarka {

class MarkdownTextView;
class MarkdownTextViewCoordinator;
class PaperColumnTextView;
class TextAttachment;

// One numbered figure, table or display equation of the text.
struct ReferenceableElement {
    TextRange range; // the attachment character carrying the number
    ReferenceKind kind = ReferenceKind::figure;
    int number = 0;
    QString caption;
    std::optional<QString> id;
    std::shared_ptr<TextAttachment> attachment;
};

class MentionElements final : public QObject,
                              public MentionSearchProvider,
                              public InlineInsertionProvider,
                              public PickerProvider {
    Q_OBJECT
public:
    // The hint row shown while Zotero refuses other applications.
    static const QString zoteroDisabledHint;
    static const QString noValuesMessage;
    static const QString nothingToReferenceMessage;

    // `zoteroBase`: where Zotero's local API answers; `desktop`: launches
    // Zotero for the hint row (none: the system's).
    explicit MentionElements(MarkdownTextView* editor, QUrl zoteroBase = ZoteroClient::defaultBase(),
        std::unique_ptr<ZoteroDesktop> desktop = nullptr);
    ~MentionElements() override;

    MentionSearchSession& session() { return m_session; }
    ZoteroMentionSource& zoteroSource() { return m_zotero; }
    const std::optional<int>& mentionLocation() const { return m_mentionLocation; }
    // The selected look of the chips in the text's selection.
    ChipSelection& chipSelection() { return *m_chipSelection; }
    // The menu a picker shows while it is up.
    QMenu* pickerMenu() const { return m_menu; }

    // MentionSearchProvider
    void beginMentionSearch() override;
    void refreshMentionSearch() override;
    void mentionSearchChangeComing(const std::optional<QString>& replacement) override;

    // InlineInsertionProvider
    void insertCitation(const QString& key) override;
    void insertValueReference(const QString& expression, ComputeLanguage language) override;

    // PickerProvider
    void presentImagePicker() override;
    void presentValueReferencePicker() override;
    void presentCrossReferencePicker() override;

    // The text typed after the "@", or none when the search no longer applies.
    std::optional<QString> currentMentionQuery() const;
    void refreshMentionPanel();
    void closeMentionIfCaretLeft();
    // Replaces the "@" and the query by the candidate's chip.
    void insertMentionPick(const MentionCandidate& candidate);
    // All numbered figures, tables and equations, in text order.
    QList<ReferenceableElement> referenceableElements() const;
    QSet<QString> usedElementIDs() const;
    QList<MentionSupplementCandidate> mentionSupplementCandidates() const;
    QList<MentionValueCandidate> liveValueCandidates() const;
    // The link map of the bibliography as this editor knows it now.
    QMap<QString, ReferenceSource> referenceSources() const;

Q_SIGNALS:
    // "Add reference…" in the panel: the bibliography library is to open on
    // a new entry.
    void bibliographyLibraryRequested();

private:
    PaperColumnTextView* textView() const;
    QRect anchorRectFor(int location) const;
    void endSearch();
    StyledText leadingSpaceIfNeeded(int location, std::optional<int> headingLevel) const;
    std::optional<ReferenceableElement> findElement(std::optional<QString> id, ReferenceKind kind, int number) const;
    // A chip for an element, and the id the element gets with it when it
    // has none yet.
    struct ElementChip {
        StyledText chip;
        std::optional<ReferenceableElement> unnamed;
        QString id;
    };
    // The element's chip; an element without id is given a fresh one only
    // once the chip goes into the text (replaceWithChip).
    std::optional<ElementChip> elementChip(
        std::optional<QString> id, ReferenceKind kind, int number, std::optional<int> headingLevel) const;
    StyledText makeValuePill(
        const QString& expression, ComputeLanguage language, std::optional<int> headingLevel) const;
    // Replaces [location, location + length) by `content`, puts the caret
    // after it and the typing in body style; false when the text refused.
    // With `naming`, its element gets its id in the same undo step.
    bool replaceWithChip(int location, int length, const StyledText& content, const ElementChip* naming = nullptr);
    void presentMentionMenu(const QString& emptyText, bool (MentionElements::*builder)(QMenu&));
    // Where a menu of `size` opens at the caret: the top left corner, global.
    QPoint menuPlace(QSize size) const;
    bool buildValueMenu(QMenu& menu);
    bool buildReferenceMenu(QMenu& menu);
    void insertPickedChip(const StyledText& content, const ElementChip* naming = nullptr);
    void resetMenuPick();
    std::pair<QList<MentionElementCandidate>, QList<MentionValueCandidate>> mentionElementAndValueCandidates();

    QPointer<MarkdownTextView> m_editor;
    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    QNetworkAccessManager m_network;
    ZoteroMentionSource m_zotero;
    std::unique_ptr<ZoteroDesktop> m_desktop;
    MentionSearchSession m_session;
    std::optional<int> m_mentionLocation;
    bool m_mentionInsertsAtCaret = false;
    std::optional<std::pair<QList<MentionElementCandidate>, QList<MentionValueCandidate>>> m_mentionCandidates;
    // Links made by picks here that the paper's inputs may not show yet.
    QMap<QString, ReferenceSource> m_adoptedSources;
    QPointer<QMenu> m_menu;
    std::unique_ptr<ChipSelection> m_chipSelection;
    ProviderRegistration m_searchRegistration;
    ProviderRegistration m_insertionRegistration;
    ProviderRegistration m_pickerRegistration;
};

} // namespace lumivarka
