// The run tree against a plain list of its items: whatever splits, merges, leaf splits and
// rebuilds do to the runs and leaves, every item keeps its id, content, deletion and
// neighbours at insertion, and the tree's own counts and index agree.

#include "crdt/internal/RunTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using lumivarka::crdt::internal::Ref;
using lumivarka::crdt::internal::RunTree;

namespace {

// Not `Run`, which a test's own Run() hides.
using TreeRun = lumivarka::crdt::internal::Run;

// One item as a run shows it: what splitting or merging runs must not change.
struct Item {
    Ref id;
    Ref originLeft;
    Ref originRight;
    std::uint32_t content = 0;
    bool deleted = false;

    bool operator==(const Item&) const = default;
};

std::vector<Item> itemsOf(const TreeRun& run)
{
    std::vector<Item> items;
    for (std::uint32_t k = 0; k < run.len; ++k)
        items.push_back({run.idAt(k), run.originLeftAt(k), run.originRight, run.content + k, run.deleted});
    return items;
}

std::vector<Item> itemsOf(const RunTree& tree)
{
    std::vector<Item> items;
    for (const RunTree::Leaf* leaf = tree.firstLeaf(); leaf; leaf = leaf->next) {
        for (std::uint32_t i = 0; i < leaf->count; ++i) {
            const std::vector<Item> some = itemsOf(leaf->run(i));
            items.insert(items.end(), some.begin(), some.end());
        }
    }
    return items;
}

void expectSound(const RunTree& tree, const std::vector<Item>& model)
{
    std::string why;
    ASSERT_TRUE(tree.checkInvariants(why)) << why;
    ASSERT_EQ(itemsOf(tree), model);
    for (const Item& item : model) {
        const auto found = tree.find(item.id);
        ASSERT_TRUE(found.has_value());
        ASSERT_EQ(found->id(), item.id);
    }
}

// Random edits of a tree and of the plain list alike. Runs come with neighbours or without
// (as those of a tree built from a save's ids), so that leaves hold some of each.
class RunTreeScenario {
public:
    explicit RunTreeScenario(std::uint64_t seed)
        : m_rng(seed)
    {
    }

    TreeRun freshRun(double withNeighbours)
    {
        const auto actor = static_cast<std::uint32_t>(pick(3));
        const auto len = static_cast<std::uint32_t>(1 + pick(4));
        TreeRun run{{m_next[actor], actor}, {}, {}, len, m_content, false};
        m_next[actor] += len;
        m_content += len;
        if (std::bernoulli_distribution(withNeighbours)(m_rng)) {
            // Any ids will do: the tree keeps neighbours, it does not look them up.
            if (pick(4) != 0)
                run.originLeft = {1 + pick(1000), static_cast<std::uint32_t>(pick(3))};
            if (pick(4) != 0 || run.originLeft.isNull())
                run.originRight = {1 + pick(1000), static_cast<std::uint32_t>(pick(3))};
        }
        return run;
    }

    void insert(RunTree& tree, std::vector<Item>& model, double withNeighbours)
    {
        const TreeRun run = freshRun(withNeighbours);
        const std::uint64_t at = pick(model.size() + 1);
        tree.insert(tree.seekTotal(at), run);
        const std::vector<Item> items = itemsOf(run);
        // Splitting the run the insertion lands in gives its tail the item before as left
        // neighbour, which it had already.
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), items.begin(), items.end());
    }

    void remove(RunTree& tree, std::vector<Item>& model)
    {
        if (model.empty())
            return;
        const std::uint64_t at = pick(model.size());
        RunTree::Pos pos = tree.seekTotal(at);
        const std::uint32_t count = 1 + static_cast<std::uint32_t>(pick(pos.stored().len - pos.offset));
        tree.markDeleted(tree.isolate(pos, count));
        for (std::uint32_t k = 0; k < count; ++k)
            model[at + k].deleted = true;
    }

    std::uint64_t pick(std::uint64_t bound)
    {
        return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(m_rng);
    }

private:
    std::mt19937_64 m_rng;
    std::uint64_t m_next[3] = {1, 1, 1};
    std::uint32_t m_content = 0;
};

