/*
 * Shows a paper's comment threads and the new-comment composer, with CommentThreads holding all
 * the state. Fields, buttons and keys call into that object, and its signals come back to redraw
 * the widgets: a new reading of the threads rebuilds the section list, while a composer change
 * only runs followComposer(). rebuild() ends in followComposer() too, so the choice between the
 * empty page and the list is made in one place. The error note and composer are built once and
 * outlive each rebuild, which keeps the typed text and cursor. A reveal request reads the threads
 * again before it scrolls and highlights.
 */
#include "review/CommentsTab.h"

#include "editor/EditorController.h"
#include "formkit/FormSectionHeader.h"
#include "review/CommentThreads.h"
#include "review/ResolvedThreadRow.h"
#include "review/ReviewStyle.h"
#include "review/ThreadCard.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

using reviewStyle::Ink;

namespace {

// The composer's field: Return adds the comment, Shift+Return breaks the
// line; it grows from one line to five.
class ComposerField final : public QPlainTextEdit {
public:
    ComposerField(CommentThreads& threads, QWidget* parent)
        : QPlainTextEdit(parent)
        , m_threads(threads)
    {
        setPlaceholderText(u"Add a comment…"_s);
        setFont(SystemFonts::systemFont(13.5));
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        // The height follows each edit. The direct call below is needed as well, because an empty
        // new field has not yet signalled a text change.
        connect(this, &QPlainTextEdit::textChanged, this, &ComposerField::fitHeight);
        fitHeight();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Both the main and the keypad Enter add the comment, and only Shift keeps the line break.
        // Returning without the base call stops the key from also putting a new line into the
        // field.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && !(event->modifiers() & Qt::ShiftModifier)) {
            m_threads.addComment();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    void fitHeight()
    {
        // For a QPlainTextEdit the document height is a count of lines, not pixels, so it is
        // multiplied by the line spacing. With a spacing of 16 and a margin of 4, three lines give
        // 48 + 8 + 2 = 58 pixels; seven lines are clamped to five and give 90, after which the
        // field scrolls.
        const int lines = std::clamp(int(document()->size().height()), 1, 5);
        const int height = lines * fontMetrics().lineSpacing() + 2 * int(document()->documentMargin()) + 2;
        setFixedHeight(height);
    }

    CommentThreads& m_threads;
};

// The composer's rounded field background and the quote's bar.
class ComposerBox final : public QWidget {
public:
    using QWidget::QWidget;
    // Both are set by CommentsTab once the children exist. Painting reads their geometry, so the
    // background and bar follow the layout; a null pointer just leaves that part unpainted.
    QWidget* field = nullptr;
    QLabel* quote = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (field != nullptr) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(PlatformColors::withAlpha(PlatformColors::labelColor(), 0.05));
            // The 12 and 7 pixels of outset match the margins of the layout around the field.
            // Change both together, or the background is cut off or leaves a gap.
            painter.drawRoundedRect(QRectF(field->geometry()).adjusted(-12, -7, 12, 7), 12, 12);
        }
        // The bar is drawn on the label's own left edge. The label's left contents margin of 8
        // keeps the text clear of these 2 pixels.
        if (quote != nullptr && quote->isVisible())
            painter.fillRect(QRect(quote->x(), quote->y(), 2, quote->height()),
                PlatformColors::withAlpha(PlatformColors::controlAccentColor(), 0.55));
    }
};

QWidget* sectionHeader(const QString& title, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 14, 20, 0);
    layout->addWidget(new FormSectionHeader(title, box));
    return box;
}

} // namespace

