/*
 * Runs one formula edit at a time in a code block editor laid over the text view's viewport, and
 * hands the outcome to a client. begin() opens the editor; commit(), finishFromContainer(),
 * deleteFromContainer() and cancel() close it. Each of these copies what it needs, calls end(),
 * which clears the session's state, and then makes at most one call to the client. While the
 * editor is open, an event filter on the application turns presses outside it, Escape and certain
 * keys in the source into one of these endings.
 */
#include "inline/MathEditSession.h"

#include "editor/PaperColumnTextView.h"
#include "elements/CodeBlockContainerView.h"
#include "elements/EmbeddedElement.h"
#include "platform/Unicode.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/MathChip.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace lumivarka {

InlineMathEditSession::InlineMathEditSession(QObject* parent)
    : QObject(parent)
{
}

// The client is not told, so an edit still open is dropped. deleteLater() lets an event or signal
// of the container that is still under way finish first.
InlineMathEditSession::~InlineMathEditSession()
{
    removeEventMonitors();
    if (m_container != nullptr)
        m_container->deleteLater();
}

// A running edit is committed first, before its kind and client are overwritten. This happens even
// when `textView` is null and no new edit follows.
void InlineMathEditSession::begin(PaperColumnTextView* textView, const MathEditKind& kind, const QString& initialLatex,
    MathEditClient* client, QRect anchor)
{
    if (m_container != nullptr)
        commit();
    if (textView == nullptr)
        return;
    m_textView = textView;
    m_kind = kind;
    m_initialLatex = initialLatex;
    m_client = client;

    // A fresh attachment made for this edit alone. The endings read the source from it, and the
    // text itself changes only through the client.
    auto attachment = std::make_shared<CodeBlockTextAttachment>();
    attachment->source = initialLatex;
    attachment->language = ComputeLanguage::latex;
    attachment->isCollapsed = false;
    QWidget* viewport = textView->viewport();
    auto* container = new CodeBlockContainerView(attachment, viewport);
    container->setTransient(true);
    followEditability(*container, textView);
    QPointer<InlineMathEditSession> self(this);
    connect(container, &CodeBlockContainerView::transientDone, this, [self] {
        if (self != nullptr)
            self->finishFromContainer();
    });
    connect(container, &CodeBlockContainerView::transientDeleteRequested, this, [self] {
        if (self != nullptr)
            self->deleteFromContainer();
    });
    // The viewport's margins are the column's side insets, so its width is
    // the column's.
    const int width = std::max(viewport->width(), 240);
    // The height depends on the width, so the width is settled first; it does not go below 240
    // pixels even in a narrower viewport.
    const int height = container->sizeForWidth(width).height();
    QScrollBar* bar = textView->verticalScrollBar();
    const Placement placement = editorPlacement(anchor, height, viewport->height(), bar->maximum() - bar->value());
    // Scrolling moves the viewport's children: the editor is placed after it.
    if (placement.scroll != 0)
        bar->setValue(bar->value() + placement.scroll);
    container->setGeometry(0, placement.top, width, height);
    container->show();
    container->raise();
    m_container = container;
    installEventMonitors();
    container->sourceView()->setFocus(Qt::OtherFocusReason);
    container->sourceView()->moveCursor(QTextCursor::End);
}

// Tries in turn: below the anchor, below after scrolling the whole overflow away, above, and below
// with as much scrolling as there is. Take an anchor from 300 to 319, an editor of 100 and a
// viewport of 400: below is 326 and the overflow 26. With a scroll room of 50 the result is {300,
// 26}; with a room of 10 it is {194, 0}, above the anchor.
InlineMathEditSession::Placement InlineMathEditSession::editorPlacement(
    QRect anchor, int height, int viewportHeight, int scrollRoom)
{
    constexpr int gap = 6;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1.
    const int below = anchor.bottom() + 1 + gap;
    const int overflow = below + height - viewportHeight;
    if (overflow <= 0)
        return {below, 0};
    // The anchor's line stays in view.
    const int scroll = std::clamp(std::min(overflow, scrollRoom), 0, std::max(anchor.top(), 0));
    if (scroll == overflow)
        return {below - scroll, scroll};
    if (const int above = anchor.top() - gap - height; above >= 0)
        return {above, 0};
    // Neither side has room for the whole editor. With an anchor from 300 to 319, a height of 320,
    // a viewport of 400 and a room of 10, above would be -26, so the editor goes to 316 after
    // scrolling by 10.
    return {below - scroll, scroll};
}