TEST(CrdtRunTree, EditsKeepEveryItemsNeighboursThroughSplitsAndMerges)
{
    // Few runs with neighbours (later saves' changes over a tree built from ids), about
    // half, and nearly all (a replayed history).
    for (const double withNeighbours : {0.05, 0.5, 0.95}) {
        for (std::uint64_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", with neighbours " + std::to_string(withNeighbours));
            RunTreeScenario scenario(seed);
            RunTree tree;
            std::vector<Item> model;
            for (int step = 0; step < 1500; ++step) {
                if (scenario.pick(3) == 0)
                    scenario.remove(tree, model);
                else
                    scenario.insert(tree, model, withNeighbours);
                if (step % 250 == 249) {
                    ASSERT_NO_FATAL_FAILURE(expectSound(tree, model));
                }
            }
            ASSERT_NO_FATAL_FAILURE(expectSound(tree, model));

            // Laid out anew, the same items in as few leaves as a one-pass build leaves, and
            // edits go on from there.
            tree.repack(RunTree::Room::ForEdits);
            ASSERT_NO_FATAL_FAILURE(expectSound(tree, model));
            std::size_t leaves = 0;
            std::size_t runs = 0;
            for (const RunTree::Leaf* leaf = tree.firstLeaf(); leaf; leaf = leaf->next) {
                ++leaves;
                runs += leaf->count;
            }
            const std::size_t fill = RunTree::leafCapacity - 2;
            EXPECT_EQ(leaves, (runs + fill - 1) / fill);
            for (int step = 0; step < 300; ++step)
                scenario.insert(tree, model, withNeighbours);
            ASSERT_NO_FATAL_FAILURE(expectSound(tree, model));
        }
    }
}

TEST(CrdtRunTree, RunsAreOrderedByActorThenCounterWhateverTheirIdsSpan)
{
    struct Case {
        const char* what;
        std::size_t runs;
        std::uint32_t actors;
        std::uint64_t counters; // ids are drawn below this
    };
    const Case cases[] = {
        {"a few runs", 20, 3, 1000},
        {"a long paper's", 5000, 2, 3'000'000},
        {"many actors", 3000, 700, 1 << 20},
        {"counters of 60 bits", 2000, 40, std::uint64_t{1} << 60}, // actor and counter overflow a key
        {"the largest counters", 2000, 1, UINT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937_64 rng(c.runs);
        std::vector<TreeRun> runs(c.runs);
        for (TreeRun& run : runs) {
            run.id = {std::uniform_int_distribution<std::uint64_t>(1, c.counters - 1)(rng),
                std::uniform_int_distribution<std::uint32_t>(0, c.actors - 1)(rng)};
            run.len = 1;
        }
        const std::vector<std::uint32_t> order = RunTree::idOrderOf(runs);
        ASSERT_EQ(order.size(), runs.size());
        std::vector<bool> seen(runs.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            ASSERT_LT(order[k], runs.size());
            ASSERT_FALSE(seen[order[k]]);
            seen[order[k]] = true;
            if (k == 0)
                continue;
            const Ref before = runs[order[k - 1]].id;
            const Ref id = runs[order[k]].id;
            ASSERT_TRUE(before.actor < id.actor || (before.actor == id.actor && before.counter <= id.counter))
                << "at " << k;
        }
    }
}

TEST(CrdtRunTree, ATreeBuiltInOnePassTakesEditsAsOneBuiltByThem)
{
    for (const auto room : {RunTree::Room::ForChanges, RunTree::Room::ForEdits}) {
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(seed);
            RunTreeScenario scenario(seed);
            std::vector<TreeRun> runs;
            std::vector<Item> model;
            for (int k = 0; k < 700; ++k) {
                runs.push_back(scenario.freshRun(k % 7 == 0 ? 1.0 : 0.0));
                const std::vector<Item> items = itemsOf(runs.back());
                model.insert(model.end(), items.begin(), items.end());
            }
            RunTree tree;
            tree.build(runs, {}, room);
            ASSERT_NO_FATAL_FAILURE(expectSound(tree, model));
            for (int step = 0; step < 600; ++step) {
                if (scenario.pick(2) == 0)
                    scenario.remove(tree, model);
                else
                    scenario.insert(tree, model, 0.5);
            }
            ASSERT_NO_FATAL_FAILURE(expectSound(tree, model));
        }
    }
}

} // namespace
