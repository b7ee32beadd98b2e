/*
 * Holds exactly one of four outcomes in a variant, so the data fits the outcome: Ready and Invalid
 * carry a path, Unavailable and Checking do not.
 */
#pragma once

// What the last probe of a language's native connection found.

#include <QString>

#include <variant>

namespace lumivarka {

struct RuntimeConnectionStatus {
    struct Unavailable {
        QString message;
        bool operator==(const Unavailable&) const = default;
    };
    struct Ready {
        QString version;
        QString path;
        bool operator==(const Ready&) const = default;
    };
    struct Invalid {
        QString message;
        QString path;
        bool operator==(const Invalid&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    // A status nobody has filled in yet counts as checking, not as a failure.
    std::variant<Unavailable, Ready, Invalid, Checking> value = Checking{};

    bool operator==(const RuntimeConnectionStatus&) const = default;
};

} // namespace lumivarka
