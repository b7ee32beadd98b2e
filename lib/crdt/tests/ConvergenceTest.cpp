// Seeded convergence property: replicas edit concurrently at random (text with scalars
// outside the BMP, marks, map puts and deletes, nested maps, lists and texts), merge in
// random orders, and must end identical — text, marks, map values, conflicts, heads —
// with a second round of merges changing nothing. The converged document must survive
// saving and loading, and saving, editing and loading the save with a chunk appended.
// A second family follows authors typing one change per edit and handing their changes
// to the others at random intervals, each catching up at random moments before typing on,
// with late authors who join by merging a whole history into a document of their own.
// After every scenario every document passes the internal self-check (run trees, item
// chains, id indices and change history agreeing with each other).
// A failure prints its seed; rerun one scenario with CRDT_SEED=<seed>. CRDT_SCENARIOS=<n>
// runs n seeds of each family instead of the default counts (more for a longer soak).
// The seeds are split into shards, each instantiated as a suite of its own: CTest runs a
// suite per process, so the shards run in parallel.

#include "DocumentSnapshot.h"
#include "crdt/Document.h"
#include "crdt/internal/DocumentAccess.h"
#include "crdt/internal/Sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <utility>

using namespace lumivarka::crdt;
using lumivarka::crdt::testutil::snapshot;

namespace {

constexpr int scenarioCount = 1000;
constexpr int exchangeScenarioCount = 3000;
constexpr int shards = 4;

// The seeds of one shard of a family: [first, first + count).
std::pair<std::uint64_t, int> shardSeeds(int defaultCount, int shard)
{
    if (const char* seed = std::getenv("CRDT_SEED"))
        return {shard == 0 ? std::strtoull(seed, nullptr, 10) : 0, shard == 0 ? 1 : 0};
    int total = defaultCount;
    if (const char* count = std::getenv("CRDT_SCENARIOS"))
        total = std::max(1, std::atoi(count));
    const int begin = static_cast<int>(static_cast<long long>(total) * shard / shards);
    const int end = static_cast<int>(static_cast<long long>(total) * (shard + 1) / shards);
    return {1 + static_cast<std::uint64_t>(begin), end - begin};
}

// Every load in these tests also checks the item chain it replays into.
const bool replayChecksOn = [] {
    lumivarka::crdt::internal::Sequence::setReplayChecks(true);
    return true;
}();

void expectSound(const Document& doc, const char* which)
{
    auto sound = lumivarka::crdt::internal::DocumentAccess::checkInvariants(doc);
    ASSERT_TRUE(sound) << which << ": " << sound.error().message;
}

struct Objects {
    std::vector<ObjId> maps;
    std::vector<ObjId> lists;
    std::vector<ObjId> texts;
};

void collect(const Document& doc, const ObjectRef& object, Objects& into)
{
    (object.type == ObjType::Map           ? into.maps
            : object.type == ObjType::List ? into.lists
                                           : into.texts)
        .push_back(object.id);
    if (object.type == ObjType::Map) {
        const std::vector<MapEntry> entries = doc.entries(object.id).value();
        for (const MapEntry& entry : entries) {
            if (const auto* child = std::get_if<ObjectRef>(&entry.value))
                collect(doc, *child, into);
        }
    } else if (object.type == ObjType::List) {
        for (std::size_t i = 0; i < doc.length(object.id).value(); ++i) {
            Value element = doc.getAt(object.id, i).value();
            if (const auto* child = std::get_if<ObjectRef>(&element))
                collect(doc, *child, into);
        }
    }
}

class Scenario {
public:
    virtual ~Scenario() = default;
    explicit Scenario(std::uint64_t seed)
        : m_rng(seed)
    {
    }

