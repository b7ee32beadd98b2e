#pragma once

// What the benchmarks that compare against cmark-gfm share: its own parse with
// the options and extensions our reader uses, and a clock that reads wall and
// thread CPU time together (CPU time is disturbed less by a busy machine).

#include <benchmark/benchmark.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <chrono>
#include <ctime>
#include <string>

namespace lumivarka::bench {

// cmark-gfm alone, with the reader's options and extensions: parse and free.
inline void cmarkGfmParse(const std::string& text)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_SMART);
    for (const char* name : {"table", "strikethrough", "tasklist"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* root = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    benchmark::DoNotOptimize(root);
    cmark_node_free(root);
}

// Wall-clock and thread CPU time, in milliseconds.
struct Instant {
    std::chrono::steady_clock::time_point wall;
    double cpu = 0;

    static Instant now()
    {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return Instant{std::chrono::steady_clock::now(), static_cast<double>(cpu.tv_sec) * 1e3 + cpu.tv_nsec / 1e6};
    }
};

// Time summed over measured stretches.
struct Span {
    double wall = 0;
    double cpu = 0;

    void add(const Instant& from, const Instant& to)
    {
        wall += std::chrono::duration<double, std::milli>(to.wall - from.wall).count();
        cpu += to.cpu - from.cpu;
    }
};

// The manuscript sizes, in words, that the long-paper measures run at.
inline void paperSizes(benchmark::internal::Benchmark* benchmark)
{
    for (const int words : {50'000, 100'000, 200'000, 500'000})
        benchmark->Arg(words);
}

} // namespace lumivarka::bench
