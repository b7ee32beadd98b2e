/*
 * Builds the whole card once, in the constructor, from its own copy of the comment; afterwards
 * only the reveal tint, the reply field and the send button change, so a changed thread needs a
 * new card. The upper block holds the author, quote, body, replies and lost note, and an event
 * filter turns a left release on it into showInText(). The reply row and the action row lie
 * outside that block. Each action passes the comment or its id to CommentThreads, which also keeps
 * the reply draft. The capsule and the quote's bar are painted by the card from its children's
 * geometry.
 */
#include "review/ThreadCard.h"

#include "review/CommentThreads.h"
#include "review/ReviewLabels.h"
#include "review/ReviewStyle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

using reviewStyle::Ink;

namespace {

// Starts from the button's own palette and replaces only the text colour, so the style's other
// roles stay as they are.
QToolButton* plainButton(const QString& title, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(SystemFonts::systemFont(12.5, QFont::Medium));
    QPalette colours = button->palette();
    colours.setColor(QPalette::ButtonText, reviewStyle::inkColor(Ink::secondary));
    button->setPalette(colours);
    return button;
}

} // namespace

// The card keeps a reference to `threads`, not a copy, so CommentThreads must outlive it. The
// child widgets are parented to the card or to a widget inside it and go with it.
ThreadCard::ThreadCard(CommentThreads& threads, const PaperComment& comment, QWidget* parent)
    : QWidget(parent)
    , m_threads(threads)
    , m_comment(comment)
{
    setObjectName(u"threadCard"_s);
    const bool lost = CommentThreads::isAnchorLost(comment);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 15, 20, 15);
    column->setSpacing(7);

    m_tapBlock = new QWidget(this);
    m_tapBlock->setCursor(lost ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // A release on a child label reaches the block, and so the filter, only when the label leaves
    // the event unaccepted; a child that takes mouse input would hide its clicks from it.
    m_tapBlock->installEventFilter(this);
    auto* tap = new QVBoxLayout(m_tapBlock);
    tap->setContentsMargins(0, 0, 0, 0);
    tap->setSpacing(7);

    auto* authorLine = new QHBoxLayout;
    authorLine->setSpacing(8);
    authorLine->addWidget(new reviewStyle::AuthorDot(reviewLabels::authorColor(comment.authorID), m_tapBlock));
    m_author = reviewStyle::label(
        threads.shownAuthor(comment.author, comment.authorID), 13, Ink::primary, m_tapBlock, QFont::DemiBold);
    authorLine->addWidget(m_author);
    authorLine->addStretch(1);
    authorLine->addWidget(
        reviewStyle::label(reviewLabels::relativeTimeLabel(comment.createdAt), 12, Ink::secondary, m_tapBlock));
    tap->addLayout(authorLine);

    // A thread without an entry in quotes() gets no quote label at all; m_quote then stays null,
    // which paintEvent() checks before it draws the bar.
    if (const auto quote = threads.quotes().constFind(comment.id); quote != threads.quotes().cend()) {
        m_quote = reviewStyle::label(QString(), 12, lost ? Ink::tertiary : Ink::secondary, m_tapBlock);
        m_quote->setObjectName(u"threadQuote"_s);
        // Two lines at most, cut at the end.
        const QFontMetrics metrics(m_quote->font());
        // simplified() folds line breaks into spaces so that the quote can be elided as one run. 2
        // * 240 = 480 pixels is two lines of 240; the maximum height below still holds the label
        // to two lines where word wrap would need a third. The tool tip keeps the full quote.
        m_quote->setText(metrics.elidedText(quote.value().simplified(), Qt::ElideRight, 2 * 240));
        m_quote->setWordWrap(true);
        m_quote->setMaximumHeight(2 * metrics.lineSpacing() + 2);
        // The left margin of 8 leaves room for the 2-pixel bar that paintEvent() draws there.
        m_quote->setContentsMargins(8, 0, 0, 0);
        m_quote->setToolTip(quote.value());
        tap->addWidget(m_quote);
    }

    auto* body = reviewStyle::label(comment.body, 13.5, Ink::primary, m_tapBlock, QFont::Normal, true);
    body->setObjectName(u"threadBody"_s);
    tap->addWidget(body);

    for (const PaperReply& reply : comment.replies) {
        auto* row = new QHBoxLayout;
        row->setSpacing(7);
        row->setContentsMargins(0, 4, 0, 0);
        auto* dot = new reviewStyle::AuthorDot(reviewLabels::authorColor(reply.authorID), m_tapBlock);
        row->addWidget(dot, 0, Qt::AlignTop);
        auto* text = new QLabel(m_tapBlock);
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        text->setFont(SystemFonts::systemFont(12.5));
        // The label reads rich text, so the name and the reply are escaped; otherwise a typed "<"
        // or "&" would be taken as markup. Line breaks are replaced after the escaping, because
        // the other order would show the inserted tags as text.
        text->setText(u"<b>"_s + threads.shownAuthor(reply.author, reply.authorID).toHtmlEscaped() + u"</b> "_s
            + reply.body.toHtmlEscaped().replace(u'\n', u"<br>"_s));
        text->setObjectName(u"threadReply"_s);
        row->addWidget(text, 1);
        tap->addLayout(row);
        m_replies.append(text);
    }

    if (lost) {
        // Reattaching is promised only when the comment has a stored quote.
        m_lostNote = reviewStyle::label(comment.quote.isEmpty()
                ? u"The text this referred to was removed."_s
                : u"This text was removed — the comment reattaches if it returns."_s,
            11.5, Ink::tertiary, m_tapBlock, QFont::Normal, true);
        tap->addWidget(m_lostNote);
    }
    column->addWidget(m_tapBlock);

    auto* replyRow = new QWidget(this);
    replyRow->setObjectName(u"replyRow"_s);
    auto* replyLayout = new QHBoxLayout(replyRow);
    replyLayout->setContentsMargins(13, 7, 13, 7);
    replyLayout->setSpacing(6);
    m_replyField = new QLineEdit(replyRow);
    m_replyField->setPlaceholderText(u"Reply…"_s);
    m_replyField->setFrame(false);
    m_replyField->setFont(SystemFonts::systemFont(13));
    // The kept draft is filled in before textChanged is connected, so building a card does not
    // write the draft back. followDraft() is therefore called once by hand below to set the
    // button's first state.
    m_replyField->setText(threads.replyDraft(comment.id));
    replyLayout->addWidget(m_replyField, 1);
    auto* send = new QToolButton(replyRow);
    send->setText(u"↑"_s);
    send->setAutoRaise(true);
    send->setAccessibleName(u"Send reply"_s);
    send->setToolTip(u"Send reply"_s);
    m_send = send;
    replyLayout->addWidget(send);
    // Blank text counts as no draft here: with only spaces in the field the button stays hidden.
    const auto followDraft = [this] { m_send->setVisible(!m_replyField->text().trimmed().isEmpty()); };
    connect(m_replyField, &QLineEdit::textChanged, this, [this, followDraft](const QString& text) {
        m_threads.setReplyDraft(m_comment.id, text);
        followDraft();
    });
    const QString id = comment.id;
    // sendReply() is given only the id and takes the words from the draft in CommentThreads, so
    // the textChanged handler above must have stored them by then. Return and the button share
    // this route.
    connect(m_replyField, &QLineEdit::returnPressed, this, [this, id] { m_threads.sendReply(id); });
    connect(send, &QToolButton::clicked, this, [this, id] { m_threads.sendReply(id); });
    followDraft();
    column->addWidget(replyRow);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 5, 0, 0);
    actions->setSpacing(18);
    m_resolve = plainButton(u"Resolve"_s, this);
    connect(m_resolve, &QAbstractButton::clicked, this, [this, id] { m_threads.resolve(id); });
    actions->addWidget(m_resolve);
    // For an anchored thread m_delete stays null, so callers of deleteButton() must check it.
    if (lost) {
        m_delete = plainButton(u"Delete"_s, this);
        connect(m_delete, &QAbstractButton::clicked, this, [this, id] { m_threads.deleteComment(id); });
        actions->addWidget(m_delete);
    }
    actions->addStretch(1);
    column->addLayout(actions);
}

