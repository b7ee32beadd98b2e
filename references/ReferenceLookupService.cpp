/*
 * Looks up one identifier over HTTP and reports a reference or a failure through finished(). A run
 * method builds the address and hands fetch a continuation, which either finishes the lookup or
 * asks a second service: DOIs go from the resolver to CrossRef, ISBNs from CrossRef to
 * OpenLibrary, while PubMed ids have a single source. One request runs at a time, and its reply,
 * continuation and abort flags live in members. When a reply ends, replyFinished takes the reply
 * and continuation out of these members before calling the continuation, so that the next fetch
 * can fill them again.
 */
#include "references/ReferenceLookupService.h"

#include "model/CSLReference.h"
#include "references/MetadataMappers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QByteArray userAgent = QByteArrayLiteral("Lumivarka/1.0 (Linux; +https://lumivarka.org)");

// The characters a URL path may hold besides the unreserved ones; "/" stays,
// so a DOI's own slash is not encoded.
const QByteArray pathCharacters = QByteArrayLiteral("!$&'()*+,;=:@/");

// The two parts are simply put together, so one of them has to bring the slash: the resolver's
// base ends in one, while the CrossRef caller puts it before the tail. Strict mode gives an
// invalid URL for bad encoding instead of repairing it, and the callers test for that.
QUrl joined(const QUrl& base, const QByteArray& encodedTail)
{
    return QUrl::fromEncoded(base.toEncoded() + encodedTail, QUrl::StrictMode);
}

QString withIdentifier(const std::optional<ReferenceIdentifier>& identifier)
{
    return identifier ? identifier->displayText() : QString();
}

} // namespace

LookupEndpoints LookupEndpoints::publicServices()
{
    return LookupEndpoints{
        .doiResolver = QUrl(u"https://doi.org/"_s),
        .crossRefWorks = QUrl(u"https://api.crossref.org/works"_s),
        .eUtilitiesSummary = QUrl(u"https://eutils.ncbi.nlm.nih.gov/entrez/eutils/esummary.fcgi"_s),
        .openLibraryBooks = QUrl(u"https://openlibrary.org/api/books"_s),
    };
}

QString LookupFailure::message() const
{
    switch (m_kind) {
    case Kind::notFound:
        return u"No record found for "_s + withIdentifier(m_identifier) + u'.';
    case Kind::unreadable:
        return withIdentifier(m_identifier) + u" answered with something Lumivarka couldn\u2019t read."_s;
    case Kind::tooLarge:
        return withIdentifier(m_identifier)
            + u" answered with more than %1 MB, more than any record needs; Lumivarka stopped reading it."_s.arg(
                LookupEndpoints{}.answerLimit / (1024 * 1024));
    case Kind::unrecognized:
        return u"That doesn\u2019t look like a DOI, a PubMed ID, or a link containing one."_s;
    case Kind::offline:
        return u"Couldn\u2019t reach the citation registry \u2014 check your connection."_s;
    case Kind::cancelled:
        return u"The lookup was cancelled."_s;
    }
    // The switch has no default, so a compiler can point out a kind added without a text; this
    // line covers only values outside the enum.
    return QString();
}

// The choice of kind also steers the lookup. For a DOI, `unreadable` leads on to CrossRef while
// `offline` ends it, so moving an error between these groups changes whether the second service is
// asked. A refused connection, for example, takes the default branch and CrossRef is tried.
LookupFailure failureForNetworkError(QNetworkReply::NetworkError error, const ReferenceIdentifier& identifier)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::RemoteHostClosedError:
        return LookupFailure::offline();
    case QNetworkReply::OperationCanceledError:
        return LookupFailure::cancelled();
    default:
        return LookupFailure::unreadable(identifier);
    }
}

