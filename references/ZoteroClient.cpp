/*
 * Sends GET requests to the HTTP API of a Zotero running on this machine and turns the answers
 * into library items, file URLs or typed errors. Each request goes through data(), which checks
 * the address, arms the time-out and maps the HTTP status. The other operations build an endpoint,
 * hand it to data() and translate its result in their own callback. The functions in the zotero
 * namespace only build paths and decode text or JSON, so they need no network and no client.
 */
#include "references/ZoteroClient.h"

#include "platform/Unicode.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The trailing slash belongs to the prefix: libraryPathFromURI cuts it off as well, so the path
// that remains starts with "users/" or "groups/" and not with a slash.
const QString libraryURIPrefix = u"http://zotero.org/"_s;

// A timer call bound to a context object is dropped when that object dies. Without a context the
// application object takes its place, so a QCoreApplication has to exist by then.
QObject* contextOrApplication(QObject* context)
{
    return context ? context : QCoreApplication::instance();
}

// Answers that need no request still arrive from the event loop, as every
// other answer does.
template <typename T>
void deliver(QObject* context, const ZoteroClient::Callback<T>& done, T value)
{
    // A zero timer fires only after control is back in the event loop, so the caller has returned
    // before its callback runs. The lambda is mutable because it moves its own copy of the value
    // out, which works as the timer fires once.
    QTimer::singleShot(
        0, contextOrApplication(context), [done, value = std::move(value)]() mutable { done(std::move(value)); });
}

bool isNewline(char32_t scalar)
{
    return unicode::isLineBreak(scalar);
}

} // namespace

QString ZoteroError::description() const
{
    switch (m_kind) {
    case Kind::http:
        return u"Zotero answered "_s + QString::number(m_status) + u" for "_s + m_endpoint + u'.';
    case Kind::unreadable:
        return u"Zotero's answer for "_s + m_endpoint + u" couldn't be read."_s;
    case Kind::notRunning:
        return u"Zotero isn't open."_s;
    case Kind::disabled:
        return u"Zotero doesn't allow other apps to read its library yet \u2014 turn on \u201CAllow other "
               u"applications on this computer to communicate with Zotero\u201D in Zotero \u25B8 Settings \u25B8 "
               u"Advanced."_s;
    case Kind::notLocal:
        return u"Zotero can only be reached on this computer."_s;
    }
    // Every Kind returns inside the switch. Leaving out a default lets the compiler warn when a
    // new Kind has no text here.
    return QString();
}

