/*
 * Gives each linked script a name in the caller's list of records and answers later questions
 * about it: where the file is, what it says, whether it may be opened and whether it has changed.
 * rememberScriptSource() is the one function that alters the list. The others start from a name
 * and language, take the first matching record, resolve it to a path and go on from there. A step
 * that fails there yields an empty optional, which linkedScriptChanged() turns into "unchanged".
 */
#include "codecells/LinkedScripts.h"

#include "model/SourceHash.h"
#include "platform/Date.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const DataSourceRef* findRecord(const QList<DataSourceRef>& sources, const QString& name, ComputeLanguage language)
{
    const QString languageRaw = rawValue(language);
    for (const DataSourceRef& source : sources) {
        if (source.name == name && source.languageRaw == languageRaw)
            return &source;
    }
    return nullptr;
}

// Gives one spelling per file, so that a path through a symbolic link and the direct path compare
// equal. canonicalFilePath() is empty for a file that does not exist; the absolute path then
// stands in, so that two missing files do not both compare as the empty string.
QString canonical(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

// Whether `name` is free for the file at `path`: no record of the language
// has it, or every record that has it resolves to that very file.
bool nameFreeFor(
    const QList<DataSourceRef>& sources, const QString& name, const QString& languageRaw, const QString& path)
{
    for (const DataSourceRef& source : sources) {
        if (source.name != name || source.languageRaw != languageRaw)
            continue;
        // A record that resolves to nothing here keeps its name taken, as nothing shows that it
        // means the same file.
        const std::optional<QUrl> url = source.resolvedURL();
        if (!url.has_value() || canonical(url->toLocalFile()) != path)
            return false;
    }
    return true;
}

} // namespace

QString rememberScriptSource(
    QList<DataSourceRef>& sources, const QString& path, const QByteArray& bookmark, ComputeLanguage language)
{
    const QString languageRaw = rawValue(language);
    const QString file = canonical(path);
    const QFileInfo info(path);
    QString name = info.fileName();
    if (!nameFreeFor(sources, name, languageRaw, file)) {
        // The split is at the last dot: "fit.v2.py" from the folder "other" becomes "fit.v2
        // (other).py", and if that is taken too, "fit.v2 (other) 2.py".
        const QString stem = info.completeBaseName();
        const QString extension = info.suffix().isEmpty() ? QString() : u"."_s + info.suffix();
        const QString folder = info.absoluteDir().dirName();
        const QString tagged = folder.isEmpty() ? stem : stem + u" ("_s + folder + u')';
        name = tagged + extension;
        for (int number = 2; !nameFreeFor(sources, name, languageRaw, file); ++number)
            name = tagged + u' ' + QString::number(number) + extension;
    }
    // By now a record of this name and language can only resolve to this same file, so removing it
    // renews the bookmark and takes no link from another cell. Running this before the name is
    // settled would break that.
    sources.removeIf(
        [&](const DataSourceRef& source) { return source.name == name && source.languageRaw == languageRaw; });
    DataSourceRef record;
    record.name = name;
    record.bookmark = bookmark;
    record.languageRaw = languageRaw;
    record.addedAt = Date::now();
    sources.append(record);
    return name;
}

std::optional<QString> linkedScriptPath(
    const QList<DataSourceRef>& sources, const QString& name, ComputeLanguage language)
{
    const DataSourceRef* record = findRecord(sources, name, language);
    if (record == nullptr)
        return std::nullopt;
    const std::optional<QUrl> url = record->resolvedURL();
    if (!url.has_value())
        return std::nullopt;
    return url->toLocalFile();
}

std::optional<QString> readLinkedScriptText(
    const QList<DataSourceRef>& sources, const QString& name, ComputeLanguage language)
{
    const std::optional<QString> path = linkedScriptPath(sources, name, language);
    if (!path.has_value())
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    // Asked only after the text is built, because the decoding happens when decode()'s result is
    // turned into the QString.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isScriptOfLanguage(const QString& path, ComputeLanguage language)
{
    // The suffix comes without its dot and is compared with case, so "fit.PY" is not taken for
    // Python.
    const QString extension = QFileInfo(path).suffix();
    switch (language) {
    case ComputeLanguage::python:
        return extension == u"py"_s;
    case ComputeLanguage::r:
        return extension == u"R"_s || extension == u"r"_s;
    case ComputeLanguage::latex:
        return false;
    }
    return false;
}

std::optional<QString> openableScriptPath(
    const QList<DataSourceRef>& sources, const QString& name, ComputeLanguage language)
{
    const std::optional<QString> path = linkedScriptPath(sources, name, language);
    if (!path.has_value() || !isScriptOfLanguage(*path, language) || !QFileInfo(*path).isFile())
        return std::nullopt;
    return path;
}

bool linkedScriptChanged(
    const QList<DataSourceRef>& sources, const QString& name, ComputeLanguage language, const QString& cellSourceHash)
{
    const std::optional<QString> text = readLinkedScriptText(sources, name, language);
    // The cell's hash must come from normalizedSourceHash() as well, or equal texts would compare
    // as different.
    return text.has_value() && normalizedSourceHash(*text) != cellSourceHash;
}

} // namespace lumivarka
