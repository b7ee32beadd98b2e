// The editor's find, behind the EditorController's find hooks
// (MarkdownTextViewCoordinator.h, DocumentFind.h).

#include "editor/BlockElements.h"
#include "editor/DocumentFind.h"
#include "editor/EditorController.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/MarkdownRichText.h"

#include <QPalette>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

namespace {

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

void MarkdownTextViewCoordinator::installFindHooks()
{
    if (m_controller == nullptr)
        return;
    QPointer<MarkdownTextViewCoordinator> self(this);
    m_controller->findNavigate = [self](const QString& query, std::optional<FindDirection> direction) {
        return self != nullptr ? self->navigateFind(query, direction) : FindResult{};
    };
    m_controller->findDismissed = [self] {
        if (self != nullptr)
            self->findDidDismiss();
    };
}

QList<EditorFindMatch> MarkdownTextViewCoordinator::findMatches(const QString& query) const
{
    if (query.isEmpty() || m_textView == nullptr)
        return {};
    return collectFindMatches(m_core.document(), query,
        [this](const AbstractTextAttachment& abstract) { return abstractSearchText(abstract); });
}

QString MarkdownTextViewCoordinator::abstractSearchText(const AbstractTextAttachment& abstract) const
{
    if (const std::optional<int> location = locationOf(m_core.document(), &abstract)) {
        if (const auto* target = dynamic_cast<const ElementFindTarget*>(elementContainerAt(*location)))
            return target->findableText();
    }
    return MarkdownRichText::styledText(
        abstract.contentMarkdown, PaperTheme::standard(), abstract.references, {}, {}, abstract.supplements)
        .text();
}

FindResult MarkdownTextViewCoordinator::navigateFind(const QString& query, std::optional<FindDirection> direction)
{
    const QList<EditorFindMatch> matches = findMatches(query);
    if (matches.isEmpty()) {
        if (m_textView != nullptr)
            m_textView->setExtraSelections({});
        return {};
    }
    const int caret = m_textView != nullptr ? m_textView->selection().location : 0;
    const qsizetype chosen = chooseFindMatch(matches, caret, m_lastFindIndex, direction);
    m_lastFindIndex = chosen;

    // Every match in the running text stays marked while find is open.
    QList<QTextEdit::ExtraSelection> highlights;
    QColor colour = m_textView->palette().color(QPalette::Highlight);
    colour.setAlphaF(0.22f);
    for (const EditorFindMatch& match : matches) {
        if (match.kind != EditorFindMatch::Kind::prose)
            continue;
        QTextEdit::ExtraSelection highlight;
        highlight.cursor = QTextCursor(&m_core.document());
        highlight.cursor.setPosition(match.range.location);
        highlight.cursor.setPosition(match.range.end(), QTextCursor::KeepAnchor);
        highlight.format.setBackground(colour);
        highlights.append(highlight);
    }
    m_textView->setExtraSelections(highlights);

    revealFindMatch(matches.at(chosen));
    return {int(chosen) + 1, int(matches.size())};
}

void MarkdownTextViewCoordinator::revealFindMatch(const EditorFindMatch& match)
{
    if (m_textView == nullptr)
        return;
    m_findFocusTarget = m_textView;
    const QTextDocument& document = m_core.document();
    const int length = textLength(document);
    if (match.kind == EditorFindMatch::Kind::prose) {
        if (match.range.location < 0 || match.range.end() > length)
            return;
        m_textView->setSelection(match.range);
        m_textView->scrollRangeToVisible(match.range);
        return;
    }
    const std::optional<int> location = locationOf(document, match.attachment.get());
    if (!location.has_value())
        return;
    const TextRange element{*location, 1};
    m_textView->scrollRangeToVisible(element);
    if (match.kind != EditorFindMatch::Kind::element) {
        // The element's view exists once its character has been laid out
        // in the visible part of the text.
        m_textView->elementViewHost().updateViews();
        QWidget* container = elementContainerAt(*location);
        if (auto* target = dynamic_cast<ElementFindTarget*>(container)) {
            if (target->revealFindRange(match.range)) {
                m_findFocusTarget = target->findFocusWidget();
                return;
            }
        }
    }
    m_textView->setSelection(element);
}

void MarkdownTextViewCoordinator::findDidDismiss()
{
    m_lastFindIndex.reset();
    if (m_textView == nullptr)
        return;
    m_textView->setExtraSelections({});
    if (m_textView->isVisible()) {
        QWidget* target = m_findFocusTarget != nullptr ? m_findFocusTarget.data() : m_textView.data();
        target->setFocus(Qt::OtherFocusReason);
    }
    m_findFocusTarget = nullptr;
}

} // namespace lumivarka
