/*
 * Turns a copy of one comment into a single line, and a context-menu event into a fresh menu whose
 * actions call CommentThreads with the comment's id. The threads object is held by reference, so
 * it must outlive the row.
 */
#include "review/ResolvedThreadRow.h"

#include "review/CommentThreads.h"
#include "review/ReviewLabels.h"
#include "review/ReviewStyle.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace lumivarka {

using reviewStyle::Ink;

ResolvedThreadRow::ResolvedThreadRow(CommentThreads& threads, const PaperComment& comment, QWidget* parent)
    : QWidget(parent)
    , m_threads(threads)
    , m_comment(comment)
{
    setObjectName(u"resolvedThread"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 13, 20, 13);
    row->setSpacing(8);
    row->addWidget(new reviewStyle::AuthorDot(reviewLabels::authorColor(comment.authorID), this));
    // Line breaks in the body become spaces, so "a\nb" shows as "a b" and the row keeps to one
    // line.
    const QString summary
        = threads.shownAuthor(comment.author, comment.authorID) + u" · "_s + QString(comment.body).replace(u'\n', u' ');
    m_summary = reviewStyle::label(summary, 12.5, Ink::secondary, this);
    m_summary->setMinimumWidth(0);
    // Ignored drops the text's width from the layout, so a long body is cut off instead of
    // widening the sidebar; the tooltip holds it whole.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_summary->setToolTip(summary);
    row->addWidget(m_summary, 1);
    row->addWidget(reviewStyle::label(u"Resolved"_s, 12.5, Ink::tertiary, this));
}

QMenu* ResolvedThreadRow::makeContextMenu()
{
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString id = m_comment.id;
    menu->addAction(u"Reopen Comment"_s, this, [this, id] { m_threads.reopen(id); });
    menu->addAction(u"Delete Comment"_s, this, [this, id] { m_threads.deleteComment(id); });
    return menu;
}

void ResolvedThreadRow::contextMenuEvent(QContextMenuEvent* event)
{
    makeContextMenu()->popup(event->globalPos());
}

} // namespace lumivarka
