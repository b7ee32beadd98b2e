#pragma once

// CitationChipPopovers — the citation chips of one editor, edited through
// their popover: a double click on a chip opens it under the chip with the
// cited reference, the picker to cite another, the renamed-key update, the
// linked Zotero item and the library drawer. Picking rewrites the chip in one
// undoable edit; removing takes it out in one undoable edit and writes the
// manuscript at once. A click with Ctrl on a chip opens the library drawer at
// its entry, through the same drawer provider.
//
// Made once per editor view, as its child; at most one popover is open per
// editor, and opening another closes the first. The chip's range is taken
// when the popover opens: when the text no longer holds a citation chip
// there, picking and removing change nothing. Main thread.

#include "bibliography/ChipPopoverHost.h"
#include "bibliography/CitationPopoverView.h"
#include "editor/LibraryDrawerProvider.h"
#include "model/ReferenceSource.h"
#include "references/ZoteroClient.h"
#include "references/ZoteroDesktop.h"
#include "richtext/TextStorage.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>

#include <memory>

namespace lumivarka {

class MarkdownTextView;
class MarkdownTextViewCoordinator;
class PaperColumnTextView;
struct ChipEditKind;

class CitationChipPopovers final : public QObject {
    Q_OBJECT
public:
    // `zoteroBase`: where Zotero's local API answers; `desktop`: hands links
    // and files to Zotero (none: the system's).
    explicit CitationChipPopovers(MarkdownTextView* editor, QUrl zoteroBase = ZoteroClient::defaultBase(),
        std::unique_ptr<ZoteroDesktop> desktop = nullptr);
    ~CitationChipPopovers() override;

    // Opens the popover of the chip at `range` citing `key`, under `rect`
    // (viewport coordinates of the text view).
    void showCitationPopover(TextRange range, const QString& key, QRect rect);
    // The open popover, if any.
    ChipPopoverHost* popover() const { return m_popover; }
    CitationPopoverView* popoverView() const;

    // Puts a chip for `key` in place of the citation chip at `range`, sized
    // for the paragraph it sits in; one undoable edit.
    void replaceCitationChip(TextRange range, const QString& key);
    // Takes the citation chip at `range` out, the caret where it stood.
    void removeCitationChip(TextRange range);
    // Asks the window to rewrite the paper's citations of `oldKey` as
    // `newKey` (citationKeyRenamed).
    void updateRenamedCitation(const QString& oldKey, const QString& newKey);
    // Opens the library drawer at the entry of `key`, or on a new entry with
    // that key when the bibliography has none; nothing without a drawer.
    void openLibrary(const QString& key);

Q_SIGNALS:
    // The writer asked for the paper's citations of a key the bibliography
    // renamed to follow the new key; the window that made these popovers
    // rewrites its paper.
    void citationKeyRenamed(const QString& oldKey, const QString& newKey);

private:
    void chipEditRequested(const ChipEditKind& kind, TextRange range, QRect rect);
    bool holdsCitationChip(TextRange range) const;
    void presentChipPopover(QWidget* content, ChipPopoverHost* host, QRect rect);
    void openSource(const ReferenceSource& source);
    void dismiss();

    QPointer<MarkdownTextView> m_editor;
    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    QPointer<PaperColumnTextView> m_textView;
    QNetworkAccessManager m_network;
    QUrl m_zoteroBase;
    std::unique_ptr<ZoteroDesktop> m_desktop;
    QPointer<ChipPopoverHost> m_popover;
};

} // namespace lumivarka
