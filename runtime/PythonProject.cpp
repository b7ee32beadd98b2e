/*
 * Locates the Python project around a path and collects what its files say about it. find walks up
 * the folders and hands the first one with a marker to make, which reads the manifest and version
 * pin and looks for the project's own interpreter. Only the process environment passed in and the
 * disk are consulted, and no result is kept between calls. A file that can't be read leaves its
 * field empty rather than failing the project.
 */
#include "runtime/PythonProject.h"

#include "model/ComputeEnvironment.h"
#include "runtime/RuntimeResolution.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Malformed UTF-8 rejects the whole file, so a damaged manifest is treated as absent. An empty
// file still gives an empty text, not nothing.
std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A dangling link counts: it marks the folder as much as a file would.
bool markerExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

std::optional<PythonProject> PythonProject::find(
    const QString& near, const std::optional<QString>& stopAt, const QProcessEnvironment& environment)
{
    const QFileInfo start(near);
    if (!start.exists())
        return std::nullopt;
    // A file starts the walk in its own folder, a directory in itself. Links aren't resolved, so
    // the comparison with the stop folder is between cleaned path texts.
    QString folder = QDir::cleanPath(start.isDir() ? start.absoluteFilePath() : start.absolutePath());
    const std::optional<QString> stop = stopAt ? std::optional(QDir::cleanPath(*stopAt)) : std::nullopt;
    if (folder == u"/")
        return std::nullopt;
    while (true) {
        // Tested before the markers, so a project file lying directly in the stop folder is not
        // picked up.
        if (stop && folder == *stop)
            return std::nullopt;
        for (const QString& marker : {u"pyproject.toml"_s, u"uv.lock"_s, u"requirements.txt"_s, u".venv"_s})
            if (markerExists(folder + u'/' + marker))
                return make(folder, environment);
        // Tested after the markers, so a repository's root can itself be the project. With .git in
        // /w/paper, a walk from /w/paper/src looks in src and paper and never reaches /w.
        if (markerExists(folder + u"/.git"_s))
            return std::nullopt;
        folder = QDir::cleanPath(folder + u"/.."_s);
        if (folder == u"/")
            return std::nullopt;
    }
}

PythonProject PythonProject::make(const QString& root, const QProcessEnvironment& environment)
{
    PythonProject project;
    project.root = QDir::cleanPath(root);
    if (const auto text = readUtf8(project.root + u"/pyproject.toml"_s))
        project.manifest = PythonProjectManifest::parse(*text);
    if (const auto text = readUtf8(project.root + u"/.python-version"_s))
        project.pythonVersionFilePin = pythonVersionPin(*text);
    // fileName works here because cleanPath has removed any trailing slash, which would otherwise
    // give an empty name.
    project.name
        = project.manifest && project.manifest->name ? *project.manifest->name : QFileInfo(project.root).fileName();
    project.hasLockFile = markerExists(project.root + u"/uv.lock"_s);
    project.interpreter = projectInterpreter(project.root, environment);
    return project;
}

std::optional<QString> PythonProject::projectInterpreter(const QString& root, const QProcessEnvironment& environment)
{
    // A set variable replaces .venv entirely, with no fallback to it. For root /p, "env" gives
    // /p/env/bin/python3, while "/opt/env" is used as it is.
    const QString chosen = environment.value(u"UV_PROJECT_ENVIRONMENT"_s);
    QString folder = root + u"/.venv"_s;
    if (!chosen.isEmpty())
        folder = chosen.startsWith(u'/') ? chosen : root + u'/' + chosen;
    const QString candidate = folder + u"/bin/python3"_s;
    if (isExecutableFile(candidate))
        return candidate;
    return std::nullopt;
}

std::optional<QString> PythonProject::pythonVersionPin(QStringView fileText)
{
    for (QStringView rawLine : textLines(fileText)) {
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto pieces = line.split(u'@', Qt::SkipEmptyParts);
        const QStringView last = pieces.isEmpty() ? line : pieces.last();
        qsizetype length = 0;
        while (length < last.size() && (last[length].isDigit() || last[length] == u'.'))
            ++length;
        const QStringView version = last.left(length);
        // The first meaningful line decides: if it starts with no digits or dots, later lines
        // aren't tried.
        if (version.isEmpty() || !isDottedVersionNumber(version))
            return std::nullopt;
        return version.toString();
    }
    return std::nullopt;
}

} // namespace lumivarka
