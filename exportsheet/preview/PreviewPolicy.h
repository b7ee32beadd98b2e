#pragma once

// What an exported HTML page may do inside the export sheet's preview. The
// page is the writer's own, but it can carry raw HTML and scripts from the
// manuscript: the preview lets it show itself (inline styles and scripts, and
// data: and blob: images, media, frames and objects, the math script and its
// fonts from the one CDN the exported pages use) and nothing else. Nothing is
// fetched from the network, scripts open no connections, forms go nowhere.

#include <QString>
#include <QStringView>

namespace lumivarka {

// The origin the exported HTML pages load their math typesetting script from.
inline constexpr QStringView previewScriptCdnOrigin = u"https://cdn.jsdelivr.net";

// The content-security policy of the preview, as a meta element's content.
QString previewContentSecurityPolicy();

// The meta element that carries the policy.
QString previewPolicyElement();

// The page with the policy element as the first thing inside its head: after
// the first head start tag (any letter case, with or without attributes) that
// stands in markup rather than in a comment. A page without a head gets one
// made for it after the html start tag, or after the doctype, or at the very
// start, so the doctype always stays first and the page stays in standards
// mode.
QString injectPreviewPolicy(const QString& html);

} // namespace lumivarka
