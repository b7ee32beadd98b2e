/*
 * Keeps a sequence of block extents in a randomly balanced binary tree, so that changes and
 * look-ups by index or by vertical position take logarithmic time on average. A node stores no
 * index: its place follows from the subtree counts, which is why an insertion renumbers nothing.
 * Nodes live in one vector and refer to each other by position, with -1 for none, and released
 * slots are reused. Structural changes go through split, build and merge, and these call update on
 * children before parents, so each root holds the totals that the queries read.
 */
#include "editor/internal/BlockExtentTree.h"

#include <algorithm>
#include <cassert>

namespace lumivarka {

int BlockExtentTree::size() const
{
    return m_root < 0 ? 0 : m_nodes[m_root].count;
}

void BlockExtentTree::clear()
{
    m_nodes.clear();
    m_free.clear();
    m_root = -1;
}

std::uint32_t BlockExtentTree::nextPriority()
{
    // xorshift: the shape only needs to look random, not be unpredictable.
    m_seed ^= m_seed << 13;
    // The seed must not be zero: shifts and exclusive-ors would turn zero into zero again, all
    // priorities would be equal and the tree would lose its balance.
    m_seed ^= m_seed >> 7;
    m_seed ^= m_seed << 17;
    return static_cast<std::uint32_t>(m_seed >> 32);
}

// Growing the vector can move the nodes, so no reference into m_nodes may be held across this
// call; callers keep the returned position instead.
int BlockExtentTree::make(const Extent& extent)
{
    int node;
    if (!m_free.empty()) {
        node = m_free.back();
        m_free.pop_back();
        // A reused slot still has the links of its former place in the tree, so it is reset
        // completely.
        m_nodes[node] = Node{};
    } else {
        node = int(m_nodes.size());
        m_nodes.emplace_back();
    }
    Node& made = m_nodes[node];
    made.priority = nextPriority();
    made.value = extent;
    update(node);
    return node;
}

void BlockExtentTree::release(int node)
{
    // Without recursion: a removed range can hold most of the tree.
    std::vector<int> pending;
    // The subtree must already be detached. The slots stay in the vector and only their positions
    // go on the free list.
    if (node >= 0)
        pending.push_back(node);
    while (!pending.empty()) {
        const int current = pending.back();
        pending.pop_back();
        if (m_nodes[current].left >= 0)
            pending.push_back(m_nodes[current].left);
        if (m_nodes[current].right >= 0)
            pending.push_back(m_nodes[current].right);
        m_free.push_back(current);
    }
}

// Reads the children's stored totals without descending, so they must be right already. A node
// with gap 4 and height 20 over children summing to 30 gets 54.
void BlockExtentTree::update(int node)
{
    Node& n = m_nodes[node];
    n.count = 1;
    n.estimated = n.value.estimated ? 1 : 0;
    n.sum = n.value.gap + n.value.height;
    n.widest = n.value.width;
    for (const int child : {n.left, n.right}) {
        if (child < 0)
            continue;
        const Node& c = m_nodes[child];
        n.count += c.count;
        n.estimated += c.estimated;
        n.sum += c.sum;
        n.widest = std::max(n.widest, c.widest);
    }
}

int BlockExtentTree::build(std::span<const Extent> extents)
{
    // A Cartesian tree over random priorities, built along its right spine
    // in one pass.
    std::vector<int> spine;
    for (const Extent& extent : extents) {
        const int node = make(extent);
        int last = -1;
        while (!spine.empty() && m_nodes[spine.back()].priority < m_nodes[node].priority) {
            last = spine.back();
            spine.pop_back();
            // A popped node gets no further children, and the nodes below it were popped before
            // it, so its totals are final here.
            update(last);
        }
        m_nodes[node].left = last;
        if (!spine.empty())
            m_nodes[spine.back()].right = node;
        spine.push_back(node);
    }
    // What remains is finished from the bottom up, because each spine node is the right child of
    // the one before it.
    while (spine.size() > 1) {
        update(spine.back());
        spine.pop_back();
    }
    if (spine.empty())
        return -1;
    update(spine.front());
    return spine.front();
}

// Puts the first `count` nodes into `first` and the others into `rest`, both in order. With 2
// nodes on the left and a count of 3, the node itself goes to `first` and its right side is split
// at 3 - 2 - 1 = 0. Nothing is allocated, so the reference `n` stays valid through the recursion.
void BlockExtentTree::split(int node, int count, int& first, int& rest)
{
    if (node < 0) {
        first = rest = -1;
        return;
    }
    Node& n = m_nodes[node];
    const int leftCount = n.left >= 0 ? m_nodes[n.left].count : 0;
    if (count <= leftCount) {
        int left = -1;
        split(n.left, count, first, left);
        m_nodes[node].left = left;
        update(node);
        rest = node;
    } else {
        int right = -1;
        split(n.right, count - leftCount - 1, right, rest);
        m_nodes[node].right = right;
        update(node);
        first = node;
    }
}

// Everything in `first` must come before everything in `rest`; only priorities are compared, not
// places. The root with the higher priority stays on top, which preserves the balance.
int BlockExtentTree::merge(int first, int rest)
{
    if (first < 0)
        return rest;
    if (rest < 0)
        return first;
    if (m_nodes[first].priority > m_nodes[rest].priority) {
        const int right = merge(m_nodes[first].right, rest);
        m_nodes[first].right = right;
        update(first);
        return first;
    }
    const int left = merge(first, m_nodes[rest].left);
    m_nodes[rest].left = left;
    update(rest);
    return rest;
}

void BlockExtentTree::assign(std::span<const Extent> extents)
{
    clear();
    m_nodes.reserve(extents.size());
    m_root = build(extents);
}

void BlockExtentTree::insert(int index, std::span<const Extent> extents)
{
    // An index equal to the size is allowed and appends.
    assert(index >= 0 && index <= size());
    if (extents.empty())
        return;
    int first = -1;
    int rest = -1;
    split(m_root, index, first, rest);
    const int middle = build(extents);
    m_root = merge(merge(first, middle), rest);
}

void BlockExtentTree::erase(int index, int count)
{
    assert(index >= 0 && count >= 0 && index + count <= size());
    if (count == 0)
        return;
    int first = -1;
    int middle = -1;
    int rest = -1;
    split(m_root, index, first, rest);
    // The same variable can be input and output, because split takes its node by value.
    split(rest, count, middle, rest);
    release(middle);
    m_root = merge(first, rest);
}

void BlockExtentTree::set(int index, const Extent& extent)
{
    assert(index >= 0 && index < size());
    // Down to the node, then the sums back up along the path.
    std::vector<int> path;
    int node = m_root;
    while (node >= 0) {
        path.push_back(node);
        const Node& n = m_nodes[node];
        const int leftCount = n.left >= 0 ? m_nodes[n.left].count : 0;
        if (index < leftCount) {
            node = n.left;
        } else if (index == leftCount) {
            break;
        } else {
            // Going right, the index becomes relative to that subtree: the left side and the node
            // itself are subtracted.
            index -= leftCount + 1;
            node = n.right;
        }
    }
    m_nodes[path.back()].value = extent;
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        update(*it);
}

BlockExtentTree::Extent BlockExtentTree::at(int index) const
{
    assert(index >= 0 && index < size());
    int node = m_root;
    while (node >= 0) {
        const Node& n = m_nodes[node];
        const int leftCount = n.left >= 0 ? m_nodes[n.left].count : 0;
        if (index < leftCount) {
            node = n.left;
        } else if (index == leftCount) {
            return n.value;
        } else {
            index -= leftCount + 1;
            node = n.right;
        }
    }
    // Reached only for an index out of range when assertions are off; it gives a default extent.
    return {};
}

// Adds gap and height of all extents before `index`, so the result is the top of that extent's
// gap, not of its content. With (gap 0, height 20) and (gap 10, height 30), index 1 gives 20 and
// index 2 gives the total of 60.
double BlockExtentTree::offsetOf(int index) const
{
    double offset = 0;
    int node = m_root;
    while (node >= 0 && index > 0) {
        const Node& n = m_nodes[node];
        const int leftCount = n.left >= 0 ? m_nodes[n.left].count : 0;
        // On equality the node is the extent asked for, so its own height must not count.
        if (index <= leftCount) {
            node = n.left;
            continue;
        }
        if (n.left >= 0)
            offset += m_nodes[n.left].sum;
        offset += n.value.gap + n.value.height;
        index -= leftCount + 1;
        node = n.right;
    }
    return offset;
}

double BlockExtentTree::totalHeight() const
{
    return m_root < 0 ? 0 : m_nodes[m_root].sum;
}

double BlockExtentTree::maximumWidth() const
{
    return m_root < 0 ? 0 : m_nodes[m_root].widest;
}

int BlockExtentTree::estimatedCount() const
{
    return m_root < 0 ? 0 : m_nodes[m_root].estimated;
}

// Inverse of offsetOf, with a gap belonging to the extent below it. In a sequence of heights 20
// and 10 + 30, y = 20 gives 1 and y = 60 gives 2. At or past the total height the result is
// size(), which is not a valid index for at().
int BlockExtentTree::indexAt(double y) const
{
    if (y < 0)
        return 0;
    int index = 0;
    int node = m_root;
    while (node >= 0) {
        const Node& n = m_nodes[node];
        const double leftSum = n.left >= 0 ? m_nodes[n.left].sum : 0;
        const int leftCount = n.left >= 0 ? m_nodes[n.left].count : 0;
        if (y < leftSum) {
            node = n.left;
            continue;
        }
        y -= leftSum;
        const double own = n.value.gap + n.value.height;
        if (y < own)
            return index + leftCount;
        y -= own;
        index += leftCount + 1;
        node = n.right;
    }
    return index;
}

int BlockExtentTree::firstEstimatedFrom(int index) const
{
    // In order, left first, skipping subtrees that lie before `index` or
    // hold no guess; the first guess met is the answer.
    struct Pending {
        int node;
        int base;
        bool own;
    };
    std::vector<Pending> pending;
    if (m_root >= 0)
        pending.push_back({m_root, 0, false});
    while (!pending.empty()) {
        const Pending current = pending.back();
        pending.pop_back();
        const Node& n = m_nodes[current.node];
        const int leftCount = n.left >= 0 ? m_nodes[n.left].count : 0;
        // Second visit of a node, after its left side: only its own value is left to test.
        if (current.own) {
            const int own = current.base + leftCount;
            if (n.value.estimated && own >= index)
                return own;
            continue;
        }
        // `base` counts the extents before this subtree, so base + count is the index just behind
        // it.
        if (n.estimated == 0 || current.base + n.count <= index)
            continue;
        // The stack hands out the last entry first, so right, own and left are pushed in reverse
        // of the order wanted.
        if (n.right >= 0)
            pending.push_back({n.right, current.base + leftCount + 1, false});
        pending.push_back({current.node, current.base, true});
        if (n.left >= 0)
            pending.push_back({n.left, current.base, false});
    }
    // Finding no estimate is reported as size(), one past the last index.
    return size();
}

} // namespace lumivarka
