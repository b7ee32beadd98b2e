#pragma once

// The object the compute page posts its messages to over the web channel, in
// place of a script message handler: each post is one message's JSON text.

#include <QObject>
#include <QString>

namespace lumivarka {

class ComputeChannelEndpoint : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void post(const QString& message) { Q_EMIT posted(message); }

Q_SIGNALS:
    void posted(const QString& message);
};

} // namespace lumivarka