namespace zotero {

// The path carries no leading slash. Resolved against a base ending in "/api/" it is therefore
// appended, whereas "/users/0" would replace the "/api/" part.
QString apiPath(const ZoteroLibraryRef& library)
{
    const QString kind = library.kind == ZoteroLibraryRef::Kind::group ? u"groups/"_s : u"users/"_s;
    return kind + QString::number(library.id < 1 ? 0 : library.id);
}

// Callers test a key with this before putting it into a request path, so a key holding "/", "?" or
// "%" can't change which endpoint is asked.
bool isItemKey(QStringView text)
{
    if (text.size() != 8)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

// Splits the text into lines, then takes the first line whose name is "citation key" in any letter
// case. "DOI: 10.1/x" followed by "Citation Key: smith2020" gives "smith2020". A matching line
// with a blank value is passed over, and a later one can still answer.
std::optional<QString> citationKeyFromExtra(const std::optional<QString>& extra)
{
    if (!extra)
        return std::nullopt;
    QStringList lines;
    QString line;
    // The loop goes by whole code points, because the line break test takes one; fromUcs4 writes
    // those above U+FFFF back as a surrogate pair. Empty lines are not kept.
    for (const char32_t scalar : unicode::scalars(*extra)) {
        if (isNewline(scalar)) {
            if (!line.isEmpty())
                lines.append(line);
            line.clear();
        } else {
            line.append(QString::fromUcs4(&scalar, 1));
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    for (const QString& candidate : lines) {
        const qsizetype colon = candidate.indexOf(u':');
        // Skips lines without a colon, without a name or without anything after the colon. Only
        // the first colon separates, so "Citation Key: a:b" gives "a:b".
        if (colon <= 0 || colon == candidate.size() - 1)
            continue;
        const QString name = unicode::trimmingSpacesAndTabs(candidate.first(colon)).toLower();
        const QString value = unicode::trimmingSpacesAndTabs(candidate.sliced(colon + 1));
        if (name == u"citation key" && !value.isEmpty())
            return value;
    }
    return std::nullopt;
}

std::optional<QString> pdfAttachmentKey(const QJsonValue& links)
{
    // toObject() gives an empty object for any other JSON type, so this lookup is harmless before
    // the type checks below.
    const QJsonValue attachment = links.toObject().value(u"attachment"_s);
    if (!links.isObject() || !attachment.isObject())
        return std::nullopt;
    const QJsonObject object = attachment.toObject();
    if (object.value(u"attachmentType"_s) != QJsonValue(u"application/pdf"_s) || !object.value(u"href"_s).isString())
        return std::nullopt;
    const QUrl href(object.value(u"href"_s).toString(), QUrl::StrictMode);
    if (!href.isValid() || href.isEmpty())
        return std::nullopt;
    // For an href ending in "/items/ABCD2345" this is "ABCD2345"; an href ending in a slash has no
    // file name and gives nothing. The form of the key isn't checked here, but itemData and
    // attachmentFileURL test it before sending.
    const QString last = href.fileName();
    if (last.isEmpty())
        return std::nullopt;
    return last;
}

std::optional<QString> pdfAttachmentKeyInItemJson(const QByteArray& body)
{
    // A body that doesn't parse gives a null document, which is no object, so it ends like an item
    // without links.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject() || !document.object().contains(u"links"_s))
        return std::nullopt;
    return pdfAttachmentKey(document.object().value(u"links"_s));
}

std::optional<QString> libraryPathFromURI(const std::optional<QString>& uri, QStringView itemKey)
{
    if (!uri)
        return std::nullopt;
    const QString suffix = u"/items/"_s + itemKey.toString();
    if (!uri->startsWith(libraryURIPrefix) || !uri->endsWith(suffix)
        || uri->size() < libraryURIPrefix.size() + suffix.size())
        return std::nullopt;
    return uri->mid(libraryURIPrefix.size(), uri->size() - libraryURIPrefix.size() - suffix.size());
}

// Key, item type, library and CSL record are required, and the first one that fails ends the
// decoding with nothing. Version, PDF key, citation key and library URI are optional: an item
// lacking them is still returned.
std::optional<ZoteroLibraryItem> itemFromJson(const QJsonObject& element)
{
    static const QSet<QString> excluded{u"attachment"_s, u"note"_s, u"annotation"_s};
    const QJsonValue key = element.value(u"key"_s);
    const QJsonValue data = element.value(u"data"_s);
    if (!key.isString() || !data.isObject() || !data.toObject().value(u"itemType"_s).isString())
        return std::nullopt;
    const QString itemType = data.toObject().value(u"itemType"_s).toString();
    if (excluded.contains(itemType))
        return std::nullopt;

    const QJsonValue libraryValue = element.value(u"library"_s);
    if (!libraryValue.isObject())
        return std::nullopt;
    const QJsonObject libraryObject = libraryValue.toObject();
    const QJsonValue type = libraryObject.value(u"type"_s);
    const QJsonValue id = libraryObject.value(u"id"_s);
    ZoteroLibraryRef library;
    if (type == QJsonValue(u"user"_s))
        library.kind = ZoteroLibraryRef::Kind::user;
    else if (type == QJsonValue(u"group"_s))
        library.kind = ZoteroLibraryRef::Kind::group;
    else
        return std::nullopt;
    // JSON numbers are read as doubles, so the id is compared with its truncated value: 42 passes,
    // while 42.5 becomes 42 and is refused. A value that is no number fails the isDouble() test.
    const double idNumber = id.toDouble();
    if (!id.isDouble() || idNumber != static_cast<double>(static_cast<qint64>(idNumber)))
        return std::nullopt;
    library.id = id.toInteger();
    library.name = libraryObject.value(u"name"_s).toString();

    const QJsonValue cslText = element.value(u"csljson"_s);
    if (!cslText.isString())
        return std::nullopt;
    // The CSL record arrives as JSON text inside a JSON string and needs a second parse. It must
    // be a non-empty array of objects; only the first object is used, but a non-object at any
    // position rejects the item.
    const QJsonDocument csl = QJsonDocument::fromJson(cslText.toString().toUtf8());
    if (!csl.isArray() || csl.array().isEmpty())
        return std::nullopt;
    for (const QJsonValue& entry : csl.array()) {
        if (!entry.isObject())
            return std::nullopt;
    }
    const QJsonObject cslObject = csl.array().first().toObject();

    ZoteroLibraryItem result;
    result.itemType = itemType;
    result.item.key = key.toString();
    result.item.library = library;
    result.item.csl = QJsonDocument(cslObject).toJson(QJsonDocument::Compact);
    const QJsonValue version = element.value(u"version"_s);
    // A missing, non-numeric or fractional version becomes 0 instead of rejecting the item.
    result.item.version = version.isDouble() && version.toDouble() == static_cast<double>(version.toInteger())
        ? version.toInteger()
        : 0;
    result.pdfAttachmentKey = pdfAttachmentKey(element.value(u"links"_s));
    // A string under "citation-key" in the CSL record wins, even an empty one. The "extra" field
    // is searched only when that string is absent.
    if (cslObject.value(u"citation-key"_s).isString()) {
        result.item.citationKey = cslObject.value(u"citation-key"_s).toString();
    } else {
        const QJsonValue extra = data.toObject().value(u"extra"_s);
        result.item.citationKey
            = citationKeyFromExtra(extra.isString() ? std::optional<QString>(extra.toString()) : std::nullopt);
    }
    // The path is taken from the CSL id only if that id is a URI naming this same item; otherwise
    // libraryURI stays empty.
    const QJsonValue cslId = cslObject.value(u"id"_s);
    result.item.libraryURI = libraryPathFromURI(
        cslId.isString() ? std::optional<QString>(cslId.toString()) : std::nullopt, result.item.key);
    return result;
}

std::optional<QList<ZoteroLibraryItem>> itemsFromSearchResponse(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray())
        return std::nullopt;
    QList<ZoteroLibraryItem> items;
    // A non-object anywhere means the body isn't a search answer, so the whole body is refused
    // before decoding starts. The second loop is lenient: an object that itemFromJson turns down,
    // such as a note, is just left out.
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject())
            return std::nullopt;
    }
    for (const QJsonValue& element : document.array()) {
        if (std::optional<ZoteroLibraryItem> item = itemFromJson(element.toObject()))
            items.append(std::move(*item));
    }
    return items;
}

} // namespace zotero

