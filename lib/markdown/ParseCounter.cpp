/*
 * Counts long parses through process-wide atomics: the constructor resets them and opens the
 * count, countParse adds to it from whichever thread parses, and the destructor closes it.
 */
#include "markdown/ParseCounter.h"

#include <atomic>
#include <cassert>

namespace lumivarka::markdown {

namespace {

// Parsing pays one relaxed load while no counter lives.
std::atomic<bool> counting{false};
std::atomic<std::size_t> threshold{0};
std::atomic<int> parses{0};

} // namespace

ParseCounter::ParseCounter(std::size_t minimumSize)
{
    [[maybe_unused]] const bool wasCounting = counting.load();
    assert(!wasCounting);
    parses.store(0);
    threshold.store(minimumSize);
    counting.store(true);
}

ParseCounter::~ParseCounter()
{
    counting.store(false);
}

int ParseCounter::count() const
{
    return parses.load();
}

namespace internal {

void countParse(std::size_t size)
{
    // The limit is inclusive: with a minimum of 100, an input of 100 bytes counts and one of 99
    // does not.
    if (counting.load(std::memory_order_relaxed) && size >= threshold.load())
        parses.fetch_add(1);
}

} // namespace internal

} // namespace lumivarka::markdown