    void run()
    {
        const int replicaCount = pick(3, 5);
        Document base;
        ObjId text = base.putObject(root, "text", ObjType::Text).value();
        ASSERT_TRUE(base.splice(text, 0, 0, "Hello, world"));
        ASSERT_TRUE(base.putObject(root, "notes", ObjType::List));
        std::vector<Document> replicas;
        for (int i = 0; i < replicaCount; ++i)
            replicas.push_back(base.fork());

        const int rounds = pick(2, 4);
        for (int round = 0; round < rounds; ++round) {
            for (Document& replica : replicas) {
                const int edits = pick(1, 5);
                if (chance(0.5)) {
                    auto scope = replica.beginChange();
                    for (int e = 0; e < edits; ++e)
                        edit(replica);
                } else {
                    for (int e = 0; e < edits; ++e)
                        edit(replica);
                }
            }
            // Some replicas hear from some others.
            for (int m = pick(0, replicaCount); m > 0; --m) {
                auto from = static_cast<std::size_t>(pick(0, replicaCount - 1));
                auto to = static_cast<std::size_t>(pick(0, replicaCount - 1));
                ASSERT_TRUE(replicas[to].merge(replicas[from]));
            }
        }

        // A save from before the final merges, for the chunk test below.
        const std::vector<std::uint8_t> early = replicas.front().save().value();
        const std::vector<ChangeHash> earlyHeads = replicas.front().heads();

        // Everyone hears from everyone, each in its own random order.
        for (std::size_t to = 0; to < replicas.size(); ++to) {
            std::vector<std::size_t> order(replicas.size());
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), m_rng);
            for (std::size_t from : order) {
                if (from != to) {
                    ASSERT_TRUE(replicas[to].merge(replicas[from]));
                }
            }
        }
        // Those merged early missed what later ones merged in: one more pass from the last.
        for (std::size_t to = 0; to + 1 < replicas.size(); ++to)
            ASSERT_TRUE(replicas[to].merge(replicas.back()));

        for (const Document& replica : replicas)
            expectSound(replica, "replica after merging");
        const std::string expected = snapshot(replicas.front());
        for (std::size_t i = 1; i < replicas.size(); ++i)
            ASSERT_EQ(snapshot(replicas[i]), expected) << "replica " << i << " differs";
        // Merging again changes nothing.
        for (std::size_t i = 0; i < replicas.size(); ++i) {
            ASSERT_TRUE(replicas[i].merge(replicas[(i + 1) % replicas.size()]));
            ASSERT_EQ(snapshot(replicas[i]), expected) << "second merge changed replica " << i;
        }

        // Saved and loaded, the converged document is the same document.
        Document& saved = replicas.front();
        const std::vector<std::uint8_t> full = saved.save().value();
        auto loaded = Document::load(full);
        ASSERT_TRUE(loaded) << loaded.error().message;
        ASSERT_EQ(snapshot(*loaded), expected) << "after save and load";
        expectSound(*loaded, "loaded");
        // Edited further, the changes since either save appended to it load as the edited
        // document; the early save's chunk carries other replicas' changes too.
        const std::vector<ChangeHash> fullHeads = saved.heads();
        for (int e = pick(1, 3); e > 0; --e)
            edit(saved);
        const std::string edited = snapshot(saved);
        for (const auto& [savedBytes, heads] : {std::pair(full, fullHeads), std::pair(early, earlyHeads)}) {
            std::vector<std::uint8_t> bytes = savedBytes;
            const std::vector<std::uint8_t> chunk = saved.saveSince(heads).value();
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
            auto appended = Document::load(bytes);
            ASSERT_TRUE(appended) << appended.error().message;
            ASSERT_EQ(snapshot(*appended), edited) << "after save, edit, appended chunk and load";
            expectSound(*appended, "loaded with a chunk appended");
        }
        expectSound(saved, "edited after saving");
    }

