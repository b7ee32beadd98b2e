/*
 * Tests how ComputeAssetServer turns a request path into a response, calling respond() directly
 * with no socket or web engine involved. Tests that need engine files build a temporary folder of
 * tiny ones, so they compare paths, types, headers and rewritten text rather than real engines.
 * The remaining checks look at what the server fills into bridge.js and at how it rewrites
 * Pyodide's lock file for a configured package base.
 */
#include "computeweb/ComputeAssetServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// It has the form of a loopback page base, with port, token and closing slash. No test connects to
// it; it is expected back inside the addresses written into bridge.js.
const QString assetPageBase = u"http://127.0.0.1:1234/secret/"_s;

// A failed ASSERT_TRUE returns from this helper only, which is why it must be void; the calling
// test then runs on without the file.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// An engines folder laid out as the set-up installs it, with a file beside
// it that no request may reach.
struct EnginesFolder {
    QTemporaryDir root;
    // Initialised from root, so it must stay declared after it: members are set up in declaration
    // order.
    QString engines = root.filePath(u"engines"_s);

    EnginesFolder()
    {
        writeFile(engines + u"/pyodide/pyodide.mjs"_s, "export const loadPyodide = 1;");
        // The explicit length keeps the leading zero byte; as a plain C string this would end at
        // once and write an empty file.
        writeFile(engines + u"/pyodide/pyodide.asm.wasm"_s, QByteArray("\0asm", 4));
        writeFile(engines + u"/pyodide/python_stdlib.zip"_s, "PK");
        // The two packages cover both kinds of file name: numpy's is relative and gets the package
        // base in front, while local's is already a full address and must stay as it is.
        writeFile(engines + u"/pyodide/pyodide-lock.json"_s,
            R"({"info":{},"packages":{"numpy":{"file_name":"numpy-1.whl","sha256":"ab"},)"
            R"("local":{"file_name":"https://example.org/local.whl","sha256":"cd"}}})");
        // Requests name this file without the dist part: /runtime/webr/webr.mjs maps to
        // webr/dist/webr.mjs.
        writeFile(engines + u"/webr/dist/webr.mjs"_s, "export class WebR {}");
        writeFile(engines + u"/webr/dist/vfs/usr/lib/R/library/base/R/base.rdb"_s, "R");
        writeFile(engines + u"/webr/package.json"_s, "{}");
        writeFile(root.filePath(u"private.txt"_s), "secret");
    }
};

} // namespace

// An empty path, "/" and "/host.html" all give the page, and a leading slash makes no difference
// to the scripts. The page and its scripts are served although the engines folder holds none of
// them.
TEST(ComputeAssetServerTest, ServesThePageAndTheShippedEnginesWithTheirTypes)
{
    EnginesFolder folder;
    const ComputeAssetServer server({}, folder.engines);
    const struct {
        QString path;
        QString mime;
        QByteArray start;
    } cases[] = {
        {u""_s, u"text/html; charset=utf-8"_s, "<!DOCTYPE html>"},
        {u"/"_s, u"text/html; charset=utf-8"_s, "<!DOCTYPE html>"},
        {u"/host.html"_s, u"text/html; charset=utf-8"_s, "<!DOCTYPE html>"},
        {u"/bridge.js"_s, u"text/javascript; charset=utf-8"_s, "// The page side"},
        {u"python.worker.js"_s, u"text/javascript; charset=utf-8"_s, "// The Python engine"},
        {u"common.js"_s, u"text/javascript; charset=utf-8"_s, "// What the bridge and the Python worker"},
        {u"/runtime/pyodide/pyodide.mjs"_s, u"text/javascript; charset=utf-8"_s, "export const"},
        {u"/runtime/pyodide/pyodide.asm.wasm"_s, u"application/wasm"_s, QByteArray("\0asm", 4)},
        {u"/runtime/pyodide/python_stdlib.zip"_s, u"application/octet-stream"_s, "PK"},
        {u"/runtime/webr/webr.mjs"_s, u"text/javascript; charset=utf-8"_s, "export class"},
        {u"/runtime/webr/vfs/usr/lib/R/library/base/R/base.rdb"_s, u"application/octet-stream"_s, "R"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ComputeAssetResponse response = server.respond(c.path, assetPageBase);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.mimeType, c.mime);
        EXPECT_TRUE(response.data.startsWith(c.start));
        EXPECT_EQ(response.header("Content-Type"), c.mime.toUtf8());
        EXPECT_EQ(response.header("Content-Length"), QByteArray::number(response.data.size()));
        // A browser isolates a page only when it gets both this header and the embedder policy
        // below. The test wants them on every file, since workers and scripts are loaded from here
        // too.
        EXPECT_EQ(response.header("Cross-Origin-Opener-Policy"), "same-origin");
        EXPECT_EQ(response.header("Cross-Origin-Embedder-Policy"), "require-corp");
    }
}

