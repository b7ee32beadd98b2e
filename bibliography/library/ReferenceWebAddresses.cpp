/*
 * Turns the text of a DOI or URL field into an address to open, or into nothing when no usable one
 * comes out. Both functions trim first, give up on a blank text, and return the built QUrl only
 * after checking it.
 */
#include "bibliography/library/ReferenceWebAddresses.h"

#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka::ReferenceWebAddresses {

std::optional<QUrl> doiURL(QStringView doi)
{
    const QStringView trimmed = unicode::trimmedSpacesAndTabs(doi);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QByteArray path = QUrl::toPercentEncoding(trimmed.toString(), "/");
    QUrl url(QString::fromUtf16(doiResolver) + QString::fromLatin1(path), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> webURL(QStringView text)
{
    QString address = unicode::trimmedWhitespaceAndNewlines(text).toString();
    if (address.isEmpty())
        return std::nullopt;
    if (!address.contains(u"://"_s))
        address.prepend(u"https://"_s);
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http"_s && scheme != u"https"_s)
        return std::nullopt;
    return url;
}

} // namespace lumivarka::ReferenceWebAddresses
