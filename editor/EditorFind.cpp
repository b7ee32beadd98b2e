// The editor's find, behind the EditorController's find hooks
// (MarkdownTextViewCoordinator.h).

#include "editor/EditorController.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"

#include <QPalette>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

namespace {

// Start positions of the non-overlapping matches, in text order.
QList<int> matchStarts(const QString& text, const QString& query)
{
    QList<int> starts;
    if (query.isEmpty())
        return starts;
    qsizetype from = 0;
    while (true) {
        const qsizetype found = text.indexOf(query, from, Qt::CaseInsensitive);
        if (found < 0)
            break;
        starts.append(int(found));
        from = found + query.size();
    }
    return starts;
}

} // namespace

void MarkdownTextViewCoordinator::installFindHooks()
{
    if (m_controller == nullptr)
        return;
    QPointer<MarkdownTextViewCoordinator> self(this);
    m_controller->findNavigate = [self](const QString& query, std::optional<FindDirection> direction) {
        return self != nullptr ? self->findInText(query, direction) : FindResult{};
    };
    m_controller->findDismissed = [self] {
        if (self != nullptr)
            self->clearFindHighlighting();
    };
}

FindResult MarkdownTextViewCoordinator::findInText(const QString& query, std::optional<FindDirection> direction)
{
    if (m_textView == nullptr)
        return {};
    // The plain text keeps one character per position of the document, so
    // its indexes are the editor's positions.
    const QList<int> starts = matchStarts(m_core.document().toPlainText(), query);
    if (starts.isEmpty()) {
        clearFindHighlighting();
        return {};
    }
    const TextRange selection = m_textView->selection();
    const int length = int(query.size());
    qsizetype index = 0;
    if (direction == FindDirection::previous) {
        // The last match before the selection, wrapping to the last one.
        const auto after = std::lower_bound(starts.cbegin(), starts.cend(), selection.location);
        index = after == starts.cbegin() ? starts.size() - 1 : (after - starts.cbegin()) - 1;
    } else {
        // Next steps past a selected match; a new search may land on it.
        const int from = direction == FindDirection::next ? selection.location + std::max(selection.length, 1)
                                                          : selection.location;
        const auto at = std::lower_bound(starts.cbegin(), starts.cend(), from);
        index = at == starts.cend() ? 0 : at - starts.cbegin();
    }

    QList<QTextEdit::ExtraSelection> highlights;
    QColor colour = m_textView->palette().color(QPalette::Highlight);
    colour.setAlphaF(0.22f);
    for (const int start : starts) {
        QTextEdit::ExtraSelection highlight;
        highlight.cursor = QTextCursor(&m_core.document());
        highlight.cursor.setPosition(start);
        highlight.cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        highlight.format.setBackground(colour);
        highlights.append(highlight);
    }
    m_textView->setExtraSelections(highlights);

    const TextRange match{starts[index], length};
    m_textView->setSelection(match);
    m_textView->scrollRangeToVisible(match);
    return {int(index) + 1, int(starts.size())};
}

void MarkdownTextViewCoordinator::clearFindHighlighting()
{
    if (m_textView != nullptr)
        m_textView->setExtraSelections({});
}

} // namespace lumivarka