protected:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    std::string randomText()
    {
        static const char* pieces[] = {"a", "b", "c", " ", "\n", "é", "ß", "字", "😀", "𝄞", "xyz", "Ω"};
        std::string out;
        for (int n = pick(1, 4); n > 0; --n)
            out += pieces[pick(0, static_cast<int>(std::size(pieces)) - 1)];
        return out;
    }

    ScalarValue randomScalar()
    {
        switch (pick(0, 6)) {
        case 0:
            return Null{};
        case 1:
            return chance(0.5);
        case 2:
            return std::int64_t{pick(-5, 5)};
        case 3:
            return pick(0, 8) * 0.5;
        case 4:
            return randomText();
        case 5:
            return Timestamp{pick(0, 1000)};
        default:
            return Bytes{static_cast<std::uint8_t>(pick(0, 255))};
        }
    }

    std::string randomKey() { return std::string(1, static_cast<char>('k' + pick(0, 3))); }

    void edit(Document& doc)
    {
        Objects objects;
        collect(doc, ObjectRef{ObjType::Map, root}, objects);
        const int kind = pick(0, 9);
        if (kind <= 4 && !objects.texts.empty()) {
            const ObjId& text
                = objects.texts[static_cast<std::size_t>(pick(0, static_cast<int>(objects.texts.size()) - 1))];
            const int length = static_cast<int>(doc.length(text).value());
            if (kind <= 1 || length == 0) {
                ASSERT_TRUE(doc.splice(text, static_cast<std::size_t>(pick(0, length)), 0, randomText()));
            } else if (kind == 2) {
                const int start = pick(0, length - 1);
                const int count = pick(1, std::min(3, length - start));
                ASSERT_TRUE(doc.splice(text, static_cast<std::size_t>(start), static_cast<std::size_t>(count),
                    chance(0.3) ? randomText() : ""));
            } else if (kind == 3) {
                const int start = pick(0, length - 1);
                const int end = pick(start + 1, length);
                static const char* names[] = {"bold", "comment"};
                ScalarValue value = chance(0.25) ? ScalarValue(Null{}) : randomScalar();
                ASSERT_TRUE(doc.mark(text, static_cast<std::size_t>(start), static_cast<std::size_t>(end),
                    names[pick(0, 1)], value, static_cast<Expand>(pick(0, 3))));
            } else {
                std::string current = doc.text(text).value();
                std::size_t cut = current.size() / 2;
                while (cut > 0 && (static_cast<unsigned char>(current[cut]) & 0xC0) == 0x80)
                    --cut;
                std::string updated = randomText() + current.substr(0, cut) + randomText();
                ASSERT_TRUE(doc.updateText(text, updated));
            }
            return;
        }
        if (kind <= 6 && !objects.lists.empty()) {
            const ObjId& list
                = objects.lists[static_cast<std::size_t>(pick(0, static_cast<int>(objects.lists.size()) - 1))];
            const int length = static_cast<int>(doc.length(list).value());
            if (length > 0 && chance(0.3)) {
                ASSERT_TRUE(doc.erase(list, static_cast<std::size_t>(pick(0, length - 1))));
            } else if (chance(0.3)) {
                ASSERT_TRUE(doc.insertObject(
                    list, static_cast<std::size_t>(pick(0, length)), chance(0.5) ? ObjType::Map : ObjType::Text));
            } else {
                ASSERT_TRUE(doc.insert(list, static_cast<std::size_t>(pick(0, length)), randomScalar()));
            }
            return;
        }
        const ObjId& map = objects.maps[static_cast<std::size_t>(pick(0, static_cast<int>(objects.maps.size()) - 1))];
        const int action = pick(0, 9);
        if (action <= 5) {
            ASSERT_TRUE(doc.put(map, randomKey(), randomScalar()));
        } else if (action <= 7) {
            ASSERT_TRUE(doc.deleteKey(map, randomKey()));
        } else {
            static const ObjType types[] = {ObjType::Map, ObjType::List, ObjType::Text};
            ASSERT_TRUE(doc.putObject(map, randomKey(), types[pick(0, 2)]));
        }
    }

    std::mt19937_64 m_rng;
};

// Authors typing one change per edit into one text, each at a place of its own, handing
// the changes they made to everyone else every so often and catching up on what they were
// handed at random moments.
class ExchangeScenario : public Scenario {
public:
    using Scenario::Scenario;

    void run()
    {
        static const int intervals[] = {1, 3, 10};
        const int interval = intervals[pick(0, 2)];
        Document base;
        m_text = base.putObject(root, "text", ObjType::Text).value();
        ASSERT_TRUE(base.splice(m_text, 0, 0, "Intro. Body. End."));
        const int authorCount = pick(2, 4);
        for (int i = 0; i < authorCount; ++i)
            join(base.fork(), {}, false);

        const int steps = pick(6, 20);
        for (int step = 0; step < steps; ++step) {
            // Now and then someone new joins: a document with a little of its own, merged
            // with an author's whole history.
            if (chance(0.03) && m_authors.size() < 6) {
                Document newcomer;
                if (chance(0.5)) {
                    ASSERT_TRUE(newcomer.put(root, randomKey(), randomScalar()));
                }
                const Author& source = m_authors[static_cast<std::size_t>(pick(0, 1))];
                ASSERT_TRUE(newcomer.merge(source.doc));
                join(std::move(newcomer), source.inbox, true);
            }
            Author& author = m_authors[static_cast<std::size_t>(pick(0, static_cast<int>(m_authors.size()) - 1))];
            if (chance(0.5))
                catchUp(author);
            for (int edits = pick(1, 4); edits > 0; --edits) {
                type(author);
                if (++author.unsent >= interval)
                    handOff(author);
            }
        }

        for (Author& author : m_authors)
            handOff(author);
        for (Author& author : m_authors)
            catchUp(author);
        const std::string expected = snapshot(m_authors.front().doc);
        for (std::size_t i = 0; i < m_authors.size(); ++i) {
            expectSound(m_authors[i].doc, "author");
            ASSERT_EQ(snapshot(m_authors[i].doc), expected) << "author " << i << " differs";
        }
        auto loaded = Document::load(m_authors.back().doc.save().value());
        ASSERT_TRUE(loaded) << loaded.error().message;
        ASSERT_EQ(snapshot(*loaded), expected) << "after save and load";
        expectSound(*loaded, "loaded");
        Document empty;
        ASSERT_TRUE(empty.merge(m_authors.front().doc));
        ASSERT_EQ(snapshot(empty), expected) << "merged into an empty document";
        expectSound(empty, "merged into an empty document");
    }

private:
    struct Author {
        Document doc;
        std::size_t cursor = 0;
        int unsent = 0;
        std::vector<ChangeHash> sent; // heads when this author last handed its changes on
        // Batches handed to this author, not applied yet.
        std::vector<std::shared_ptr<const std::vector<Change>>> inbox;
    };

