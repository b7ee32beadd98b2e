/*
 * Hands out the page's built-in files from Qt resources. The bridge and the worker first pass
 * through filled(), which replaces their percent marks with addresses below the page base and
 * values from the configuration; the others go out unchanged.
 */
#include "computeweb/ComputePageAssets.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

QByteArray resource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

std::optional<QByteArray> ComputePageAssets::data(
    const QString& name, const ComputeConfiguration& configuration, const QString& pageBase)
{
    if (name == u"host.html"_s || name == u"common.js"_s)
        return resource(u":/computeweb/"_s + name);
    if (name == u"bridge.js"_s || name == u"python.worker.js"_s)
        return filled(QString::fromUtf8(resource(u":/computeweb/"_s + name)), configuration, pageBase).toUtf8();
    // The web channel's own client, as Qt ships it, so that the page needs
    // no other origin.
    if (name == u"qwebchannel.js"_s)
        return resource(u":/qtwebchannel/qwebchannel.js"_s);
    return std::nullopt;
}

QString ComputePageAssets::filled(
    const QString& text, const ComputeConfiguration& configuration, const QString& pageBase)
{
    QString result = text;
    result.replace(u"%PYODIDE_BASE%"_s, pageBase + u"runtime/pyodide/"_s);
    result.replace(u"%WEBR_BASE%"_s, pageBase + u"runtime/webr/"_s);
    result.replace(u"%HANDLER%"_s, configuration.messageHandlerName);
    result.replace(u"%PYWORKER%"_s, pageBase + u"python.worker.js"_s);
    // A script string literal, whatever the text holds.
    const QJsonArray repository{configuration.rPackageRepositoryURL};
    // A JSON document holds an array or an object at its top, so the string is wrapped in an array
    // and the brackets are cut off again: ["x"] has five characters, and the three from index 1
    // are "x" with its quotes. The literal brings its own quotes and escapes, so the mark in the
    // script needs none around it.
    const QByteArray literal = QJsonDocument(repository).toJson(QJsonDocument::Compact);
    result.replace(u"%R_REPOSITORY%"_s, QString::fromUtf8(literal.sliced(1, literal.size() - 2)));
    return result;
}

} // namespace lumivarka
