#include "model/MetadataKind.h"
#include "platform/Unicode.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace lumivarka;

// Labels are classified every time a metadata row or an export looks at a field.
static void BM_MetadataKindFromLabel(benchmark::State& state)
{
    const QList<QString> labels{QStringLiteral("  Data availability statement "), QStringLiteral("E-Mail"),
        QStringLiteral("ORCID"), QStringLiteral("Fecha de publicación")};
    for (auto _ : state) {
        for (const QString& label : labels)
            benchmark::DoNotOptimize(metadataKindFromLabel(label));
    }
    state.SetItemsProcessed(state.iterations() * labels.size());
}
BENCHMARK(BM_MetadataKindFromLabel);

// Positions move between UTF-16 and scalar counts on every CRDT splice.
static void BM_ScalarOffsets(benchmark::State& state)
{
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("Grüße 🙂 word ");
    const qsizetype scalars = unicode::scalarCount(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(unicode::utf16Offset(text, scalars / 2));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ScalarOffsets);