ReferenceLookup::ReferenceLookup(QNetworkAccessManager& network, LookupEndpoints endpoints, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_endpoints(std::move(endpoints))
{
}

ReferenceLookup::~ReferenceLookup()
{
    // Disconnecting has to come before abort(), which emits finished() at once and would otherwise
    // run the continuation on an object being destroyed. A lookup deleted early therefore reports
    // nothing.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

ReferenceLookup* ReferenceLookup::start(const ReferenceIdentifier& identifier, QNetworkAccessManager& network,
    const LookupEndpoints& endpoints, QObject* parent)
{
    switch (identifier.kind()) {
    case ReferenceIdentifier::Kind::doi:
        return lookupDOI(identifier.value(), identifier, network, endpoints, parent);
    case ReferenceIdentifier::Kind::pubmed:
        return lookupPubMed(identifier.value(), network, endpoints, parent);
    case ReferenceIdentifier::Kind::isbn:
        return lookupISBN(identifier.value(), network, endpoints, parent);
    // The identifier is passed along as reportAs, so a failure names the arXiv id the user gave
    // and not the DOI derived from it.
    case ReferenceIdentifier::Kind::arxiv:
        // arXiv registers "10.48550/arXiv." + id for every paper.
        return lookupDOI(u"10.48550/arXiv."_s + identifier.value(), identifier, network, endpoints, parent);
    }
    return nullptr;
}

ReferenceLookup* ReferenceLookup::lookupDOI(const QString& doi, const ReferenceIdentifier& reportAs,
    QNetworkAccessManager& network, const LookupEndpoints& endpoints, QObject* parent)
{
    // Nothing here deletes a lookup once it has finished; it lives until its parent, or the caller
    // if there is none, deletes it.
    auto* lookup = new ReferenceLookup(network, endpoints, parent);
    lookup->runDOI(doi, reportAs);
    return lookup;
}

ReferenceLookup* ReferenceLookup::lookupPubMed(
    const QString& pmid, QNetworkAccessManager& network, const LookupEndpoints& endpoints, QObject* parent)
{
    auto* lookup = new ReferenceLookup(network, endpoints, parent);
    lookup->runPubMed(pmid);
    return lookup;
}

ReferenceLookup* ReferenceLookup::lookupISBN(
    const QString& isbn, QNetworkAccessManager& network, const LookupEndpoints& endpoints, QObject* parent)
{
    auto* lookup = new ReferenceLookup(network, endpoints, parent);
    lookup->runISBN(isbn);
    return lookup;
}

void ReferenceLookup::cancel()
{
    if (isFinished() || m_cancelRequested)
        return;
    // Set before abort(), because abort() runs replyFinished inside this call and the flag is read
    // there. For a DOI or PubMed lookup, finished() can thus be emitted before cancel() returns.
    // With no reply under way, the flag stops the next fetch.
    m_cancelRequested = true;
    if (m_reply)
        m_reply->abort();
}

void ReferenceLookup::fetch(
    const QUrl& url, const ReferenceIdentifier& identifier, const QByteArray& accept, Continuation next)
{
    if (m_cancelRequested) {
        // Deferred to the event loop so that the continuation never runs inside fetch. The timer
        // is tied to this object, so deleting the lookup drops the call.
        QTimer::singleShot(0, this, [next = std::move(next)] { next(std::unexpected(LookupFailure::cancelled())); });
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", userAgent);
    if (!accept.isEmpty())
        request.setRawHeader("Accept", accept);
    m_fetchIdentifier = identifier;
    m_next = std::move(next);
    // The flags belong to one request. Without the reset, a first answer given up as too large
    // would make the second service's answer fail too.
    m_timedOut = false;
    m_tooLarge = false;
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::finished, this, &ReferenceLookup::replyFinished);
    // The reply keeps what arrives until it is read at the end: an answer
    // announced or grown past the limit is given up at once.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // The total is -1 when the server announces no size, and then only the received count can
        // pass the limit. The flag is set before abort() because replyFinished reads it during
        // that call, and it also keeps a further progress signal from aborting again.
        if (m_reply && !m_tooLarge && (received > m_endpoints.answerLimit || total > m_endpoints.answerLimit)) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    // One timer serves every fetch of the lookup. Each start gives the full time again, so a
    // lookup that asks two services may take up to twice the timeout.
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this] {
            // Marks the abort as a timeout before it happens, since replyFinished runs inside
            // abort().
            m_timedOut = true;
            if (m_reply)
                m_reply->abort();
        });
    }
    m_timer->start(m_endpoints.timeout);
}

