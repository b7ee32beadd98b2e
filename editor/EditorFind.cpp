#include "editor/EditorFind.h"

#include "editor/BlockElements.h"
#include "editor/DocumentFind.h"
#include "editor/EditorController.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperDocumentLayout.h"
#include "editor/TextUndoRecorder.h"
#include "platform/Check.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/MarkdownRichText.h"
#include "theme/PaperTheme.h"

#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Marks (or unmarks) the prose matches. Each mark is a cursor placed in the
// text and a place the view repaints: both ask the layout where their block
// is, which far down a paper not laid out yet laid the whole text out in one
// go (seconds on a long paper).
void markMatches(PaperColumnTextView& view, QTextDocument& document, const QList<EditorFindMatch>& matches)
{
    const PaperDocumentLayout::EstimatedPlaces estimates(document.documentLayout());
    QList<QTextEdit::ExtraSelection> highlights;
    QColor colour = view.palette().color(QPalette::Highlight);
    colour.setAlphaF(0.22f);
    for (const EditorFindMatch& match : matches) {
        if (match.kind != EditorFindMatch::Kind::prose)
            continue;
        QTextEdit::ExtraSelection highlight;
        highlight.cursor = QTextCursor(&document);
        highlight.cursor.setPosition(match.range.location);
        highlight.cursor.setPosition(match.range.end(), QTextCursor::KeepAnchor);
        highlight.format.setBackground(colour);
        highlights.append(highlight);
    }
    view.setExtraSelections(highlights);
}

// The position of the attachment's character in the text; none when it has
// left the text.
std::optional<int> locationOf(const QTextDocument& document, const TextAttachment* attachment)
{
    if (attachment == nullptr)
        return std::nullopt;
    // Only block elements are looked for, and they are rare in a text.
    const QString text = document.toPlainText();
    for (qsizetype i = text.indexOf(QChar::ObjectReplacementCharacter); i >= 0;
         i = text.indexOf(QChar::ObjectReplacementCharacter, i + 1)) {
        if (blockAttachment(document, int(i)).get() == attachment)
            return int(i);
    }
    return std::nullopt;
}

} // namespace

EditorFind::EditorFind(MarkdownTextViewCoordinator& coordinator)
    : m_coordinator(coordinator)
{
}

QList<EditorFindMatch> EditorFind::findMatches(const QString& query) const
{
    if (query.isEmpty() || m_coordinator.textView() == nullptr)
        return {};
    return collectFindMatches(m_coordinator.core().document(), query,
        [this](const AbstractTextAttachment& abstract) { return abstractSearchText(abstract); });
}

QString EditorFind::abstractSearchText(const AbstractTextAttachment& abstract) const
{
    if (const std::optional<int> location = locationOf(m_coordinator.core().document(), &abstract)) {
        if (const auto* target = dynamic_cast<const ElementFindTarget*>(m_coordinator.elementContainerAt(*location)))
            return target->findableText();
    }
    return MarkdownRichText::styledText(
        abstract.contentMarkdown, PaperTheme::standard(), abstract.references, {}, {}, abstract.supplements)
        .text();
}

FindResult EditorFind::navigate(const QString& query, std::optional<FindDirection> direction)
{
    const QList<EditorFindMatch> matches = findMatches(query);
    PaperColumnTextView* view = m_coordinator.textView();
    if (matches.isEmpty()) {
        if (view != nullptr)
            markMatches(*view, m_coordinator.core().document(), {});
        return {};
    }
    // findMatches() finds nothing without a text view.
    LUMIVARKA_CHECK(view != nullptr, return {});
    const qsizetype chosen = chooseFindMatch(matches, view->selection().location, m_lastIndex, direction);
    m_lastIndex = chosen;

    // Every match in the running text stays marked while find is open.
    markMatches(*view, m_coordinator.core().document(), matches);

    reveal(matches.at(chosen));
    return {int(chosen) + 1, int(matches.size())};
}

void EditorFind::reveal(const EditorFindMatch& match)
{
    PaperColumnTextView* view = m_coordinator.textView();
    if (view == nullptr)
        return;
    m_focusTarget = view;
    const QTextDocument& document = m_coordinator.core().document();
    const int length = textLength(document);
    if (match.kind == EditorFindMatch::Kind::prose) {
        if (match.range.location < 0 || match.range.end() > length)
            return;
        view->setSelection(match.range);
        view->scrollRangeToVisible(match.range);
        return;
    }
    const std::optional<int> location = locationOf(document, match.attachment.get());
    if (!location.has_value())
        return;
    const TextRange element{*location, 1};
    view->scrollRangeToVisible(element);
    if (match.kind != EditorFindMatch::Kind::element) {
        // The element's view exists once its character has been laid out
        // in the visible part of the text.
        view->elementViewHost().updateViews();
        QWidget* container = m_coordinator.elementContainerAt(*location);
        if (auto* target = dynamic_cast<ElementFindTarget*>(container)) {
            if (target->revealFindRange(match.range)) {
                m_focusTarget = target->findFocusWidget();
                return;
            }
        }
    }
    view->setSelection(element);
}

void EditorFind::dismiss()
{
    m_lastIndex.reset();
    PaperColumnTextView* view = m_coordinator.textView();
    if (view == nullptr)
        return;
    markMatches(*view, m_coordinator.core().document(), {});
    if (view->isVisible()) {
        QWidget* target = m_focusTarget != nullptr ? m_focusTarget.data() : view;
        target->setFocus(Qt::OtherFocusReason);
    }
    m_focusTarget = nullptr;
}

FindResult EditorFind::replace(const QString& query, const QString& replacement, bool all)
{
    if (m_coordinator.textView() == nullptr || query.isEmpty() || m_coordinator.textView()->isReadOnly())
        return navigate(query, std::nullopt);
    QList<TextRange> targets;
    const TextRange selection = m_coordinator.textView()->selection();
    for (const EditorFindMatch& match : findMatches(query)) {
        if (match.kind != EditorFindMatch::Kind::prose)
            continue;
        if (all || match.range == selection)
            targets.append(match.range);
    }
    // Nothing selected to replace yet: the first press shows what it will
    // replace.
    if (targets.isEmpty())
        return navigate(query, all ? std::nullopt : std::optional(FindDirection::next));

    QTextDocument& document = m_coordinator.core().document();
    int caret = targets.constLast().location;
    const bool changed = m_coordinator.textView()->undoRecorder().recordEdit(
        targets.constFirst().location, targets.constLast().end(),
        [&] {
            QTextCursor cursor(&document);
            cursor.beginEditBlock();
            // Back to front, so the ranges still ahead stay where they were.
            for (auto it = targets.crbegin(); it != targets.crend(); ++it) {
                cursor.setPosition(it->location + 1);
                const QTextCharFormat format = cursor.charFormat();
                cursor.setPosition(it->location);
                cursor.setPosition(it->end(), QTextCursor::KeepAnchor);
                cursor.insertText(replacement, format);
            }
            cursor.endEditBlock();
            caret = targets.constLast().location + int(replacement.size());
            for (qsizetype i = 0; i + 1 < targets.size(); ++i)
                caret += int(replacement.size()) - targets.at(i).length;
        },
        all ? u"Replace All"_s : u"Replace"_s);
    if (changed) {
        m_coordinator.textView()->notifyTextChanged();
        m_coordinator.textView()->setSelection({std::clamp(caret, 0, textLength(document)), 0});
    }
    return navigate(query, std::nullopt);
}

} // namespace lumivarka
