/*
 * Finds a place in the editor's document and moves the view there, walking the blocks and
 * fragments afresh on every call, so no index has to be kept in step with edits. The public entry
 * points check the coordinator and its text view, work out a range, and mostly hand it to
 * reveal(), which checks neither pointer. Abstracts need a search of their own, because their
 * content lives on the attachment and the document holds only an object character for them.
 * Citation flashes go into the text view's extra selections, a list shared with other highlights,
 * and a timer takes them out again.
 */
#include "elements/ElementHandlersReveal.h"

#include "editor/ElementObservers.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/SupplementViewer.h"
#include "elements/AbstractContainerView.h"
#include "elements/CodeBlockContainerView.h"
#include "model/DocumentLanguage.h"
#include "model/LanguageLabels.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/MarkdownOffsetMap.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/TextAttributes.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// A stretch of equally formatted characters, in document positions. Equal neighbours merge into
// one fragment, so a run with an attachment can be longer than one character.
struct Run {
    int position = 0;
    int length = 0;
    QTextCharFormat format;
    std::shared_ptr<TextAttachment> attachment;
};

// Every format run of the text, in text order, with its attachment when it
// has one.
template <typename Visit>
void forEachRun(const QTextDocument& document, Visit&& visit)
{
    // Without a registry the walk still visits each run, only with a null attachment, so searches
    // by format attribute keep working.
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            Run run{fragment.position(), fragment.length(), fragment.charFormat(), nullptr};
            if (registry != nullptr && isAttachmentFormat(run.format))
                run.attachment = registry->attachment(run.format);
            // A visitor that returns false ends the whole walk, not just the current block.
            if (!visit(run))
                return;
        }
    }
}

QString abstractLabel(const AbstractTextAttachment& abstract)
{
    // An unknown raw language value falls back to English, so the abstract always has a label to
    // compare with.
    const DocumentLanguage language
        = enumFromRawValue<DocumentLanguage>(abstract.languageRaw).value_or(DocumentLanguage::english);
    return exportLabels(language).abstract;
}

} // namespace

ElementReveal::ElementReveal(MarkdownTextViewCoordinator* coordinator, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
{
}

void ElementReveal::reveal(TextRange range, TextRange selection)
{
    PaperColumnTextView* view = m_coordinator->textView();
    view->scrollRangeToVisible(range);
    view->setSelection(selection);
    // The selection is set in any case, but focus is taken only in a window that is on screen.
    if (view->window() != nullptr && view->window()->isVisible())
        view->setFocus(Qt::OtherFocusReason);
}

void ElementReveal::revealReferenceTarget(const QString& id)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    if (id.startsWith(u"supp-"_s)) {
        if (SupplementViewer* viewer = m_coordinator->provider<SupplementViewer>())
            viewer->showSupplement(id);
        return;
    }
    std::optional<TextRange> found;
    forEachRun(m_coordinator->core().document(), [&](const Run& run) {
        if (stringAttribute(run.format, TextAttribute::paperElementID) == id)
            found = TextRange{run.position, run.length};
        // Stops at the first match, so a later run with the same id can't replace it.
        return !found.has_value();
    });
    // The whole run is scrolled into view, but the selection has length 0: the caret stands before
    // the element and typing doesn't replace it.
    if (found)
        reveal(*found, TextRange{found->location, 0});
}

void ElementReveal::revealHeading(const QString& text, int level)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    const QString wanted = text.trimmed();
    const QTextDocument& document = m_coordinator->core().document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const std::optional<qint64> blockLevel = intAttribute(block.blockFormat(), TextAttribute::paperHeadingLevel);
        // A block's length counts its separator, so an empty heading has length 1 and is passed
        // over.
        if (!blockLevel || *blockLevel != level || block.length() <= 1)
            continue;
        if (block.text().trimmed() == wanted) {
            // The separator is left out of the range: a heading "Intro" at position 30 has length
            // 6 and scrolls to 30 with length 5, with the caret at 30.
            reveal(TextRange{block.position(), block.length() - 1}, TextRange{block.position(), 0});
            return;
        }
    }

    // The abstracts stand in the outline under their label.
    std::shared_ptr<AbstractTextAttachment> abstract;
    TextRange abstractRange;
    forEachRun(document, [&](const Run& run) {
        auto candidate = std::dynamic_pointer_cast<AbstractTextAttachment>(run.attachment);
        // Reached only when no heading matched, so a real heading with the same text wins. The
        // level plays no part here, and case is ignored, unlike in the heading comparison above.
        if (candidate != nullptr && abstractLabel(*candidate).compare(wanted, Qt::CaseInsensitive) == 0) {
            abstract = candidate;
            abstractRange = TextRange{run.position, run.length};
        }
        return abstract == nullptr;
    });
    if (abstract == nullptr)
        return;
    // Doesn't go through reveal(), which would give the focus to the text view. Here the focus
    // belongs in the abstract's own editor; when that view isn't there or isn't visible, the wish
    // is left on the attachment instead.
    m_coordinator->textView()->scrollRangeToVisible(abstractRange);
    auto* container = qobject_cast<AbstractContainerView*>(m_coordinator->observers().elementContainer(abstract));
    if (container != nullptr && container->window() != nullptr && container->isVisible())
        container->focusEditor(true);
    else
        abstract->wantsInitialFocus = true;
}

