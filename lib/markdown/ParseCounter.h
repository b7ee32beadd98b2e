#pragma once

// A count of the parses of long inputs, for tests that hold a pipeline to
// reading a text once: while a counter lives, every Document::parse of at
// least `minimumSize` bytes, on any thread, adds one to it. One counter at a
// time.
//
//   markdown::ParseCounter whole(manuscript.size());
//   exportSomething(manuscript);
//   EXPECT_EQ(whole.count(), 1);

#include <cstddef>

namespace lumivarka::markdown {

class ParseCounter {
public:
    explicit ParseCounter(std::size_t minimumSize);
    ParseCounter(const ParseCounter&) = delete;
    ParseCounter& operator=(const ParseCounter&) = delete;
    ~ParseCounter();

    int count() const;
};

namespace internal {
// Called by Document::parse with the input's size.
void countParse(std::size_t size);
} // namespace internal

} // namespace lumivarka::markdown