QUrl ZoteroClient::defaultBase()
{
    // The trailing slash matters: QUrl::resolved() replaces everything after the last slash, so
    // without it "api" would be lost from each request.
    static const QUrl base(u"http://127.0.0.1:23119/api/"_s);
    return base;
}

bool ZoteroClient::isLoopback(const QUrl& url)
{
    QHostAddress address;
    // setAddress() parses IP literals and does no name lookup, so a host name fails here. The
    // scheme must be plain http; an https URL is refused as well.
    return url.scheme() == u"http" && address.setAddress(url.host()) && address.isLoopback();
}

// Only the manager's address is kept, so the manager must outlive the client.
ZoteroClient::ZoteroClient(QNetworkAccessManager& network, QUrl base, std::chrono::milliseconds timeout)
    : m_network(&network)
    , m_base(std::move(base))
    , m_timeout(timeout)
{
}

// Refusals made before sending go through deliver(), and the others come from the reply's
// finished() handler. Either way the callback runs at most once and never inside this call.
void ZoteroClient::data(const QString& endpoint, QObject* context, Callback<DataResult> done) const
{
    if (!isLoopback(m_base)) {
        deliver<DataResult>(context, done, std::unexpected(ZoteroError::notLocal()));
        return;
    }
    QUrl url = m_base;
    if (!endpoint.isEmpty()) {
        // Strict parsing refuses a malformed endpoint instead of repairing it into some other
        // request.
        const QUrl relative(endpoint, QUrl::StrictMode);
        if (!relative.isValid()) {
            deliver<DataResult>(context, done, std::unexpected(ZoteroError::unreadable(endpoint)));
            return;
        }
        url = m_base.resolved(relative);
    }
    // A relative endpoint may not leave the machine either ("//host/...").
    if (!isLoopback(url)) {
        deliver<DataResult>(context, done, std::unexpected(ZoteroError::notLocal()));
        return;
    }

    QNetworkRequest request(url);
    request.setRawHeader("Zotero-API-Version", "3");
    // A redirect comes back as its own 3xx status and ends as an http error, so no address is
    // contacted that isLoopback() hasn't checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    // The timer is a child of the reply and goes away with it. It isn't restarted on progress, so
    // the time-out covers the whole request. abort() makes the reply emit finished(), which leads
    // into the handler below.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer->start(m_timeout);
    // The reply is dropped with its context, so a closed window leaves nothing running.
    if (context)
        QObject::connect(context, &QObject::destroyed, reply, &QNetworkReply::abort);
    const QPointer<QObject> guard(context);
    // A null guard can mean that there never was a context or that it has been destroyed. This
    // flag tells the two apart, so that a caller without a context still gets its answer.
    const bool hasContext = context != nullptr;
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, endpoint, done, guard, hasContext] {
        // The reply is emitting this signal, so it may only be deleted later, from the event loop.
        // This comes first so that each return below still releases it.
        reply->deleteLater();
        if (hasContext && !guard)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status no HTTP answer arrived, as with a refused connection or an abort before
        // the headers.
        if (!status.isValid()) {
            done(std::unexpected(ZoteroError::notRunning()));
            return;
        }
        const int code = status.toInt();
        // This must come before the general error case. A 404 here stands for an attachment
        // without a file, and attachmentFileURL turns the empty body into an empty optional; for
        // other endpoints a 404 is an http error.
        if (code == 404 && endpoint.endsWith(u"/file/view/url"))
            done(QByteArray());
        else if (code == 403)
            done(std::unexpected(ZoteroError::disabled()));
        else if (code == 200)
            done(reply->readAll());
        else
            done(std::unexpected(ZoteroError::http(code, endpoint)));
    });
}

