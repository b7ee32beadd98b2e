/*
 * Supplies the shared steps of preparing a worker: copying the permitted variables, comparing an
 * interpreter with the one recorded on disk, and serialising the work with a file lock. A caller
 * takes the lock first, then compares of() with read(), and calls write() once the folder has been
 * built.
 */
#include "runtime/RuntimeWorkerLaunch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace lumivarka {

QProcessEnvironment filteredWorkerEnvironment(const QProcessEnvironment& environment)
{
    static const QStringList allowed{u"PATH"_s, u"HOME"_s, u"USER"_s, u"LOGNAME"_s, u"SHELL"_s, u"TMPDIR"_s, u"TERM"_s,
        u"LANG"_s, u"LANGUAGE"_s, u"http_proxy"_s, u"https_proxy"_s, u"no_proxy"_s, u"all_proxy"_s, u"HTTP_PROXY"_s,
        u"HTTPS_PROXY"_s, u"NO_PROXY"_s, u"ALL_PROXY"_s, u"SSL_CERT_FILE"_s, u"SSL_CERT_DIR"_s, u"REQUESTS_CA_BUNDLE"_s,
        u"CURL_CA_BUNDLE"_s};
    QProcessEnvironment filtered;
    // Copying by list keeps variables such as PYTHONPATH or VIRTUAL_ENV, set for the app, from
    // changing what a worker imports.
    for (const QString& name : environment.keys())
        if (allowed.contains(name) || name.startsWith(u"LC_"))
            filtered.insert(name, environment.value(name));
    return filtered;
}

RuntimeInterpreterFingerprint RuntimeInterpreterFingerprint::of(
    const QString& interpreter, const std::optional<QString>& requestedVersion)
{
    const QFileInfo info(interpreter);
    RuntimeInterpreterFingerprint fingerprint;
    // Symbolic links are resolved, so a link that moves to another interpreter changes the
    // fingerprint. A missing file has no canonical path; the given path then stays, with size and
    // time 0.
    fingerprint.path = info.canonicalFilePath().isEmpty() ? interpreter : info.canonicalFilePath();
    if (info.exists()) {
        const QFileInfo target(fingerprint.path);
        fingerprint.fileSize = target.size();
        fingerprint.modificationTime = double(target.lastModified().toMSecsSinceEpoch()) / 1000.0;
    }
    fingerprint.requestedVersion = requestedVersion;
    return fingerprint;
}

std::optional<RuntimeInterpreterFingerprint> RuntimeInterpreterFingerprint::read(const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll());
    const QJsonObject object = document.object();
    // Unparsable JSON gives an empty object, so it fails this test just as a missing field does.
    if (!object.value(u"path"_s).isString() || !object.value(u"fileSize"_s).isDouble()
        || !object.value(u"modificationTime"_s).isDouble())
        return std::nullopt;
    RuntimeInterpreterFingerprint fingerprint;
    fingerprint.path = object.value(u"path"_s).toString();
    fingerprint.fileSize = object.value(u"fileSize"_s).toInteger();
    fingerprint.modificationTime = object.value(u"modificationTime"_s).toDouble();
    if (object.value(u"requestedVersion"_s).isString())
        fingerprint.requestedVersion = object.value(u"requestedVersion"_s).toString();
    return fingerprint;
}

bool RuntimeInterpreterFingerprint::write(const QString& file) const
{
    QJsonObject object{{u"path"_s, path}, {u"fileSize"_s, fileSize}, {u"modificationTime"_s, modificationTime}};
    if (requestedVersion)
        object.insert(u"requestedVersion"_s, *requestedVersion);
    // The file is replaced only on commit(), so a reader never meets a half-written fingerprint.
    QSaveFile output(file);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    output.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return output.commit();
}

RuntimePreparationLock::RuntimePreparationLock(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Each open gets its own flock, which is why threads of one process exclude each other too.
    // O_CLOEXEC keeps a started program from inheriting the descriptor and holding the lock on.
    m_descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_descriptor < 0)
        return;
    // A signal can interrupt the wait; the call is then repeated.
    while (::flock(m_descriptor, LOCK_EX) != 0 && errno == EINTR) { }
}

RuntimePreparationLock::~RuntimePreparationLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

} // namespace lumivarka