void ReferenceLookup::replyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_timer->stop();
    // Cleared before the continuation runs, because that may call fetch and store a new reply
    // here.
    m_reply = nullptr;
    // The reply is still read below, and this slot runs from its own signal, so it has to be
    // deleted later and not now.
    reply->deleteLater();
    const ReferenceIdentifier identifier = *m_fetchIdentifier;
    // Moved into a local because the continuation may start another fetch, which assigns m_next
    // while this one is still running.
    const Continuation next = std::exchange(m_next, {});

    // To Qt, all three kinds of abort look like the same cancelled operation; only the flags tell
    // them apart. A cancellation is tested first, so it wins when a timeout or the size limit also
    // applies.
    if (m_cancelRequested) {
        next(std::unexpected(LookupFailure::cancelled()));
        return;
    }
    if (m_timedOut) {
        next(std::unexpected(LookupFailure::unreadable(identifier)));
        return;
    }
    if (m_tooLarge) {
        next(std::unexpected(LookupFailure::tooLarge(identifier)));
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer arrived, so the network error decides what is reported.
    if (!status.isValid()) {
        next(std::unexpected(failureForNetworkError(reply->error(), identifier)));
        return;
    }
    // Only a 404 is read as an answer of its own; any other status's body is
    // parsed like a success's.
    if (status.toInt() == 404) {
        next(std::unexpected(LookupFailure::notFound(identifier)));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // An empty optional is not a failure: it says that something answered, but not with a JSON
        // object. Continuations therefore test the outcome first and its content second, and each
        // decides what an empty answer means.
        next(std::optional<QJsonObject>());
        return;
    }
    next(std::optional<QJsonObject>(document.object()));
}

void ReferenceLookup::finish(LookupResult result)
{
    // The first result stands and later ones are dropped, so finished() is emitted at most once.
    // The result is stored before the signal so that receivers can read it.
    if (isFinished())
        return;
    m_result = std::move(result);
    Q_EMIT finished();
}

// For failures found before any request is made. These arise while start() is still running, when
// the caller has no pointer yet to connect to; the zero timer lets start() return first.
void ReferenceLookup::finishLater(LookupResult result)
{
    QTimer::singleShot(0, this, [this, result = std::move(result)]() mutable { finish(std::move(result)); });
}

void ReferenceLookup::runDOI(const QString& doi, const ReferenceIdentifier& reportAs)
{
    // The slash is kept and other reserved characters outside the list are encoded: "10.1000/a<b"
    // becomes "10.1000/a%3Cb".
    const QByteArray encoded = QUrl::toPercentEncoding(doi, pathCharacters);
    const QUrl url = joined(m_endpoints.doiResolver, encoded);
    if (!url.isValid()) {
        finishLater(std::unexpected(LookupFailure::unrecognized()));
        return;
    }
    fetch(url, reportAs, QByteArrayLiteral("application/vnd.citationstyles.csl+json"),
        [this, doi, encoded, reportAs](const FetchOutcome& outcome) {
            if (!outcome) {
                // A timeout also arrives as `unreadable`, so a slow resolver leads to CrossRef as
                // well. A missing record, no connection or a cancellation ends the lookup here.
                if (outcome.error().kind() == LookupFailure::Kind::unreadable
                    || outcome.error().kind() == LookupFailure::Kind::tooLarge)
                    askCrossRefForDOI(doi, encoded, reportAs);
                else
                    finish(std::unexpected(outcome.error()));
                return;
            }
            if (*outcome) {
                if (std::optional<Reference> reference = referenceFromCSL(**outcome, doi)) {
                    finish(std::move(*reference));
                    return;
                }
            }
            // Reached when the answer was no JSON object or held no record that could be mapped.
            askCrossRefForDOI(doi, encoded, reportAs);
        });
}

void ReferenceLookup::askCrossRefForDOI(
    const QString& doi, const QByteArray& encoded, const ReferenceIdentifier& reportAs)
{
    const QUrl url = joined(m_endpoints.crossRefWorks, QByteArrayLiteral("/") + encoded);
    if (!url.isValid()) {
        // Can finish directly, unlike the check in runDOI: this method runs from a continuation,
        // after start() has returned.
        finish(std::unexpected(LookupFailure::unreadable(reportAs)));
        return;
    }
    fetch(url, reportAs, QByteArray(), [this, doi, reportAs](const FetchOutcome& outcome) {
        if (!outcome) {
            finish(std::unexpected(outcome.error()));
            return;
        }
        if (*outcome) {
            // CrossRef wraps the record in "message", whereas the resolver's answer is the record
            // itself.
            const QJsonValue message = (*outcome)->value(u"message"_s);
            if (message.isObject()) {
                if (std::optional<Reference> reference = referenceFromCSL(message.toObject(), doi)) {
                    finish(std::move(*reference));
                    return;
                }
            }
        }
        // No service is left to ask, so an answer that can't be mapped is reported as unreadable.
        finish(std::unexpected(LookupFailure::unreadable(reportAs)));
    });
}

