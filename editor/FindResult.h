#pragma once

// The answer of a find step: which match is current and how many there are.

namespace lumivarka {

enum class FindDirection { next, previous };

struct FindResult {
    int current = 0; // 1-based; 0 when there is no match
    int total = 0;

    friend bool operator==(const FindResult&, const FindResult&) = default;
};

} // namespace lumivarka