// Takes one dollar sign off each end and trims the inside: $ x $ becomes x, and $$x$$ becomes $x$.
// Text with an escaped last dollar sign, or with nothing but whitespace between the two, comes
// back unchanged. Callers trim first, since an outer space would hide the signs.
QString InlineMathEditSession::withoutDollarDelimiters(const QString& latex)
{
    if (latex.size() < 3 || !latex.startsWith(u'$') || !latex.endsWith(u'$') || latex.at(latex.size() - 2) == u'\\')
        return latex;
    const QString inner = unicode::trimmingWhitespaceAndNewlines(QStringView(latex).mid(1, latex.size() - 2));
    return inner.isEmpty() ? latex : inner;
}

// No value means there is nothing to write back: the source is empty, does not render, or differs
// from the initial one in outer whitespace only.
std::optional<QString> InlineMathEditSession::changedLatex(const QString& initial, const QString& edited, bool renders)
{
    const QString trimmed = unicode::trimmingWhitespaceAndNewlines(edited);
    if (trimmed.isEmpty() || !renders || trimmed == unicode::trimmingWhitespaceAndNewlines(initial))
        return std::nullopt;
    return trimmed;
}

// Unlike changedLatex(), this lets through a formula that is unchanged or does not render. No
// value stands for an empty source alone.
std::optional<QString> InlineMathEditSession::finishedLatex(const QString& edited)
{
    const QString trimmed = unicode::trimmingWhitespaceAndNewlines(edited);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The quiet ending, used for a press outside, an arrow key that leaves the source and a new
// begin(). When changedLatex() gives nothing, the editor closes and the client gets no call.
void InlineMathEditSession::commit()
{
    if (m_container == nullptr)
        return;
    const QString edited
        = withoutDollarDelimiters(unicode::trimmingWhitespaceAndNewlines(m_container->attachment()->source));
    const bool renders = renderMathImage(edited, false, 18).has_value();
    const std::optional<QString> latex = changedLatex(m_initialLatex, edited, renders);
    // Copied now because end() resets both members.
    const std::optional<MathEditKind> kind = m_kind;
    MathEditClient* client = m_client;
    end();
    if (latex.has_value() && kind.has_value() && client != nullptr)
        client->commitMathEdit(*kind, *latex);
}

// The deliberate ending, by Return or the container's done signal. An emptied source deletes an
// existing formula, while an insert left empty ends without a call to the client.
void InlineMathEditSession::finishFromContainer()
{
    if (m_container == nullptr || !m_kind.has_value())
        return;
    const std::optional<QString> latex = finishedLatex(
        withoutDollarDelimiters(unicode::trimmingWhitespaceAndNewlines(m_container->attachment()->source)));
    const MathEditKind kind = *m_kind;
    MathEditClient* client = m_client;
    end();
    if (client == nullptr)
        return;
    if (latex.has_value())
        client->commitMathEdit(kind, *latex);
    else if (!kind.isInsert())
        client->deleteMathEdit(kind);
}

void InlineMathEditSession::deleteFromContainer()
{
    if (!m_kind.has_value())
        return;
    const MathEditKind kind = *m_kind;
    MathEditClient* client = m_client;
    end();
    if (client == nullptr)
        return;
    // For an insert the delete request is passed on as a cancel.
    if (kind.isInsert())
        client->cancelMathEdit(kind);
    else
        client->deleteMathEdit(kind);
}

// The source is not read, so whatever was typed is lost. A second call finds no kind and does
// nothing.
void InlineMathEditSession::cancel()
{
    if (!m_kind.has_value())
        return;
    const MathEditKind kind = *m_kind;
    MathEditClient* client = m_client;
    end();
    if (client != nullptr)
        client->cancelMathEdit(kind);
}

// The outcome is handed to the client after the teardown, so that a client
// that edits the text (and so lays it out anew) never meets the editor half
// torn down.
void InlineMathEditSession::end()
{
    removeEventMonitors();
    if (m_container != nullptr) {
        // The event that ends the edit may be on its way to the container.
        m_container->hide();
        m_container->deleteLater();
    }
    // Cleared at once, not when the container is really deleted, so that another ending reached in
    // the meantime finds no edit and returns.
    m_container = nullptr;
    m_kind.reset();
    m_client = nullptr;
    if (m_textView != nullptr)
        m_textView->setFocus(Qt::OtherFocusReason);
}

std::shared_ptr<TextAttachment> InlineMathEditSession::editedAttachment() const
{
    return m_container != nullptr ? m_container->attachment() : nullptr;
}

// The filter sits on the application because a press outside the editor goes to other widgets,
// where a filter on the container would miss it. The flag keeps a repeated call from doing
// anything.
void InlineMathEditSession::installEventMonitors()
{
    if (m_monitorsInstalled || qApp == nullptr)
        return;
    qApp->installEventFilter(this);
    m_monitorsInstalled = true;
}

void InlineMathEditSession::removeEventMonitors()
{
    if (!m_monitorsInstalled)
        return;
    if (qApp != nullptr)
        qApp->removeEventFilter(this);
    m_monitorsInstalled = false;
}

// True means the key is used up and does not reach the source view. The container must exist;
// eventFilter() checks this before calling.
bool InlineMathEditSession::handleSourceKey(const QKeyEvent& event)
{
    CodeSourceTextView* source = m_container->sourceView();
    // Keys of the number pad, and on macOS the arrow keys too, carry this modifier. Left in, it
    // would make the test for no modifiers below fail.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        if (modifiers.testFlag(Qt::ShiftModifier)) {
            // A line of its own in the source, not the line separator a
            // text edit makes of Shift+Return.
            QTextCursor cursor = source->textCursor();
            cursor.insertText(QStringLiteral("\n"));
            source->setTextCursor(cursor);
            return true;
        }
        // Kept for placeCaretAfter(), because the ending resets m_kind. The caret is moved last,
        // after the client has made its change.
        const std::optional<MathEditKind> kind = m_kind;
        finishFromContainer();
        if (kind.has_value())
            placeCaretAfter(*kind);
        return true;
    }
    const bool up = event.key() == Qt::Key_Up;
    if ((up || event.key() == Qt::Key_Down) && modifiers == Qt::NoModifier && isCaretOnEdgeLine(*source, up)) {
        const std::optional<MathEditKind> kind = m_kind;
        // Leaving by an arrow key commits rather than finishes, so an emptied or unrenderable
        // source leaves the formula as it was.
        commit();
        if (kind.has_value())
            placeCaretAfter(*kind);
        return true;
    }
    return false;
}

