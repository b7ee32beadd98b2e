#pragma once

// BlockExtentTree — the vertical extents of a document's blocks in block
// order, with the sums the layout needs: where a block starts, which block a
// y falls in, how tall and how wide the whole text is. Inserting, removing or
// changing blocks anywhere costs O(log n), so an edit near the top of a long
// paper does not move every later block one by one.
//
// An implicit treap: a node's place in the order is given by the sizes of the
// subtrees, not by a key, so blocks can be inserted and removed in the middle.

#include <cstdint>
#include <span>
#include <vector>

namespace lumivarka {

class BlockExtentTree {
public:
    struct Extent {
        // Space before the block (the collapsed margin between it and the
        // block before), then the block's own advance down the page.
        double gap = 0;
        double height = 0;
        // How far the block's text reaches right, past the column's left edge.
        double width = 0;
        // A guess: the block has not been laid out since it last changed.
        bool estimated = false;

        bool operator==(const Extent&) const = default;
    };

    int size() const;
    void clear();
    // Replaces everything, in O(n).
    void assign(std::span<const Extent> extents);
    // Inserts `extents` before the block at `index` (0 <= index <= size()).
    void insert(int index, std::span<const Extent> extents);
    void erase(int index, int count);
    void set(int index, const Extent& extent);
    Extent at(int index) const;

    // The sum of gap + height of the blocks before `index`.
    double offsetOf(int index) const;
    double totalHeight() const;
    double maximumWidth() const;
    int estimatedCount() const;
    // The block whose gap or height holds `y` (measured from the top of the
    // first block): the first block whose end lies below `y`; size() when `y`
    // lies at or below the end of the last one, 0 when above the first.
    int indexAt(double y) const;
    // The first block whose extent is a guess, from `index` on; size() if none.
    int firstEstimatedFrom(int index) const;

private:
    struct Node {
        int left = -1;
        int right = -1;
        std::uint32_t priority = 0;
        int count = 1;
        int estimated = 0;
        Extent value;
        double sum = 0;
        double widest = 0;
    };

    int make(const Extent& extent);
    void release(int node);
    void update(int node);
    int build(std::span<const Extent> extents);
    // Splits `node` into the first `count` blocks and the rest.
    void split(int node, int count, int& first, int& rest);
    int merge(int first, int rest);
    std::uint32_t nextPriority();

    std::vector<Node> m_nodes;
    std::vector<int> m_free;
    int m_root = -1;
    std::uint64_t m_seed = 0x9e3779b97f4a7c15ULL;
};

} // namespace lumivarka
