// The inspector on a long paper: extracting the outline, the refresh of the
// sidebar after an edit (outline, cited references, lengths, section
// lengths), and the text work of a section move.
//
// The paper: 400 sections of about 500 words (200,000 words), every tenth a
// subsection, a citation in each section, targets on a tenth of them.

#include "BenchApplication.h"

#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "inspector/InspectorSidebar.h"
#include "inspector/outline/OutlineNavigation.h"
#include "manuscript/ManuscriptLength.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

constexpr int sectionCount = 400;
constexpr int wordsPerSection = 500;

QString longPaper()
{
    static const QString words[] = {u"results"_s, u"patients"_s, u"were"_s, u"measured"_s, u"across"_s, u"the"_s,
        u"cohort"_s, u"and"_s, u"compared"_s, u"with"_s};
    QString text;
    for (int s = 0; s < sectionCount; ++s) {
        text += s % 10 == 9 ? u"## "_s : u"# "_s;
        text += u"Section "_s + QString::number(s) + u"\n\n"_s;
        for (int w = 0; w < wordsPerSection; ++w) {
            text += words[(s + w) % 10];
            text += (w % 60 == 59) ? u".\n\n"_s : u" "_s;
        }
        text += u"as shown [@ref"_s + QString::number(s % 50) + u"].\n\n"_s;
    }
    return text;
}

PaperSettings longPaperSettings()
{
    PaperSettings settings;
    for (int r = 0; r < 40; ++r) {
        Reference reference;
        reference.key = u"ref"_s + QString::number(r);
        reference.title = u"A reference"_s;
        settings.references.append(reference);
    }
    for (int s = 0; s < sectionCount; s += 10)
        settings.sectionLengthTargets.insert(u"Section "_s + QString::number(s), LengthLimit{400, LengthUnit::words});
    return settings;
}

void BM_OutlineExtraction(benchmark::State& state)
{
    const QString text = longPaper();
    for (auto _ : state)
        benchmark::DoNotOptimize(OutlineNavigation::outline(text, DocumentLanguage::english));
    state.counters["words"] = sectionCount * wordsPerSection;
}
BENCHMARK(BM_OutlineExtraction)->Unit(benchmark::kMillisecond);

// What an edit costs the open sidebar: every cache keyed by the text misses.
void BM_SidebarRefreshAfterEdit(benchmark::State& state)
{
    bench::benchApplication();
    const QString text = longPaper();
    PaperDocument paper(text, longPaperSettings(), FileMap{}, FileMap{});
    EditorController controller;
    InspectorSidebar sidebar(&paper, &controller, true, nullptr, true);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        paper.setManuscript(flip ? text + u"x"_s : text);
    }
}
BENCHMARK(BM_SidebarRefreshAfterEdit)->Unit(benchmark::kMillisecond);

// The Markdown a section move writes: the last section before the first.
void BM_SectionMoveText(benchmark::State& state)
{
    const QString text = longPaper();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ManuscriptLength::moveSection(text, sectionCount - 2, 0, 1, DocumentLanguage::english));
}
BENCHMARK(BM_SectionMoveText)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumivarka
