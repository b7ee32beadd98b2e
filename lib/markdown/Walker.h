#pragma once

// Walking a subtree in document order, without recursion.
//
// Every node is met twice: on entering it, before its children, and on
// leaving it, after them (a leaf is entered and left at once). Two styles:
//
//   // Pull: a Walker hands out the events one by one.
//   markdown::Walker walker(document.root());
//   while (auto event = walker.next()) {
//       if (event->entering && event->node.kind() == NodeKind::table)
//           walker.skipChildren();
//   }
//
//   // Push: a Visitor's enter/leave are called for each node.
//   struct CountHeadings : markdown::Visitor { ... };
//   markdown::walk(document.root(), visitor);
//
// The tree must not change during a walk (this library offers no way to
// change it). Depth costs no stack: a walk keeps only its current node.

#include "markdown/Node.h"

#include <optional>

namespace lumivarka::markdown {

struct WalkEvent {
    Node node;
    bool entering = true; // false on leaving

    friend bool operator==(const WalkEvent&, const WalkEvent&) = default;
};

class Walker {
public:
    // Walks `root` and its descendants; a null root gives no events.
    explicit Walker(Node root);

    // The next event; nothing after the root has been left.
    std::optional<WalkEvent> next();

    // After an entering event: the next event leaves that same node, so its
    // children are not visited. Ignored after a leaving event.
    void skipChildren();

private:
    Node m_root;
    Node m_current;
    bool m_entering = true;
    bool m_started = false;
    bool m_skipping = false;
};

enum class VisitAction {
    proceed,
    skipChildren, // from enter(): go straight to leave() of this node
    stop, // end the walk now; no further enter() or leave()
};

class Visitor {
public:
    virtual ~Visitor() = default;
    virtual VisitAction enter(Node node);
    // skipChildren from here counts as proceed.
    virtual VisitAction leave(Node node);
};

// Calls the visitor for `root` and its descendants in document order. True
// when the walk ran to the end, false when the visitor stopped it.
bool walk(Node root, Visitor& visitor);

} // namespace lumivarka::markdown
