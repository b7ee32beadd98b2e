#include "exportsheet/preview/PreviewNavigation.h"

namespace lumivarka {

PreviewNavigationDecision decidePreviewNavigation(const PreviewNavigationRequest& request)
{
    const QString scheme = request.url.scheme();
    // The page's own load, and frames a page writes itself (about:blank,
    // about:srcdoc).
    if (scheme == u"about" || scheme == previewPageScheme)
        return {.allow = true, .openInBrowser = std::nullopt};
    // Frames the page fills with data: or blob: content; the policy decides
    // what they may load.
    if (!request.mainFrame && request.type == PreviewNavigationType::other)
        return {.allow = true, .openInBrowser = std::nullopt};
    const QString lower = scheme.toLower();
    const bool web = lower == u"http" || lower == u"https";
    if (web && request.mainFrame && request.type == PreviewNavigationType::linkClicked && request.userInput)
        return {.allow = false, .openInBrowser = request.url};
    return {.allow = false, .openInBrowser = std::nullopt};
}

} // namespace lumivarka
