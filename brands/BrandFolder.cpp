/*
 * Moves a brand between disk and an in-memory bundle of path-to-bytes entries. Reading a folder
 * and importing a single definition both go through one whole-file reader, but they treat trouble
 * differently: the folder read gives up at the first unreadable file, while the import fails only
 * over the definition and skips any referenced file it can't take. Writing goes the other way and
 * stops at the first failure. Errors travel as values and become sentences only when a caller asks
 * for a description.
 */
#include "brands/BrandFolder.h"

#include "platform/FileProblems.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString brandDefinitionFile = u"_brand.yml"_s;

std::expected<QByteArray, BrandFileError> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A failed open alone doesn't tell a missing file from one that exists but can't be
        // opened, so the path is looked up again to choose the code.
        const auto code = file.error() == QFileDevice::OpenError && !QFileInfo::exists(path)
            ? BrandFileError::Code::noSuchFile
            : BrandFileError::Code::unreadable;
        return std::unexpected(BrandFileError{.code = code, .path = path, .reason = file.errorString()});
    }
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own; without this check a read that broke off midway
    // would pass as a shorter file.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(
            BrandFileError{.code = BrandFileError::Code::unreadable, .path = path, .reason = file.errorString()});
    return bytes;
}

// Regular files only: not a link, a folder, a pipe or a device.
bool isRegularFile(const QString& path)
{
    std::error_code error;
    // symlink_status examines the link itself, where status would report its target and let a link
    // to a regular file through. The error_code overload reports failure without throwing.
    const auto status = std::filesystem::symlink_status(path.toStdString(), error);
    return !error && std::filesystem::is_regular_file(status);
}

} // namespace

QString BrandFileError::description() const
{
    const auto problem = [this] {
        switch (code) {
        case Code::noSuchFile:
            return FileProblem::openMissing;
        case Code::tooLarge:
            return FileProblem::openTooLarge;
        case Code::notUtf8:
            return FileProblem::openWrongFormat;
        case Code::unreadable:
            return FileProblem::openFailed;
        case Code::writeFailed:
            return FileProblem::saveFailed;
        }
        return FileProblem::openFailed;
    }();
    // The sentence is built from the code and path alone; reason doesn't appear in it.
    return fileProblemSentence(problem, path);
}

QString describe(const BrandImportError& error)
{
    if (const auto* file = std::get_if<BrandFileError>(&error))
        return file->description();
    return std::get<BrandParseError>(error).errorDescription();
}

std::expected<BrandBundle, BrandFileError> readBrandFolder(const QString& folder)
{
    // Empty when the folder doesn't exist; the walk is then skipped and the check for the
    // definition below reports noSuchFile.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    BrandBundle bundle;
    if (!canonical.isEmpty()) {
        // The trailing slash matters: with "/b/acme" alone, "/b/acme-old/x" would also pass the
        // prefix test. It also makes the sliced keys start without a slash.
        const QString root = canonical + u'/';
        QDirIterator walk(canonical, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            if (!isRegularFile(path))
                continue;
            const QString real = QFileInfo(path).canonicalFilePath();
            if (!real.startsWith(root))
                continue;
            std::expected<QByteArray, BrandFileError> bytes = readWhole(real);
            if (!bytes)
                return std::unexpected(bytes.error());
            bundle.files.insert(real.sliced(root.size()), *bytes);
        }
    }
    if (!bundle.files.contains(brandDefinitionFile))
        return std::unexpected(BrandFileError{.code = BrandFileError::Code::noSuchFile, .path = folder});
    return bundle;
}

std::expected<BrandBundle, BrandImportError> importBrandFile(const QString& brandFile)
{
    const QFileInfo info(brandFile);
    if (!info.exists())
        return std::unexpected(BrandFileError{.code = BrandFileError::Code::noSuchFile, .path = brandFile});
    if (info.size() > brandlimits::definitionBytes)
        return std::unexpected(BrandFileError{.code = BrandFileError::Code::tooLarge, .path = brandFile});
    qint64 total = info.size();

    std::expected<QByteArray, BrandFileError> bytes = readWhole(brandFile);
    if (!bytes)
        return std::unexpected(bytes.error());
    // The file may have grown since its size was read.
    if (bytes->size() > brandlimits::definitionBytes)
        return std::unexpected(BrandFileError{.code = BrandFileError::Code::tooLarge, .path = brandFile});
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on conversion to QString, so hasError means something only after this line;
    // with auto it would be asked too early. Stateless makes a sequence cut off at the end count
    // as an error.
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::unexpected(BrandFileError{.code = BrandFileError::Code::notUtf8, .path = brandFile});
    std::expected<BrandDefinition, BrandParseError> definition = BrandDefinition::fromYaml(text);
    if (!definition)
        return std::unexpected(definition.error());

    const QString base = info.absoluteDir().canonicalPath();
    const QString basePrefix = base + u'/';
    BrandBundle bundle;
    bundle.files.insert(brandDefinitionFile, text.toUtf8());

    // The set drops duplicates, so no path counts twice towards the total, and its order fixes
    // which files win when space runs out.
    const std::set<QString> referenced(definition->referencedFiles.cbegin(), definition->referencedFiles.cend());
    for (const QString& path : referenced) {
        if (!BrandBundle::isSafeRelativePath(path))
            continue;
        const QFileInfo file(base + u'/' + path);
        const QString real = file.canonicalFilePath();
        if (real.isEmpty() || !real.startsWith(basePrefix) || !QFileInfo(real).isFile())
            continue;
        const qint64 size = QFileInfo(real).size();
        // A file that doesn't fit is passed over, not the end of the loop: after three 32 MiB
        // files a fourth would exceed 128 MiB because the definition counts too, yet a later 10
        // MiB file is still taken.
        if (size < 0 || size > brandlimits::fileBytes || total + size > brandlimits::bundleBytes)
            continue;
        std::expected<QByteArray, BrandFileError> fileBytes = readWhole(real);
        if (!fileBytes || fileBytes->size() > brandlimits::fileBytes)
            continue;
        // Keyed by the path as the definition spells it, not the resolved one, so its references
        // still match.
        bundle.files.insert(path, *fileBytes);
        total += fileBytes->size();
    }
    return bundle;
}

std::expected<QString, BrandFileError> writeBrandBundle(const BrandBundle& bundle, const QString& folder)
{
    const QDir root(folder);
    for (auto it = bundle.files.cbegin(); it != bundle.files.cend(); ++it) {
        if (!BrandBundle::isSafeRelativePath(it.key()))
            continue;
        const QString target = root.filePath(it.key());
        const QString parent = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(parent))
            return std::unexpected(BrandFileError{.code = BrandFileError::Code::writeFailed, .path = parent});
        QSaveFile file(target);
        // QSaveFile replaces the target only on commit, so a failed open or short write leaves an
        // existing file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size() || !file.commit()) {
            return std::unexpected(BrandFileError{
                .code = BrandFileError::Code::writeFailed, .path = target, .reason = file.errorString()});
        }
    }
    return root.filePath(brandDefinitionFile);
}

} // namespace lumivarka