// Acts only while the text view still has exactly the formula selected, so a selection changed in
// the meantime is kept. A formula at position 5 with length 1 leaves the caret at 6.
void InlineMathEditSession::placeCaretAfter(const MathEditKind& kind)
{
    if (kind.isInsert() || m_textView == nullptr || m_textView->selection() != kind.range)
        return;
    m_textView->setSelection(TextRange{kind.range.end(), 0});
}

bool InlineMathEditSession::eventFilter(QObject* watched, QEvent* event)
{
    // Other events reach the filter while the container's window is being
    // torn down; only these two may look at the container.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress)
        return false;
    if (m_container == nullptr)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only the press as it reaches a widget: the window gets it first.
        if (widget == nullptr || mouse->button() != Qt::LeftButton)
            return false;
        // The rectangle alone is not enough: a press in another window lying over the editor would
        // fall inside it, yet it counts as outside.
        const bool sameWindow = widget->window() == m_container->window();
        const QPoint local = m_container->mapFromGlobal(mouse->globalPosition().toPoint());
        // The press is passed on after the commit, so the same click still reaches the widget it
        // was meant for.
        if (!sameWindow || !m_container->rect().contains(local))
            commit();
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Escape cancels whichever widget the key was sent to, while the other keys count only in the
    // source view.
    if (key->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    return watched == m_container->sourceView() && handleSourceKey(*key);
}

} // namespace lumivarka