// Several of these paths would reach a real file if they were tidied first: the one with "./"
// leads to pyodide.mjs, and the first one climbs out to private.txt. They must be refused as
// written, and "/Host.html" shows that case counts.
TEST(ComputeAssetServerTest, RefusesEscapesAndUnknownPathsWithNotFound)
{
    EnginesFolder folder;
    const ComputeAssetServer server({}, folder.engines);
    const QString paths[] = {
        u"/runtime/pyodide/../../private.txt"_s,
        u"/runtime/webr/../package.json"_s,
        u"/runtime/pyodide/./pyodide.mjs"_s,
        u"/runtime/pyodide/..\\..\\private.txt"_s,
        u"/runtime/pyodide//pyodide.mjs"_s,
        u"/runtime/pyodide/"_s,
        u"/runtime/other/x.js"_s,
        u"/runtime/webr/package.json"_s, // only webR's dist folder is served
        u"/nothing.TXT"_s,
        u"/Host.html"_s,
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const ComputeAssetResponse response = server.respond(path, assetPageBase);
        EXPECT_EQ(response.status, 404);
        EXPECT_EQ(response.mimeType, u"text/plain; charset=utf-8"_s);
        // Each path here starts with a slash, which the message leaves out: "/nothing.TXT" gives
        // "Not found: nothing.TXT". The rest is repeated exactly as it was asked for.
        EXPECT_EQ(response.data, (u"Not found: "_s + path.mid(1)).toUtf8());
        EXPECT_EQ(response.header("Content-Length"), QByteArray::number(response.data.size()));
        EXPECT_EQ(response.header("Cross-Origin-Embedder-Policy"), "require-corp");
    }
}

TEST(ComputeAssetServerTest, FillsTheScriptsWithWhereThePageIsServed)
{
    // The repository address contains a quote, a backslash and a line break, which would end or
    // break a JavaScript string if they were pasted in unescaped.
    const ComputeAssetServer server(
        {.rPackageRepositoryURL = u"https://r.example/\"q\\\n"_s, .messageHandlerName = u"compute"_s}, {});
    const QString bridge = QString::fromUtf8(server.respond(u"bridge.js"_s, assetPageBase).data);
    for (const QString& placeholder :
        {u"%PYODIDE_BASE%"_s, u"%WEBR_BASE%"_s, u"%HANDLER%"_s, u"%PYWORKER%"_s, u"%R_REPOSITORY%"_s})
        EXPECT_FALSE(bridge.contains(placeholder)) << placeholder.toStdString();
    EXPECT_TRUE(bridge.contains(u"const HANDLER = \"compute\";"_s));
    EXPECT_TRUE(bridge.contains(u"const PYWORKER = \"http://127.0.0.1:1234/secret/python.worker.js\";"_s));
    EXPECT_TRUE(bridge.contains(u"const PYODIDE_BASE = \"http://127.0.0.1:1234/secret/runtime/pyodide/\";"_s));
    EXPECT_TRUE(bridge.contains(u"const WEBR_BASE = \"http://127.0.0.1:1234/secret/runtime/webr/\";"_s));
    // The repository is a string literal however it is written.
    EXPECT_TRUE(bridge.contains(u"const R_REPOSITORY = \"https://r.example/\\\"q\\\\\\n\";"_s))
        << bridge.section(u"R_REPOSITORY"_s, 1, 1).left(60).toStdString();
    // The web channel's client comes from the page's own origin too.
    EXPECT_TRUE(server.respond(u"qwebchannel.js"_s, assetPageBase).data.contains("QWebChannel"));
}

TEST(ComputeAssetServerTest, TheLockFileSendsPackagesBeyondTheCoreToThePackageBaseWithTheirChecksums)
{
    EnginesFolder folder;
    const ComputeAssetServer server(
        {.pyodideBaseURL = u"https://packages.example/pyodide/v0.27.2/full/"_s}, folder.engines);
    // The expected numpy address is the package base followed directly by "numpy-1.whl", so the
    // base has to bring its own closing slash. The checksum must come through unchanged.
    const ComputeAssetResponse response = server.respond(u"runtime/pyodide/pyodide-lock.json"_s, assetPageBase);
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.mimeType, u"application/json; charset=utf-8"_s);
    const QJsonObject packages = QJsonDocument::fromJson(response.data).object().value(u"packages"_s).toObject();
    const QJsonObject numpy = packages.value(u"numpy"_s).toObject();
    EXPECT_EQ(numpy.value(u"file_name"_s).toString(), u"https://packages.example/pyodide/v0.27.2/full/numpy-1.whl"_s);
    EXPECT_EQ(numpy.value(u"sha256"_s).toString(), u"ab"_s);
    EXPECT_EQ(
        packages.value(u"local"_s).toObject().value(u"file_name"_s).toString(), u"https://example.org/local.whl"_s);

    // Without a package base the shipped file goes out unchanged.
    const ComputeAssetServer plain({}, folder.engines);
    QFile shipped(folder.engines + u"/pyodide/pyodide-lock.json"_s);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, so even parsing and writing the file again would show:
    // QJsonObject sorts its keys and would put local before numpy.
    EXPECT_EQ(plain.respond(u"runtime/pyodide/pyodide-lock.json"_s, assetPageBase).data, shipped.readAll());
}
