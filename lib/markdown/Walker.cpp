/*
 * Steps through a subtree using only the current node and a few flags, finding its way by child,
 * sibling and parent links. walk() drives a Walker and turns the visitor's answers into
 * skipChildren() or an early end.
 */
#include "markdown/Walker.h"

namespace lumivarka::markdown {

Walker::Walker(Node root)
    : m_root(root)
{
}

std::optional<WalkEvent> Walker::next()
{
    if (m_root.isNull())
        return std::nullopt;
    if (!m_started) {
        m_started = true;
        m_current = m_root;
        m_entering = true;
        return WalkEvent{m_current, true};
    }
    if (m_entering) {
        const Node child = m_skipping ? Node() : m_current.firstChild();
        m_skipping = false;
        if (child) {
            m_current = child;
            return WalkEvent{m_current, true};
        }
        m_entering = false;
        return WalkEvent{m_current, false};
    }
    // Tested before the sibling step, so a walk of a subtree never runs on into the root's own
    // siblings. Clearing the root makes later calls return nothing too.
    if (m_current == m_root) {
        m_root = Node();
        return std::nullopt;
    }
    if (const Node sibling = m_current.next()) {
        m_current = sibling;
        m_entering = true;
        return WalkEvent{m_current, true};
    }
    // m_entering stays false, so the parent's children are not entered again.
    m_current = m_current.parent();
    return WalkEvent{m_current, false};
}

void Walker::skipChildren()
{
    if (m_started && m_entering)
        m_skipping = true;
}

VisitAction Visitor::enter(Node)
{
    return VisitAction::proceed;
}

VisitAction Visitor::leave(Node)
{
    return VisitAction::proceed;
}

bool walk(Node root, Visitor& visitor)
{
    Walker walker(root);
    while (const std::optional<WalkEvent> event = walker.next()) {
        const VisitAction action = event->entering ? visitor.enter(event->node) : visitor.leave(event->node);
        if (action == VisitAction::stop)
            return false;
        if (action == VisitAction::skipChildren && event->entering)
            walker.skipChildren();
    }
    return true;
}

} // namespace lumivarka::markdown