// Builds the parts that stay for the tab's lifetime, connects them, then lets rebuild() fill in
// the threads. In the list layout the error box is item 0 and the composer item 1, with a stretch
// at the end; rebuild() depends on these positions.
CommentsTab::CommentsTab(CommentThreads& threads, QWidget* parent)
    : QWidget(parent)
    , m_threads(threads)
{
    m_pages = new QStackedLayout(this);

    m_empty = new QWidget(this);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(8);
    empty->addStretch(1);
    auto* symbol = reviewStyle::label(u"💬"_s, 20, Ink::tertiary, m_empty);
    empty->addWidget(symbol, 0, Qt::AlignHCenter);
    empty->addWidget(
        reviewStyle::label(u"No comments yet"_s, 12, Ink::secondary, m_empty, QFont::DemiBold), 0, Qt::AlignHCenter);
    auto* message = reviewStyle::label(
        u"Select text and tap Comment to start a thread."_s, 10, Ink::tertiary, m_empty, QFont::Normal, true);
    message->setAlignment(Qt::AlignHCenter);
    message->setContentsMargins(20, 0, 20, 0);
    empty->addWidget(message);
    empty->addStretch(1);
    m_pages->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(m_scroll);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);

    // The note sits in a box of its own so that hiding the box also removes its margins. Code that
    // shows or hides the error therefore acts on the label's parent.
    auto* errorBox = new QWidget(m_list);
    auto* errorLayout = new QVBoxLayout(errorBox);
    errorLayout->setContentsMargins(20, 14, 20, 0);
    m_actionError = reviewStyle::warningNote(QString(), errorBox);
    errorLayout->addWidget(m_actionError);
    errorBox->setObjectName(u"actionErrorBox"_s);
    m_listLayout->addWidget(errorBox);

    auto* composerBox = new ComposerBox(m_list);
    m_composer = composerBox;
    m_composer->setObjectName(u"commentComposer"_s);
    auto* composer = new QVBoxLayout(m_composer);
    composer->setContentsMargins(20, 15, 20, 15);
    composer->setSpacing(9);
    m_composerQuote = reviewStyle::label(QString(), 12, Ink::secondary, m_composer, QFont::Normal, true);
    m_composerQuote->setContentsMargins(8, 0, 0, 0);
    m_composerQuote->setMaximumHeight(2 * m_composerQuote->fontMetrics().lineSpacing() + 2);
    composerBox->quote = m_composerQuote;
    composer->addWidget(m_composerQuote);
    auto* fieldInset = new QHBoxLayout;
    fieldInset->setContentsMargins(12, 7, 12, 7);
    m_field = new ComposerField(threads, m_composer);
    composerBox->field = m_field;
    fieldInset->addWidget(m_field);
    composer->addLayout(fieldInset);
    m_composerError = reviewStyle::warningNote(QString(), m_composer);
    composer->addWidget(m_composerError);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new QToolButton(m_composer);
    cancel->setText(u"Cancel"_s);
    cancel->setAutoRaise(true);
    cancel->setFont(SystemFonts::systemFont(12.5));
    m_cancelButton = cancel;
    buttons->addWidget(cancel);
    auto* comment = new QPushButton(u"Comment"_s, m_composer);
    comment->setDefault(true);
    m_commentButton = comment;
    buttons->addWidget(comment);
    composer->addLayout(buttons);
    // followComposer() recognises an opening by the composer having been hidden, so it has to
    // start that way.
    m_composer->hide();
    m_listLayout->addWidget(m_composer);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_pages->addWidget(m_scroll);

    m_field->installEventFilter(this);
    // Text that followComposer() puts into the field also arrives here. It then equals the draft,
    // and the comparison ends the round trip.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        if (m_field->toPlainText() != m_threads.draftBody())
            m_threads.setDraftBody(m_field->toPlainText());
    });
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_threads.closeComposer(); });
    connect(comment, &QAbstractButton::clicked, this, [this] { m_threads.addComment(); });
    connect(&threads, &CommentThreads::threadsChanged, this, &CommentsTab::rebuild);
    connect(&threads, &CommentThreads::actionErrorChanged, this, [this] {
        m_actionError->setText(m_threads.actionError().value_or(QString()));
        m_actionError->parentWidget()->setVisible(m_threads.actionError().has_value());
    });
    connect(&threads, &CommentThreads::composerChanged, this, &CommentsTab::followComposer);
    // The controller is connected once, here. If there is none at this point, no later reveal
    // request reaches the tab by signal.
    if (EditorController* controller = threads.controller()) {
        connect(controller, &EditorController::commentRevealChanged, this, [this] {
            // A change that leaves no request is passed over. For a real one the tab is asked for
            // first, then the reveal is carried out.
            if (m_threads.controller()->commentReveal().has_value()) {
                Q_EMIT revealRequested();
                revealPending();
            }
        });
    }
    rebuild();
}

