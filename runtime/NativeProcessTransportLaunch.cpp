/*
 * Builds the shell command that wraps a worker, and filters an environment down to the names a
 * worker may inherit.
 */
#include "runtime/NativeProcessTransportLaunch.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

NativeWorkerInvocation NativeWorkerInvocation::of(const PreparedNativeRuntime& prepared)
{
    // After the script, sh takes the next argument as $0 and the rest as $@, so the executable has
    // to come right behind the wrapper: /venv/bin/python with worker.py ends as exec
    // "/venv/bin/python" "worker.py".
    NativeWorkerInvocation invocation{.executable = QString(shell), .environment = prepared.environment};
    // "$0" and "$@" are quoted in the wrapper, so paths and arguments with
    // spaces, quotes or dollar signs reach the worker unchanged.
    invocation.arguments << u"-c"_s << QString(wrapper) << prepared.executable << prepared.arguments;
    // Inserted after the copy, so it replaces a value from the preparation; the number must match
    // the descriptor opened in the wrapper.
    invocation.environment.insert(u"LUMIVARKA_PROTOCOL_FD"_s, u"3"_s);
    return invocation;
}

const QSet<QString>& nativeWorkerEnvironmentAllowList()
{
    static const QSet<QString> names{u"PATH"_s, u"HOME"_s, u"USER"_s, u"LOGNAME"_s, u"SHELL"_s, u"TMPDIR"_s, u"TERM"_s,
        u"LANG"_s, u"LANGUAGE"_s, u"http_proxy"_s, u"https_proxy"_s, u"no_proxy"_s, u"all_proxy"_s, u"HTTP_PROXY"_s,
        u"HTTPS_PROXY"_s, u"NO_PROXY"_s, u"ALL_PROXY"_s, u"SSL_CERT_FILE"_s, u"SSL_CERT_DIR"_s, u"REQUESTS_CA_BUNDLE"_s,
        u"CURL_CA_BUNDLE"_s};
    return names;
}

bool isInheritableByNativeWorker(const QString& name)
{
    // Case matters: LC_ALL passes by its prefix, PYTHONPATH is dropped.
    return name.startsWith(u"LC_"_s) || nativeWorkerEnvironmentAllowList().contains(name);
}

QMap<QString, QString> nativeWorkerInheritedEnvironment(const QMap<QString, QString>& environment)
{
    QMap<QString, QString> kept;
    for (auto it = environment.begin(); it != environment.end(); ++it)
        if (isInheritableByNativeWorker(it.key()))
            kept.insert(it.key(), it.value());
    return kept;
}

} // namespace lumivarka
