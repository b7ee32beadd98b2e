#include "model/PaperSettings.h"
#include "platform/Json.h"

#include <benchmark/benchmark.h>

using namespace lumivarka;

namespace {

Date at(double seconds)
{
    return Date::fromSecondsSinceReferenceDate(seconds);
}

struct Copies {
    PaperSettings local;
    PaperSettings other;
};

// Two copies of one bibliography of `count` references that drifted apart:
// they share four fifths of their entries (the other copy's newer for half of
// them), each has a fifth of its own, and each holds `tombstones` deletions of
// entries only the other copy still has, half of them older than the entry.
Copies driftedCopies(int count, int tombstones)
{
    const int own = count / 5;
    QList<QUuid> ids;
    for (int i = 0; i < count + own; ++i)
        ids.append(QUuid::createUuid());

    Copies copies;
    for (int i = 0; i < count; ++i) {
        Reference entry;
        entry.id = ids[i];
        entry.key = QStringLiteral("Key%1").arg(i);
        entry.title = QStringLiteral("Local title %1").arg(i);
        entry.updatedAt = at(1000);
        copies.local.references.append(entry);
        if (i % 10 == 0) {
            ReferenceSource link;
            link.itemKey = QStringLiteral("ITEM%1").arg(i);
            link.linkedAt = at(1000);
            copies.local.referenceSources.insert(json::uuidString(entry.id), link);
        }
    }
    for (int i = own; i < count + own; ++i) {
        Reference entry;
        entry.id = ids[i];
        entry.key = QStringLiteral("Key%1").arg(i);
        entry.title = QStringLiteral("Other title %1").arg(i);
        entry.updatedAt = at(i % 2 == 0 ? 2000 : 500);
        copies.other.references.append(entry);
    }
    for (int i = 0; i < tombstones; ++i) {
        const double when = i % 2 == 0 ? 3000 : 100;
        copies.local.deletedReferences.insert(json::uuidString(ids[count + own - 1 - i % own]), at(when));
        copies.other.deletedReferences.insert(json::uuidString(ids[i % own]), at(when));
    }
    return copies;
}

} // namespace

// The package writer merges the paper's settings with the copy on disk on
// every save, on the save thread.
static void BM_SettingsMerge(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const Copies copies = driftedCopies(count, count / 5);
    for (auto _ : state) {
        PaperSettings merged = copies.local.merged(copies.other, {});
        benchmark::DoNotOptimize(merged);
    }
    state.SetItemsProcessed(state.iterations() * 2 * count);
    state.SetComplexityN(count);
}
BENCHMARK(BM_SettingsMerge)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();