bool CommentsTab::showsEmptyState() const
{
    return m_pages->currentWidget() == m_empty;
}

// Looked up in the current box on each call instead of being stored, so cards of a dropped box are
// not returned.
QList<ThreadCard*> CommentsTab::cards() const
{
    return m_threadsBox != nullptr ? m_threadsBox->findChildren<ThreadCard*>() : QList<ThreadCard*>();
}

QList<ResolvedThreadRow*> CommentsTab::resolvedRows() const
{
    return m_threadsBox != nullptr ? m_threadsBox->findChildren<ResolvedThreadRow*>() : QList<ResolvedThreadRow*>();
}

QStringList CommentsTab::sectionTitles() const
{
    QStringList titles;
    if (m_threadsBox != nullptr)
        for (const FormSectionHeader* header : m_threadsBox->findChildren<FormSectionHeader*>())
            titles.append(header->text());
    return titles;
}

void CommentsTab::rebuild()
{
    // Dropped after the event that asked for the rebuild: a thread's own
    // button or menu may be what is running now.
    if (m_threadsBox != nullptr) {
        m_threadsBox->hide();
        // Detaching at once frees the box's place in the layout and hides its rows from cards()
        // and resolvedRows(), although the deletion itself comes later.
        m_threadsBox->setParent(nullptr);
        m_threadsBox->deleteLater();
    }
    m_threadsBox = new QWidget(m_list);
    auto* box = new QVBoxLayout(m_threadsBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    const QList<PaperComment> open = m_threads.openThreads();
    if (!open.isEmpty()) {
        box->addWidget(sectionHeader(u"Active"_s, m_threadsBox));
        for (const PaperComment& comment : open) {
            auto* card = new ThreadCard(m_threads, comment, m_threadsBox);
            // A rebuild during the highlight makes new cards, so each takes its state from the
            // remembered ids; otherwise the highlight would vanish early.
            card->setRevealed(m_revealed.contains(comment.id));
            box->addWidget(card);
            box->addWidget(reviewStyle::threadRule(m_threadsBox));
        }
    }
    const QList<PaperComment> resolved = m_threads.resolvedThreads();
    if (!resolved.isEmpty()) {
        box->addWidget(sectionHeader(u"Resolved"_s, m_threadsBox));
        for (const PaperComment& comment : resolved) {
            box->addWidget(new ResolvedThreadRow(m_threads, comment, m_threadsBox));
            box->addWidget(reviewStyle::threadRule(m_threadsBox));
        }
    }
    // Position 2 comes after the error box and the composer and before the stretch. A new fixed
    // widget above the threads means raising this number.
    m_listLayout->insertWidget(2, m_threadsBox);
    m_actionError->setText(m_threads.actionError().value_or(QString()));
    m_actionError->parentWidget()->setVisible(m_threads.actionError().has_value());
    followComposer();
}

// Brings the page choice and the composer in line with m_threads. It runs on each composer change,
// typing included, so it must not disturb a field that is already right.
void CommentsTab::followComposer()
{
    const bool composing = m_threads.isComposing();
    // With no threads but a pending anchor the list page is still needed, since the composer for
    // the first comment lives there.
    const bool empty = m_threads.comments().isEmpty() && !composing;
    m_pages->setCurrentWidget(empty ? m_empty : static_cast<QWidget*>(m_scroll));
    // Read before setVisible() changes it. isHidden() looks at the composer's own flag;
    // isVisible() would also be false while the sidebar or this page is off screen, and an open
    // composer would then count as newly opened.
    const bool wasShown = !m_composer->isHidden();
    m_composer->setVisible(composing);
    const QString quote = m_threads.pendingQuote();
    // Line breaks in the passage become single spaces, and the text is cut at 460 pixels, roughly
    // two lines of 230, to suit the label's two-line height limit.
    m_composerQuote->setText(
        QFontMetrics(m_composerQuote->font()).elidedText(quote.simplified(), Qt::ElideRight, 2 * 230));
    m_composerQuote->setVisible(!quote.isEmpty());
    // Setting the text resets the cursor and undo history, so it is done only when the draft
    // differs, as after a comment was added or cancelled.
    if (m_field->toPlainText() != m_threads.draftBody())
        m_field->setPlainText(m_threads.draftBody());
    m_composerError->setText(m_threads.composerError().value_or(QString()));
    m_composerError->setVisible(m_threads.composerError().has_value());
    m_commentButton->setEnabled(m_threads.canAddComment());
    // Only the step from closed to open scrolls up and takes the focus. Doing so on each change
    // would pull the list to the top with every letter typed.
    if (composing && !wasShown) {
        m_scroll->verticalScrollBar()->setValue(0);
        focusComposer();
    }
}

void CommentsTab::focusComposer()
{
    // Once the composer is on screen: the sidebar may still be on its way in.
    if (!m_field->isVisible()) {
        m_focusWhenShown = true;
        return;
    }
    m_focusWhenShown = false;
    // Focus is set after the current event has finished, and visibility is checked again because
    // the composer may have closed in between.
    QTimer::singleShot(0, m_field, [field = QPointer<QPlainTextEdit>(m_field)] {
        if (field != nullptr && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
}

// Completes a focus request that focusComposer() had to put off, once the field is shown and if
// the composer is still open. The event is only watched and goes on to the field as usual.
bool CommentsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::Show && m_focusWhenShown && m_threads.isComposing())
        focusComposer();
    return QWidget::eventFilter(watched, event);
}

// When none of the named threads is listed, the request is left in the controller, so a later call
// can try again.
bool CommentsTab::revealPending()
{
    EditorController* controller = m_threads.controller();
    if (controller == nullptr || !controller->commentReveal().has_value())
        return false;
    // Copied because the ids are still needed after the request is cleared below.
    const QSet<QString> ids = controller->commentReveal()->ids;
    // Finds threads written since the last reading. The rebuild that follows from it comes before
    // setRevealed(), which then marks the new cards.
    m_threads.reload();
    QString first;
    // The first match goes by the store's order, not by the order on screen. If a resolved thread
    // anchored at 5 and an open one at 40 are named, the list scrolls to the resolved row, while
    // only the open card is highlighted.
    for (const PaperComment& comment : m_threads.comments()) {
        if (ids.contains(comment.id)) {
            first = comment.id;
            break;
        }
    }
    if (first.isEmpty())
        return false;
    controller->setCommentReveal(std::nullopt);
    setRevealed(ids);
    // Waits for the event loop so that rows just rebuilt can be laid out before their position is
    // measured. The box is looked up when the timer fires, so another rebuild in between does no
    // harm.
    QTimer::singleShot(0, this, [this, first] {
        for (QWidget* row : m_threadsBox->findChildren<QWidget*>()) {
            const auto* card = qobject_cast<ThreadCard*>(row);
            const auto* resolved = qobject_cast<ResolvedThreadRow*>(row);
            if ((card != nullptr && card->commentID() == first)
                || (resolved != nullptr && resolved->commentID() == first)) {
                const QPoint centre = row->mapTo(m_list, row->rect().center());
                // Puts the row's centre in the middle of the viewport. A centre at 900 in a
                // viewport 600 high gives 600; a centre at 100 gives -200, which the scroll bar
                // limits to 0.
                m_scroll->verticalScrollBar()->setValue(centre.y() - m_scroll->viewport()->height() / 2);
                break;
            }
        }
    });
    QTimer::singleShot(1600, this, [this] { setRevealed({}); });
    return true;
}

// Keeps the ids for cards built later and updates those that exist now. An empty set ends the
// highlight.
void CommentsTab::setRevealed(const QSet<QString>& ids)
{
    m_revealed = ids;
    for (ThreadCard* card : cards())
        card->setRevealed(m_revealed.contains(card->commentID()));
}

} // namespace lumivarka