void ThreadCard::setRevealed(bool revealed)
{
    if (m_revealed == revealed)
        return;
    m_revealed = revealed;
    update();
}

// The menu deletes itself when it closes. One that is never shown never closes, so its caller has
// to delete it, or it lives as long as the card.
QMenu* ThreadCard::makeContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString id = m_comment.id;
    menu->addAction(u"Delete Comment"_s, this, [this, id] { m_threads.deleteComment(id); });
    return menu;
}

void ThreadCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_revealed)
        painter.fillRect(rect(), PlatformColors::withAlpha(PlatformColors::controlAccentColor(), 0.1));
    // The reply field's capsule.
    if (const QWidget* replyRow = findChild<QWidget*>(u"replyRow"_s, Qt::FindDirectChildrenOnly)) {
        // The row is found by the object name given in the constructor; the two must stay the same
        // or the capsule vanishes. A radius of half the height makes the ends semicircles: 16 for
        // a row 32 high.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PlatformColors::withAlpha(PlatformColors::labelColor(), 0.05));
        const QRectF capsule = QRectF(replyRow->geometry());
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    }
    // The quote's bar: the accent while the passage is there, grey when it is gone.
    if (m_quote != nullptr) {
        const bool lost = CommentThreads::isAnchorLost(m_comment);
        const QColor bar = lost ? PlatformColors::withAlpha(PlatformColors::secondaryLabelColor(), 0.3)
                                : PlatformColors::withAlpha(PlatformColors::controlAccentColor(), 0.55);
        // The label's geometry is relative to the tap block, so its corner is mapped to the card
        // first. With the block at (20, 15) and the label at (0, 30) inside it, the bar starts at
        // (20, 45).
        const QRect quote(m_tapBlock->mapTo(this, m_quote->geometry().topLeft()), m_quote->size());
        painter.fillRect(QRect(quote.left(), quote.top(), 2, quote.height()), bar);
    }
}

void ThreadCard::contextMenuEvent(QContextMenuEvent* event)
{
    makeContextMenu()->popup(event->globalPos());
}

bool ThreadCard::eventFilter(QObject* watched, QEvent* event)
{
    // The type is checked before the cast, since only a mouse event may be read as one. Returning
    // true ends the event here; other events go on to their usual handling.
    if (watched == m_tapBlock && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_threads.showInText(m_comment);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumivarka
