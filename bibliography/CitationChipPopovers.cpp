/*
 * Turns requests from the text view into a citation popover, and the popover's signals into
 * document edits, a rename signal, a Zotero request or a drawer call. Opening copies the
 * references, suffixes and cited key into a model, and the handlers keep the range and key of that
 * moment. Since the text can change while the popover is open, the two edit methods check the
 * range against the document again before they write. Both edits then refresh the year suffixes,
 * as the set of cited keys has changed.
 */
#include "bibliography/CitationChipPopovers.h"

#include "editor/BlockElements.h"
#include "editor/CitationSuffixRefresh.h"
#include "editor/ControllerMirroring.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "model/CitationKeyRename.h"
#include "model/PaperNotifications.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"
#include "references/ZoteroSourceOpener.h"
#include "richtext/CitationChip.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttributes.h"

#include <QSet>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

// A null `desktop` is replaced by the system one, so openSource() can dereference m_desktop
// without a test. With no text view nothing is connected, and showCitationPopover() returns at
// once.
CitationChipPopovers::CitationChipPopovers(
    MarkdownTextView* editor, QUrl zoteroBase, std::unique_ptr<ZoteroDesktop> desktop)
    : QObject(editor)
    , m_editor(editor)
    , m_coordinator(editor->coordinator())
    , m_textView(editor->textView())
    , m_zoteroBase(std::move(zoteroBase))
    , m_desktop(desktop != nullptr ? std::move(desktop) : std::make_unique<SystemZoteroDesktop>())
{
    if (m_textView == nullptr)
        return;
    connect(m_textView, &PaperColumnTextView::chipEditRequested, this, &CitationChipPopovers::chipEditRequested);
    connect(m_textView, &PaperColumnTextView::citationTapped, this, &CitationChipPopovers::openLibrary);
}

CitationChipPopovers::~CitationChipPopovers()
{
    // The popover's buttons call back into this object.
    if (m_popover != nullptr) {
        m_popover->disconnect(this);
        m_popover->close();
    }
}

// Requests for other kinds of chip are ignored here.
void CitationChipPopovers::chipEditRequested(const ChipEditKind& kind, TextRange range, QRect rect)
{
    if (kind.kind == ChipEditKind::Kind::citation)
        showCitationPopover(range, kind.text, rect);
}

CitationPopoverView* CitationChipPopovers::popoverView() const
{
    return m_popover != nullptr ? qobject_cast<CitationPopoverView*>(m_popover->content()) : nullptr;
}

// Looks at the document as it is now, not as it was when the range was taken. True also means that
// m_coordinator is set, which the callers rely on.
bool CitationChipPopovers::holdsCitationChip(TextRange range) const
{
    return m_coordinator != nullptr
        && isChipAt(m_coordinator->core().document(), range, TextAttribute::paperCitationKey);
}

void CitationChipPopovers::showCitationPopover(TextRange range, const QString& key, QRect rect)
{
    if (m_coordinator == nullptr || m_textView == nullptr || m_editor == nullptr)
        return;
    const MarkdownTextCore& core = m_coordinator->core();
    const MarkdownTextViewInputs& inputs = m_editor->inputs();

    // One pass gathers all the keys, which the rename lookup below needs complete, and finds the
    // cited reference. When two references share the key, the first one counts.
    QSet<QString> existing;
    std::optional<Reference> reference;
    for (const Reference& candidate : core.references) {
        existing.insert(candidate.key);
        if (!reference.has_value() && candidate.key == key)
            reference = candidate;
    }
    // Linked items are stored under the reference's id, not its key, so a chip whose key matches
    // no reference has no source to open.
    std::optional<ReferenceSource> source;
    if (reference.has_value()) {
        const auto found = inputs.referenceSources.constFind(json::uuidString(reference->id));
        if (found != inputs.referenceSources.constEnd())
            source = *found;
    }

    CitationPopoverModel model;
    model.currentKey = key;
    model.references = core.references;
    model.yearSuffixes = core.citationSuffixes;
    model.renamedKey = CitationKeyRename::resolve(key, inputs.citationKeyRenames, existing);
    model.canOpenSource = source.has_value();
    model.canOpenLibrary = m_coordinator->provider<LibraryDrawerProvider>() != nullptr;
    // Copied out before the model is moved into the view; the update handler below needs it.
    const std::optional<QString> renamedKey = model.renamedKey;

    auto* host = new ChipPopoverHost(m_textView);
    auto* view = new CitationPopoverView(std::move(model));
    QPointer<CitationChipPopovers> self(this);
    connect(view, &CitationPopoverView::pickRequested, this, [self, range](const Reference& picked) {
        if (self == nullptr)
            return;
        self->replaceCitationChip(range, picked.key);
        self->dismiss();
    });
    // Dismissed before the edit, so the keyboard is back in the text by the time
    // removeCitationChip() places the caret.
    connect(view, &CitationPopoverView::removeRequested, this, [self, range] {
        if (self == nullptr)
            return;
        self->dismiss();
        self->removeCitationChip(range);
    });
    connect(view, &CitationPopoverView::updateRenamedRequested, this, [self, key, renamedKey] {
        if (self == nullptr || !renamedKey.has_value())
            return;
        self->updateRenamedCitation(key, *renamedKey);
        self->dismiss();
    });
    connect(view, &CitationPopoverView::openLibraryRequested, this, [self, key] {
        if (self == nullptr)
            return;
        self->dismiss();
        self->openLibrary(key);
    });
    // Connected under the same condition that sets canOpenSource, so the handler can hold the
    // source by value.
    if (source.has_value()) {
        connect(view, &CitationPopoverView::openSourceRequested, this, [self, source = *source] {
            if (self != nullptr)
                self->openSource(source);
        });
    }
    presentChipPopover(view, host, rect);
}

// Replaces the open popover, if there is one. The old one is closed, not dismissed, so an outcome
// the user left unsettled is still committed. This has to happen before m_popover is pointed at
// the new host.
void CitationChipPopovers::presentChipPopover(QWidget* content, ChipPopoverHost* host, QRect rect)
{
    if (m_popover != nullptr) {
        // The keyboard goes to the new popover, not back to the text: the
        // text taking it would close the new one.
        m_popover->session().setFocusReturnTarget(nullptr);
        m_popover->close();
    }
    // Content, focus target and m_popover are in place before the popover appears, so a close
    // straight after showing finds them set.
    host->setContent(content);
    host->session().setFocusReturnTarget(m_textView);
    m_popover = host;
    // `rect` is in viewport coordinates; only its corner needs mapping to the screen, as the size
    // stays the same.
    host->showBelow(QRect(m_textView->viewport()->mapToGlobal(rect.topLeft()), rect.size()));
}

void CitationChipPopovers::dismiss()
{
    if (m_popover != nullptr)
        m_popover->session().dismiss();
}

// The answer may come after the popover has closed, so the callback holds the view and this object
// through guarded pointers. A failure keeps the popover open and shows the message in it.
void CitationChipPopovers::openSource(const ReferenceSource& source)
{
    CitationPopoverView* view = popoverView();
    if (view == nullptr)
        return;
    view->setOpeningSource(true);
    const ZoteroSourceOpener opener(ZoteroClient(m_network, m_zoteroBase), *m_desktop);
    QPointer<CitationChipPopovers> self(this);
    opener.openLinkedItem(
        source, view, [self, view = QPointer<CitationPopoverView>(view)](std::optional<QString> failure) {
            if (view == nullptr)
                return;
            view->setOpeningSource(false);
            if (failure.has_value())
                view->setOpenFailure(std::move(failure));
            else if (self != nullptr && self->popoverView() == view)
                self->dismiss();
        });
}

void CitationChipPopovers::replaceCitationChip(TextRange range, const QString& key)
{
    if (!holdsCitationChip(range) || m_textView == nullptr)
        return;
    const MarkdownTextCore& core = m_coordinator->core();
    // The chip is built for the heading level of its paragraph: level 2 is passed on, while 0 or
    // no level becomes nullopt.
    const std::optional<int> level = headingLevel(core.document(), range.location);
    const StyledText chip = makeCitationChip(key, core.references, core.citationSuffixes.value(key), core.theme,
        level.has_value() && *level > 0 ? level : std::nullopt);
    // When the edit is refused, the suffixes and the Markdown stay untouched.
    if (!m_coordinator->replaceProgrammatically(range.location, range.length, chip))
        return;
    // The cited keys changed: a pair of "a" and "b" may have come or gone.
    refreshCitationSuffixes(*m_coordinator);
    m_coordinator->scheduleMarkdownSync(false);
}

// Replaces the chip with an empty string, then refreshes the suffixes and the mirroring before the
// Markdown is written, so that the write comes after both.
void CitationChipPopovers::removeCitationChip(TextRange range)
{
    if (!holdsCitationChip(range) || m_textView == nullptr)
        return;
    if (!m_coordinator->replaceProgrammatically(range.location, range.length, QString()))
        return;
    refreshCitationSuffixes(*m_coordinator);
    m_coordinator->mirroring().refresh();
    m_coordinator->syncMarkdownNow();
    // Read after the removal and the refreshes, as the text is shorter now. A chip at 40 in a text
    // that now has 38 characters puts the caret at 38.
    const int length = textLength(m_coordinator->core().document());
    m_textView->setSelection(TextRange{std::min(range.location, length), 0});
}

void CitationChipPopovers::updateRenamedCitation(const QString& oldKey, const QString& newKey)
{
    Q_EMIT citationKeyRenamed(oldKey, newKey);
}

// Serves both the popover's button and a tap on a chip, so it needs no open popover. The key is
// compared exactly, including case: with "Smith2020" in the bibliography, "smith2020" opens a new
// entry.
void CitationChipPopovers::openLibrary(const QString& key)
{
    if (m_coordinator == nullptr)
        return;
    LibraryDrawerProvider* drawer = m_coordinator->provider<LibraryDrawerProvider>();
    if (drawer == nullptr)
        return;
    const QList<Reference>& references = m_coordinator->core().references;
    const bool known = std::any_of(
        references.begin(), references.end(), [&](const Reference& reference) { return reference.key == key; });
    drawer->openBibliographyLibrary(
        known ? BibliographyLibraryFocus::entry(key) : BibliographyLibraryFocus::newEntry(key));
}

} // namespace lumivarka
