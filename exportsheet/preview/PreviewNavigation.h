#pragma once

// Where the HTML preview may go. The preview shows one page and stays on it:
// frames the page fills itself load, everything else is refused, and a web
// link the user clicks opens in the desktop's browser instead. A page's
// script can navigate as well as the user can click, so only a navigation
// that follows the user's own click or key press reaches the browser; a
// script that tries it is simply refused.

#include <QStringView>
#include <QUrl>

#include <optional>

namespace lumivarka {

// The scheme under which the preview serves the page it shows.
inline constexpr QStringView previewPageScheme = u"lumivarka-preview";

enum class PreviewNavigationType {
    linkClicked,
    typed,
    formSubmitted,
    backForward,
    reload,
    redirect,
    other,
};

struct PreviewNavigationRequest {
    // Empty when the request has no address.
    QUrl url;
    // A request for a new window has no frame of its own and counts as the
    // main frame.
    bool mainFrame = true;
    PreviewNavigationType type = PreviewNavigationType::other;
    // The user clicked or pressed a key in the preview just before, so the
    // navigation may be theirs rather than a script's.
    bool userInput = false;
};

struct PreviewNavigationDecision {
    bool allow = false;
    // The address to hand to the desktop's browser, if any.
    std::optional<QUrl> openInBrowser;

    bool operator==(const PreviewNavigationDecision&) const = default;
};

PreviewNavigationDecision decidePreviewNavigation(const PreviewNavigationRequest& request);

} // namespace lumivarka
