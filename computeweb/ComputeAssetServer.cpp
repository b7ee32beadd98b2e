/*
 * Turns a request path into a complete response. respond() splits and checks the path, tries it as
 * one of the page's own files, then as an engine file on disk, and answers 404 when neither has
 * it. Every outcome goes through answer(), which adds type and length to the shared isolation
 * headers. Pyodide's top-level lock file is the one engine file that may be rewritten on its way
 * out.
 */
#include "computeweb/ComputeAssetServer.h"

#include "computeweb/ComputePageAssets.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QList<std::pair<QByteArray, QByteArray>>& baseHeaders()
{
    static const QList<std::pair<QByteArray, QByteArray>> headers{
        {"Cross-Origin-Opener-Policy", "same-origin"},
        {"Cross-Origin-Embedder-Policy", "require-corp"},
        {"Cross-Origin-Resource-Policy", "cross-origin"},
        {"Cross-Origin-Resource-Policy-Note", "served-by-lumivarka-compute"},
    };
    return headers;
}

ComputeAssetResponse answer(int status, const QByteArray& data, const QString& mimeType)
{
    // The response holds its own copy of the shared list, so the two appends below leave the
    // static one as it was.
    ComputeAssetResponse response{.data = data, .mimeType = mimeType, .headers = baseHeaders(), .status = status};
    response.headers.append({"Content-Type", mimeType.toUtf8()});
    response.headers.append({"Content-Length", QByteArray::number(data.size())});
    return response;
}

} // namespace

ComputeAssetServer::ComputeAssetServer(ComputeConfiguration configuration, QString enginesDirectory)
    : m_configuration(std::move(configuration))
    , m_enginesDirectory(std::move(enginesDirectory))
{
}

ComputeAssetResponse ComputeAssetServer::respond(const QString& path, const QString& pageBase) const
{
    QString name = path.startsWith(u'/') ? path.mid(1) : path;
    if (name.isEmpty())
        name = u"host.html"_s;
    const auto notFound
        = [&name] { return answer(404, (u"Not found: "_s + name).toUtf8(), u"text/plain; charset=utf-8"_s); };

    const QStringList pieces = name.split(u'/');
    for (const QString& piece : pieces) {
        // A backslash is refused because some platforms take it as a folder separator, and
        // "a\..\b" would otherwise pass as one harmless-looking piece.
        if (piece == u".."_s || piece == u"."_s || piece.contains(u'\\'))
            return notFound();
    }
    if (const std::optional<QByteArray> data = ComputePageAssets::data(name, m_configuration, pageBase))
        return answer(200, *data, name == u"host.html"_s ? u"text/html; charset=utf-8"_s : computeMimeType(name));
    if (const std::optional<QByteArray> data = engineFile(pieces))
        return answer(200, *data, computeMimeType(name));
    return notFound();
}

std::optional<QByteArray> ComputeAssetServer::engineFile(const QStringList& pieces) const
{
    // The shortest path served has three pieces: "runtime", the engine and a file. An empty
    // engines directory has to stop here, since QDir takes an empty path as the working directory.
    if (pieces.size() < 3 || pieces[0] != u"runtime"_s || m_enginesDirectory.isEmpty())
        return std::nullopt;
    QStringList rest = pieces.mid(2);
    // "runtime/pyodide/" splits into three pieces, the last one empty, so it passes the count
    // above and is turned away here.
    if (rest.contains(QString()))
        return std::nullopt;
    QString folder;
    if (pieces[1] == u"pyodide"_s)
        folder = u"pyodide"_s;
    else if (pieces[1] == u"webr"_s)
        folder = u"webr/dist"_s;
    else
        return std::nullopt;
    // The engine's name in the path is not always its folder on disk: "runtime/webr/a/b.js" is
    // read from "webr/dist/a/b.js" below the engines directory.
    QFile file(QDir(m_enginesDirectory).filePath(folder + u'/' + rest.join(u'/')));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    if (folder == u"pyodide"_s && rest == QStringList{u"pyodide-lock.json"_s})
        return pyodideLockAt(data, m_configuration.pyodideBaseURL);
    return data;
}

QString defaultComputeEnginesDirectory()
{
    const QString named = qEnvironmentVariable("LUMIVARKA_COMPUTE_ENGINES");
    // A variable that is set but empty counts as unset.
    if (!named.isEmpty())
        return named;
    return QStringLiteral(LUMIVARKA_COMPUTE_ENGINES_DIR);
}

QByteArray pyodideLockAt(const QByteArray& lockFile, const QString& packageBase)
{
    if (packageBase.isEmpty())
        return lockFile;
    QJsonObject lock = QJsonDocument::fromJson(lockFile).object();
    // Text that does not parse yields an empty object, which has no "packages", so it leaves here
    // byte for byte as it came.
    if (!lock.value(u"packages"_s).isObject())
        return lockFile;
    QJsonObject packages = lock.value(u"packages"_s).toObject();
    const QUrl base(packageBase);
    for (auto it = packages.begin(); it != packages.end(); ++it) {
        QJsonObject entry = it->toObject();
        const QString fileName = entry.value(u"file_name"_s).toString();
        // An entry that already has an absolute address keeps it.
        if (fileName.isEmpty() || !QUrl(fileName).isRelative())
            continue;
        // Resolving follows the URL rules, so the base's last slash matters: "a.whl" against a
        // base path "/full/" gives "/full/a.whl", but against "/full" it gives "/a.whl".
        entry.insert(u"file_name"_s, base.resolved(QUrl(fileName)).toString());
        *it = entry;
    }
    // toObject() gave a copy, so the edited packages have to be put back into the lock.
    lock.insert(u"packages"_s, packages);
    return QJsonDocument(lock).toJson(QJsonDocument::Compact);
}

} // namespace lumivarka
