#pragma once

// RuntimeStatus — what one status row shows about a code runtime or an
// outside link: a state and at most one action the row offers as a button.
// The rows are drawn by the Settings window and the package drawer; the
// values are built by whoever knows the state.

#include <QString>

#include <optional>
#include <variant>

namespace lumivarka {

enum class RuntimeAction {
    installManaged,
    removeManaged,
    retryInstall,
    installUV,
    chooseRscript,
    openZotero,
    getZotero
};

struct RuntimeStatus {
    // An operation in progress; the part done when known.
    struct Working {
        std::optional<double> fraction;
        QString label;
        bool operator==(const Working&) const = default;
    };
    struct Ready {
        QString title;
        std::optional<QString> detail;
        bool operator==(const Ready&) const = default;
    };
    struct Attention {
        QString message;
        std::optional<QString> detail;
        bool operator==(const Attention&) const = default;
    };
    // Code of the language runs in the web engine, or the link is not made;
    // the reason says why.
    struct WebFallback {
        QString reason;
        bool operator==(const WebFallback&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct Off {
        bool operator==(const Off&) const = default;
    };
    using State = std::variant<Working, Ready, Attention, WebFallback, Checking, Off>;

    State state = Checking{};
    std::optional<RuntimeAction> action;

    bool operator==(const RuntimeStatus&) const = default;
};

} // namespace lumivarka