// Asks for the base itself. Any failure other than `disabled` counts as notRunning, even an
// unexpected status such as 500.
void ZoteroClient::availability(QObject* context, Callback<ZoteroAvailability> done) const
{
    data(QString(), context, [done](const DataResult& result) {
        if (result)
            done(ZoteroAvailability::available);
        else
            done(result.error().kind() == ZoteroError::Kind::disabled ? ZoteroAvailability::disabled
                                                                      : ZoteroAvailability::notRunning);
    });
}

void ZoteroClient::search(const QString& query, const ZoteroLibraryRef& library, int limit, QObject* context,
    Callback<std::expected<QList<ZoteroLibraryItem>, ZoteroError>> done) const
{
    QUrlQuery items;
    // QUrlQuery takes its values as already encoded: it would leave "+" alone and read a typed
    // "%41" as "A". Encoding first sends "C++" as "C%2B%2B".
    items.addQueryItem(u"q"_s, QString::fromUtf8(QUrl::toPercentEncoding(query)));
    // itemFromJson needs both parts: "data" for the item type and the "extra" field, "csljson" for
    // the record. Without either, every element would be dropped.
    items.addQueryItem(u"include"_s, u"data,csljson"_s);
    // The limit counts what Zotero sends. Elements that are dropped while decoding aren't
    // replaced, so the list can be shorter.
    items.addQueryItem(u"limit"_s, QString::number(limit));
    const QString endpoint = zotero::apiPath(library) + u"/items/top?"_s + items.query(QUrl::FullyEncoded);
    data(endpoint, context, [done, endpoint](const DataResult& result) {
        if (!result) {
            done(std::unexpected(result.error()));
            return;
        }
        if (std::optional<QList<ZoteroLibraryItem>> decoded = zotero::itemsFromSearchResponse(*result))
            done(std::move(*decoded));
        else
            done(std::unexpected(ZoteroError::unreadable(endpoint)));
    });
}

void ZoteroClient::itemData(
    const QString& key, const ZoteroLibraryRef& library, QObject* context, Callback<DataResult> done) const
{
    if (!zotero::isItemKey(key)) {
        // The error carries a fixed text in place of the refused key, and nothing is sent.
        deliver<DataResult>(context, done, std::unexpected(ZoteroError::unreadable(u"items/<invalid key>"_s)));
        return;
    }
    data(zotero::apiPath(library) + u"/items/"_s + key, context, std::move(done));
}

void ZoteroClient::attachmentFileURL(const QString& key, const ZoteroLibraryRef& library, QObject* context,
    Callback<std::expected<std::optional<QUrl>, ZoteroError>> done) const
{
    using Result = std::expected<std::optional<QUrl>, ZoteroError>;
    // Unlike in itemData, a malformed key is no error here: the caller gets a success without a
    // URL, just as for a missing file.
    if (!zotero::isItemKey(key)) {
        deliver<Result>(context, done, std::optional<QUrl>());
        return;
    }
    data(
        zotero::apiPath(library) + u"/items/"_s + key + u"/file/view/url"_s, context, [done](const DataResult& result) {
            if (!result) {
                done(std::unexpected(result.error()));
                return;
            }
            // Trimmed before strict parsing, so that a line break at the end isn't taken as part
            // of the URL. The empty body that data() gives for a 404 ends as empty text and so as
            // no URL.
            const QString text = unicode::trimmingWhitespaceAndNewlines(QString::fromUtf8(*result));
            const QUrl url(text, QUrl::StrictMode);
            if (text.isEmpty() || !url.isValid() || !url.isLocalFile())
                done(std::optional<QUrl>());
            else
                done(std::optional<QUrl>(url));
        });
}

} // namespace lumivarka