void ElementReveal::revealCitation(const QString& key)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    // The closing bracket is part of the needle, so key "lee20" looks for "[@lee20]" and doesn't
    // match "[@lee20b]".
    const QString needle = u"[@"_s + key + u']';
    QList<TextRange> chips;
    std::shared_ptr<AbstractTextAttachment> abstract;
    TextRange abstractRange;
    forEachRun(m_coordinator->core().document(), [&](const Run& run) {
        // A run at position 40 with length 3 gives three ranges, 40, 41 and 42, each one character
        // long, so the first chip can be selected by itself.
        if (run.attachment != nullptr && stringAttribute(run.format, TextAttribute::paperCitationKey) == key) {
            // Neighbouring equal chips share a run; each is a chip of its own.
            for (int i = 0; i < run.length; ++i)
                chips.append(TextRange{run.position + i, 1});
        } else if (abstract == nullptr) {
            auto candidate = std::dynamic_pointer_cast<AbstractTextAttachment>(run.attachment);
            if (candidate != nullptr && candidate->contentMarkdown.contains(needle)) {
                abstract = candidate;
                abstractRange = TextRange{run.position, run.length};
            }
        }
        // The walk never stops early, because every chip of the key is needed for the flash, not
        // only the first.
        return true;
    });

    // Whichever comes first in the text is the target: an abstract at 5 wins over a chip at 80, a
    // chip at 3 over the abstract at 5. A citation inside an abstract has no document position of
    // its own, so the abstract's run stands in for it.
    if (abstract != nullptr && (chips.isEmpty() || abstractRange.location < chips.first().location)) {
        auto* container = qobject_cast<AbstractContainerView*>(m_coordinator->observers().elementContainer(abstract));
        // A collapsed abstract is opened before the scroll. Without a view there is nothing to
        // toggle, and only the scroll happens.
        if (container != nullptr && abstract->isCollapsed)
            container->toggleCollapsed();
        reveal(abstractRange, TextRange{abstractRange.location, 0});
    } else if (!chips.isEmpty()) {
        reveal(chips.first(), chips.first());
    }
    // Chips flash even when the abstract was the target; an empty list does nothing.
    flashCitationRanges(chips);
}

void ElementReveal::flashCitationRanges(const QList<TextRange>& ranges)
{
    if (ranges.isEmpty())
        return;
    PaperColumnTextView* view = m_coordinator->textView();
    QColor accent = view->palette().color(QPalette::Highlight);
    accent.setAlphaF(0.22F);
    // setExtraSelections replaces the whole list, so the present entries are read first and the
    // flashes appended to them.
    QList<QTextEdit::ExtraSelection> selections = view->extraSelections();
    for (const TextRange range : ranges) {
        QTextEdit::ExtraSelection flash;
        flash.cursor = QTextCursor(view->document());
        flash.cursor.setPosition(range.location);
        flash.cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
        flash.format.setBackground(accent);
        flash.format.setProperty(flashMarkerProperty, true);
        selections.append(flash);
    }
    view->setExtraSelections(selections);

    // Not cancelled by a later flash: the first to end takes the highlight
    // off the ranges it put it on, even when a second reveal renewed it.
    QTimer::singleShot(flashMilliseconds, this, [this, ranges] {
        // The timer dies with this object, but the coordinator or its text view can go earlier, so
        // both are checked again.
        if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
            return;
        PaperColumnTextView* flashed = m_coordinator->textView();
        const int length = flashed->document()->characterCount() - 1;
        QList<QTextEdit::ExtraSelection> kept;
        for (const QTextEdit::ExtraSelection& selection : flashed->extraSelections()) {
            const TextRange range{
                selection.cursor.selectionStart(), selection.cursor.selectionEnd() - selection.cursor.selectionStart()};
            // Both the marker and the range must match: highlights without the marker stay, and so
            // does a running flash on other ranges, which has its own timer.
            const bool ours = selection.format.hasProperty(flashMarkerProperty) && range.location >= 0
                && range.end() <= length && ranges.contains(range);
            if (!ours)
                kept.append(selection);
        }
        flashed->setExtraSelections(kept);
    });
}

void ElementReveal::revealMarkdownRange(MarkdownRange range)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    const QTextDocument& document = m_coordinator->core().document();
    const MarkdownRichText::MarkdownWithOffsetMap serialised = MarkdownRichText::markdownWithOffsetMap(document);
    // The incoming offsets count Markdown characters, markup included, so they must be mapped
    // through a fresh serialisation before they can be used as document positions.
    const qsizetype first = serialised.offsetMap.attributedUTF16Offset(range.lower);
    const qsizetype second = serialised.offsetMap.attributedUTF16Offset(range.upper);
    const qsizetype lower = std::min(first, second);
    const qsizetype upper = std::max(first, second);
    // characterCount includes the final separator, so with a count of 100 the upper end may be 99
    // at most. A range that maps to nothing is dropped; 12 and 20, in either order, become
    // location 12 with length 8.
    if (upper - lower <= 0 || lower < 0 || upper > document.characterCount() - 1)
        return;
    const TextRange target{static_cast<int>(lower), static_cast<int>(upper - lower)};
    reveal(target, target);
}

} // namespace lumivarka