    // A newcomer has what it merged and what its source was handed but had not applied;
    // its first hand-off sends everything it holds, its own start included.
    void join(Document doc, const std::vector<std::shared_ptr<const std::vector<Change>>>& pending, bool newcomer)
    {
        Author author{std::move(doc)};
        const std::size_t length = author.doc.length(m_text).value();
        author.cursor = static_cast<std::size_t>(pick(0, static_cast<int>(length)));
        if (!newcomer)
            author.sent = author.doc.heads();
        author.inbox = pending;
        m_authors.push_back(std::move(author));
    }

    void type(Author& author)
    {
        Document& doc = author.doc;
        const std::size_t length = doc.length(m_text).value();
        author.cursor = std::min(author.cursor, length);
        const std::vector<ChangeHash> before = doc.heads();
        if (author.cursor > 0 && chance(0.2)) {
            ASSERT_TRUE(doc.erase(m_text, --author.cursor, 1));
        } else if (chance(0.1)) {
            // A change of several edits through a scope, checked against the hash lookup.
            std::optional<ChangeHash> hash;
            {
                auto scope = doc.beginChange();
                ASSERT_TRUE(doc.splice(m_text, author.cursor, 0, randomText()));
                ASSERT_TRUE(doc.put(root, randomKey(), randomScalar()));
                hash = scope.commit();
            }
            ASSERT_TRUE(hash);
            const std::vector<Change> fresh = doc.changesSince(before).value();
            ASSERT_EQ(fresh.size(), 1u);
            ASSERT_EQ(doc.change(*hash), fresh.front());
            author.cursor = std::min(author.cursor + 1, doc.length(m_text).value());
        } else {
            const std::string text = randomText();
            ASSERT_TRUE(doc.splice(m_text, author.cursor, 0, text));
            author.cursor = doc.length(m_text).value() - (length - author.cursor);
        }
    }

    void handOff(Author& author)
    {
        auto fresh = std::make_shared<const std::vector<Change>>(author.doc.changesSince(author.sent).value());
        author.sent = author.doc.heads();
        author.unsent = 0;
        if (fresh->empty())
            return;
        for (Author& other : m_authors) {
            if (&other != &author)
                other.inbox.push_back(fresh);
        }
    }

    void catchUp(Author& author)
    {
        // Handed-on batches arrive in any order; applyChanges puts them in causal order.
        std::shuffle(author.inbox.begin(), author.inbox.end(), m_rng);
        std::vector<Change> changes;
        for (const auto& batch : author.inbox)
            changes.insert(changes.end(), batch->begin(), batch->end());
        auto applied = author.doc.applyChanges(changes);
        ASSERT_TRUE(applied) << applied.error().message;
        author.inbox.clear();
    }

    ObjId m_text;
    std::vector<Author> m_authors;
};

template <typename ScenarioType>
void runSeeds(std::uint64_t first, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::uint64_t seed = first + static_cast<std::uint64_t>(i);
        SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with CRDT_SEED=" + std::to_string(seed) + ")");
        ScenarioType(seed).run();
        if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure())
            return;
    }
}

class CrdtConvergence : public ::testing::TestWithParam<int> { };

TEST_P(CrdtConvergence, RandomConcurrentEditsConverge)
{
    const auto [first, count] = shardSeeds(scenarioCount, GetParam());
    runSeeds<Scenario>(first, count);
}

TEST_P(CrdtConvergence, AuthorsHandingChangesOnAtRandomIntervalsConverge)
{
    const auto [first, count] = shardSeeds(exchangeScenarioCount, GetParam());
    runSeeds<ExchangeScenario>(first, count);
}

static_assert(shards == 4, "one instantiation per shard below");
INSTANTIATE_TEST_SUITE_P(Shard0, CrdtConvergence, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Shard1, CrdtConvergence, ::testing::Values(1));
INSTANTIATE_TEST_SUITE_P(Shard2, CrdtConvergence, ::testing::Values(2));
INSTANTIATE_TEST_SUITE_P(Shard3, CrdtConvergence, ::testing::Values(3));

} // namespace
