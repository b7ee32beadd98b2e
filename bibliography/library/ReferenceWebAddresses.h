#pragma once

// The addresses behind the reference form's open buttons: a DOI at the
// public resolver, and a URL field's text as a web address. Pure functions;
// any thread.

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace lumivarka::ReferenceWebAddresses {

// The resolver's base address, ending in "/".
inline constexpr char16_t doiResolver[] = u"https://doi.org/";

// The DOI (trimmed of spaces and tabs) at the resolver, every character
// outside the unreserved set and "/" percent-encoded, so a DOI holding "#",
// "?" or "%" names itself rather than a fragment, a query or an escape.
// Nothing for a blank text.
std::optional<QUrl> doiURL(QStringView doi);

// The text (trimmed of white space and line breaks), with "https://" in
// front when it holds no "://", as an http or https address with a host;
// nothing otherwise.
std::optional<QUrl> webURL(QStringView text);

} // namespace lumivarka::ReferenceWebAddresses