void ReferenceLookup::runPubMed(const QString& pmid)
{
    const ReferenceIdentifier identifier = ReferenceIdentifier::pubmed(pmid);
    const QUrl url(
        m_endpoints.eUtilitiesSummary.toString() + u"?db=pubmed&retmode=json&id="_s + pmid, QUrl::StrictMode);
    if (!url.isValid()) {
        // Still inside start(), so the failure has to go through finishLater.
        finishLater(std::unexpected(LookupFailure::unrecognized()));
        return;
    }
    fetch(url, identifier, QByteArray(), [this, pmid, identifier](const FetchOutcome& outcome) {
        if (!outcome) {
            finish(std::unexpected(outcome.error()));
            return;
        }
        // An answer that is no JSON object is unreadable, while a JSON object without a usable
        // record for this id is reported below as not found.
        if (!*outcome) {
            finish(std::unexpected(LookupFailure::unreadable(identifier)));
            return;
        }
        if (std::optional<Reference> reference = referenceFromPubMedSummary(**outcome, pmid))
            finish(std::move(*reference));
        else
            finish(std::unexpected(LookupFailure::notFound(identifier)));
    });
}

void ReferenceLookup::runISBN(const QString& isbn)
{
    const ReferenceIdentifier identifier = ReferenceIdentifier::isbn(isbn);
    // One row is enough, because only the first item of the answer is read.
    const QUrl url(
        m_endpoints.crossRefWorks.toString() + u"?filter=isbn:"_s + isbn + u",type:book&rows=1"_s, QUrl::StrictMode);
    if (!url.isValid()) {
        askOpenLibrary(isbn);
        return;
    }
    // Any trouble with CrossRef leads to OpenLibrary; a cancellation then ends
    // the lookup there, before a request is made.
    fetch(url, identifier, QByteArray(), [this, isbn](const FetchOutcome& outcome) {
        if (outcome && *outcome) {
            const QJsonValue message = (*outcome)->value(u"message"_s);
            const QJsonValue items = message.toObject().value(u"items"_s);
            // The array has to be tested for emptiness before first(), which requires at least one
            // element.
            if (message.isObject() && items.isArray() && !items.toArray().isEmpty()
                && items.toArray().first().isObject()) {
                // No DOI was asked for, so none is passed; the ISBN from the request is then set,
                // so the entry carries the one the user looked up.
                if (std::optional<Reference> reference
                    = referenceFromCSL(items.toArray().first().toObject(), std::nullopt)) {
                    reference->setField(u"isbn"_s, isbn);
                    finish(std::move(*reference));
                    return;
                }
            }
        }
        askOpenLibrary(isbn);
    });
}

// The last source for an ISBN. It is reached from a continuation, or straight from runISBN while
// start() is still running, which is why an invalid address is reported through finishLater.
void ReferenceLookup::askOpenLibrary(const QString& isbn)
{
    const ReferenceIdentifier identifier = ReferenceIdentifier::isbn(isbn);
    // The "ISBN:" key sent here is the one referenceFromOpenLibraryBook looks up in the answer, so
    // both have to be built from the same isbn.
    const QUrl url(m_endpoints.openLibraryBooks.toString() + u"?bibkeys=ISBN:"_s + isbn + u"&format=json&jscmd=data"_s,
        QUrl::StrictMode);
    if (!url.isValid()) {
        finishLater(std::unexpected(LookupFailure::unrecognized()));
        return;
    }
    fetch(url, identifier, QByteArray(), [this, isbn, identifier](const FetchOutcome& outcome) {
        if (!outcome) {
            finish(std::unexpected(outcome.error()));
            return;
        }
        if (*outcome) {
            if (std::optional<Reference> reference = referenceFromOpenLibraryBook(**outcome, isbn)) {
                finish(std::move(*reference));
                return;
            }
        }
        // Unlike in runPubMed, an answer that is no JSON object also ends as not found.
        finish(std::unexpected(LookupFailure::notFound(identifier)));
    });
}

} // namespace lumivarka
