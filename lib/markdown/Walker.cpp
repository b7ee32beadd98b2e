#include "markdown/Walker.h"

namespace lumivarka::markdown {

Walker::Walker(Node root)
    : root_(root)
{
}

std::optional<WalkEvent> Walker::next()
{
    if (root_.isNull())
        return std::nullopt;
    if (!started_) {
        started_ = true;
        current_ = root_;
        entering_ = true;
        return WalkEvent{current_, true};
    }
    if (entering_) {
        const Node child = skipping_ ? Node() : current_.firstChild();
        skipping_ = false;
        if (child) {
            current_ = child;
            return WalkEvent{current_, true};
        }
        entering_ = false;
        return WalkEvent{current_, false};
    }
    if (current_ == root_) {
        root_ = Node();
        return std::nullopt;
    }
    if (const Node sibling = current_.next()) {
        current_ = sibling;
        entering_ = true;
        return WalkEvent{current_, true};
    }
    current_ = current_.parent();
    return WalkEvent{current_, false};
}

void Walker::skipChildren()
{
    if (started_ && entering_)
        skipping_ = true;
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
