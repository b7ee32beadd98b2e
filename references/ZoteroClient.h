#pragma once

// Reads the user's Zotero library through the HTTP API that the running Zotero
// application offers on this machine (port 23119, path "/api/"). Only ever
// GETs, only ever on a loopback address: a base on another host is refused
// before anything is sent, and redirects are not followed, so nothing of the
// library query leaves the machine.
//
// Operations answer through a callback on the calling thread, from the event
// loop; the callback is dropped when its context object is gone.

#include "model/ZoteroItem.h"
#include "model/ZoteroLibraryRef.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace lumivarka {

enum class ZoteroAvailability { notRunning, disabled, available };

class ZoteroError {
public:
    enum class Kind {
        // Zotero answered with a status other than success.
        http,
        // The endpoint could not be formed, or the answer could not be decoded.
        unreadable,
        // Nothing answered (refused, timed out, cancelled).
        notRunning,
        // Zotero refuses other applications.
        disabled,
        // The client's base is not on this machine; nothing was sent.
        notLocal,
    };

    static ZoteroError http(int status, const QString& endpoint) { return {Kind::http, status, endpoint}; }
    static ZoteroError unreadable(const QString& endpoint) { return {Kind::unreadable, 0, endpoint}; }
    static ZoteroError notRunning() { return {Kind::notRunning, 0, QString()}; }
    static ZoteroError disabled() { return {Kind::disabled, 0, QString()}; }
    static ZoteroError notLocal() { return {Kind::notLocal, 0, QString()}; }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    const QString& endpoint() const { return m_endpoint; }
    QString description() const;

    bool operator==(const ZoteroError&) const = default;

private:
    ZoteroError(Kind kind, int status, QString endpoint)
        : m_kind(kind)
        , m_status(status)
        , m_endpoint(std::move(endpoint))
    {
    }

    Kind m_kind;
    int m_status;
    QString m_endpoint;
};

// One library item as a search offers it: the record a bibliography entry is
// made from, with Zotero's item type and the key of its PDF attachment.
struct ZoteroLibraryItem {
    ZoteroItem item;
    QString itemType;
    std::optional<QString> pdfAttachmentKey;

    bool operator==(const ZoteroLibraryItem&) const = default;
};

namespace zotero {

// "users/0", "groups/42": the library's path below the API root; ids below 1
// are written as 0.
QString apiPath(const ZoteroLibraryRef& library);
// Exactly 8 ASCII digits or capital letters.
bool isItemKey(QStringView text);

// One element of a search answer; nothing for notes, attachments,
// annotations and elements without key, library or CSL-JSON.
std::optional<ZoteroLibraryItem> itemFromJson(const QJsonObject& element);
// The good items of a search answer, in Zotero's order; nothing when the body
// is not a JSON array of objects.
std::optional<QList<ZoteroLibraryItem>> itemsFromSearchResponse(const QByteArray& body);
// The value of the first "Citation Key: …" line of an item's "extra" field.
std::optional<QString> citationKeyFromExtra(const std::optional<QString>& extra);
// The last path component of the "attachment" link when it is a PDF.
std::optional<QString> pdfAttachmentKey(const QJsonValue& links);
std::optional<QString> pdfAttachmentKeyInItemJson(const QByteArray& body);
// "users/123" from "http://zotero.org/users/123/items/KEY"; nothing when the
// URI has another prefix or names another item.
std::optional<QString> libraryPathFromURI(const std::optional<QString>& uri, QStringView itemKey);

} // namespace zotero

class ZoteroClient {
public:
    template <typename T>
    using Callback = std::function<void(T)>;
    using DataResult = std::expected<QByteArray, ZoteroError>;

    // http://127.0.0.1:23119/api/
    static QUrl defaultBase();
    // Loopback IP literals only; "localhost" could be pointed elsewhere.
    static bool isLoopback(const QUrl& url);

    explicit ZoteroClient(QNetworkAccessManager& network, QUrl base = defaultBase(),
        std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    const QUrl& base() const { return m_base; }

    // The body of a 200 answer for the endpoint, resolved below the base (the
    // empty endpoint is the base itself); a 404 of a file URL endpoint is an
    // empty body. 403 is `disabled`, any other status an `http` error, and no
    // answer at all `notRunning`.
    void data(const QString& endpoint, QObject* context, Callback<DataResult> done) const;
    void availability(QObject* context, Callback<ZoteroAvailability> done) const;
    void search(const QString& query, const ZoteroLibraryRef& library, int limit, QObject* context,
        Callback<std::expected<QList<ZoteroLibraryItem>, ZoteroError>> done) const;
    void itemData(
        const QString& key, const ZoteroLibraryRef& library, QObject* context, Callback<DataResult> done) const;
    // The local file of an attachment; nothing for a key that is no item key,
    // a missing file or an answer that is not a file URL.
    void attachmentFileURL(const QString& key, const ZoteroLibraryRef& library, QObject* context,
        Callback<std::expected<std::optional<QUrl>, ZoteroError>> done) const;

private:
    QNetworkAccessManager* m_network;
    QUrl m_base;
    std::chrono::milliseconds m_timeout;
};

} // namespace lumivarka
