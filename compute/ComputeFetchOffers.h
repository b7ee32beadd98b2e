#pragma once

// Where an engine that can fetch from the application (the web page, from
// its own loopback server) takes bytes from, in place of a message that
// carries them: the bytes are offered at an address for one fetch, until
// withdrawn. A data file's pieces go this way, so that no piece becomes a
// script string inside the engine's page, where each waits for the page's
// collector. Main thread only.

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumivarka {

class ComputeFetchOffers {
public:
    virtual ~ComputeFetchOffers() = default;

    // The address at which `bytes` are served once; nothing where they
    // cannot be served now.
    virtual std::optional<QString> offer(QByteArray bytes) = 0;
    // The bytes at `address`, if still there, are no longer served.
    virtual void withdraw(const QString& address) = 0;
};

} // namespace lumivarka
