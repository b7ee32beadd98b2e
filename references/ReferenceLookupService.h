#pragma once

// Fills a new bibliography entry from public metadata services, given an
// identifier the user pasted: a DOI through DOI content negotiation and, failing
// that, the CrossRef works API; a PubMed id through the NCBI E-utilities summary
// service; an ISBN through CrossRef and, failing that, OpenLibrary; an arXiv id
// through the DOI that arXiv registers for every paper. Nothing is cached.
//
// A lookup is a QObject on the calling thread that asks one source at a time
// and emits finished() once, always from the event loop (never from inside the
// call that started it), with the entry (empty key) or a typed failure.

#include "model/Reference.h"
#include "references/IdentifierDetection.h"

#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;
class QTimer;

namespace lumivarka {

// Where the four services are reached. Tests point them at local servers.
struct LookupEndpoints {
    QUrl doiResolver;
    QUrl crossRefWorks;
    QUrl eUtilitiesSummary;
    QUrl openLibraryBooks;
    // Per request; a request that takes longer counts as an unusable answer.
    std::chrono::milliseconds timeout{15000};
    // Per answer; reading stops at this many bytes (no record comes near
    // it, and an answer without end must not fill the memory).
    qint64 answerLimit = 4 * 1024 * 1024;

    static LookupEndpoints publicServices();
};

class LookupFailure {
public:
    enum class Kind {
        // The service answered that it has no such record.
        notFound,
        // The service was not usable, or its answer did not map to an entry.
        unreadable,
        // No request could be formed.
        unrecognized,
        // The service's answer was longer than LookupEndpoints::answerLimit.
        tooLarge,
        // The network is not reachable.
        offline,
        // The caller cancelled the lookup; not shown to the user.
        cancelled,
    };

    static LookupFailure notFound(const ReferenceIdentifier& identifier) { return {Kind::notFound, identifier}; }
    static LookupFailure unreadable(const ReferenceIdentifier& identifier) { return {Kind::unreadable, identifier}; }
    static LookupFailure tooLarge(const ReferenceIdentifier& identifier) { return {Kind::tooLarge, identifier}; }
    static LookupFailure unrecognized() { return {Kind::unrecognized, std::nullopt}; }
    static LookupFailure offline() { return {Kind::offline, std::nullopt}; }
    static LookupFailure cancelled() { return {Kind::cancelled, std::nullopt}; }

    Kind kind() const { return m_kind; }
    const std::optional<ReferenceIdentifier>& identifier() const { return m_identifier; }
    // What the lookup row shows, naming the identifier by its display text.
    QString message() const;

    bool operator==(const LookupFailure&) const = default;

private:
    LookupFailure(Kind kind, std::optional<ReferenceIdentifier> identifier)
        : m_kind(kind)
        , m_identifier(std::move(identifier))
    {
    }

    Kind m_kind;
    std::optional<ReferenceIdentifier> m_identifier;
};

using LookupResult = std::expected<Reference, LookupFailure>;

// The failure a transport error without any HTTP answer stands for: offline
// for an unreachable network, unreadable otherwise (refused connections, TLS
// trouble, time-outs).
LookupFailure failureForNetworkError(QNetworkReply::NetworkError error, const ReferenceIdentifier& identifier);

class ReferenceLookup : public QObject {
    Q_OBJECT

public:
    // The lookup the identifier's kind calls for. The manager must outlive the
    // lookup.
    static ReferenceLookup* start(const ReferenceIdentifier& identifier, QNetworkAccessManager& network,
        const LookupEndpoints& endpoints, QObject* parent = nullptr);
    // Failures name `reportAs`.
    static ReferenceLookup* lookupDOI(const QString& doi, const ReferenceIdentifier& reportAs,
        QNetworkAccessManager& network, const LookupEndpoints& endpoints, QObject* parent = nullptr);
    static ReferenceLookup* lookupPubMed(const QString& pmid, QNetworkAccessManager& network,
        const LookupEndpoints& endpoints, QObject* parent = nullptr);
    static ReferenceLookup* lookupISBN(const QString& isbn, QNetworkAccessManager& network,
        const LookupEndpoints& endpoints, QObject* parent = nullptr);

    ~ReferenceLookup() override;

    // Ends the lookup with the cancellation failure (from the event loop) and
    // asks no further source. Nothing happens once finished.
    void cancel();

    bool isFinished() const { return m_result.has_value(); }
    // Set when finished() is emitted.
    const std::optional<LookupResult>& result() const { return m_result; }

Q_SIGNALS:
    void finished();

private:
    // A JSON object, nothing for an answer that is not one, or a failure.
    using FetchOutcome = std::expected<std::optional<QJsonObject>, LookupFailure>;
    using Continuation = std::function<void(const FetchOutcome&)>;

    ReferenceLookup(QNetworkAccessManager& network, LookupEndpoints endpoints, QObject* parent);

    void fetch(const QUrl& url, const ReferenceIdentifier& identifier, const QByteArray& accept, Continuation next);
    void replyFinished();
    void finish(LookupResult result);
    void finishLater(LookupResult result);

    void runDOI(const QString& doi, const ReferenceIdentifier& reportAs);
    void askCrossRefForDOI(const QString& doi, const QByteArray& encoded, const ReferenceIdentifier& reportAs);
    void runPubMed(const QString& pmid);
    void runISBN(const QString& isbn);
    void askOpenLibrary(const QString& isbn);

    QNetworkAccessManager& m_network;
    LookupEndpoints m_endpoints;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_timer = nullptr;
    std::optional<ReferenceIdentifier> m_fetchIdentifier;
    Continuation m_next;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    bool m_cancelRequested = false;
    std::optional<LookupResult> m_result;
};

} // namespace lumivarka
