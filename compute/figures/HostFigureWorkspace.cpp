/*
 * Manages the figure files of each document in a folder of its own below one root: it empties and
 * fills the folder a run draws into, lays out brand files, and reads results back within a size
 * limit. brandFiles() gives the paths that HostFigureContext::make() takes, so it comes before
 * writeContext(), which needs the finished context. The object holds no state but the root;
 * everything else is looked up on disk at each call.
 */
#include "compute/figures/HostFigureWorkspace.h"

#include "brands/BrandFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString brandFileName = u"_brand.yml"_s;
const QString packageBrandSuffix = u"~_brand.yml"_s;

HostFigureFileError ioError(const QString& path, const QString& reason)
{
    return {.kind = HostFigureFileError::Kind::io, .path = path, .reason = reason};
}

// Leaves an existing folder in place and deletes what is in it, stopping at the first entry that
// will not go, so a failure can leave it partly emptied.
std::expected<void, HostFigureFileError> emptyFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // exists() follows links and is false for a dangling one. The second test sends such a link on
    // to the listing error instead of to mkpath.
    if (!info.exists() && !info.isSymLink()) {
        if (!QDir().mkpath(folder))
            return std::unexpected(ioError(folder, u"The folder could not be created."_s));
        return {};
    }
    QDir dir(folder);
    if (!dir.exists())
        return std::unexpected(ioError(folder, u"The folder could not be listed."_s));
    // Hidden and System bring in dot files and dangling links, which a plain listing would leave
    // behind.
    for (const QFileInfo& entry :
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // A link to a folder is removed as a link; going into it would delete files that live
        // elsewhere.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (!removed)
            return std::unexpected(ioError(entry.filePath(), u"The file could not be deleted."_s));
    }
    return {};
}

// The one brand a package keeps in its "brand" folder, as flat files.
class PackageBrand {
public:
    explicit PackageBrand(const QString& packagePath)
    {
        const QDir folder(QDir(packagePath).filePath(u"brand"_s));
        QStringList digests;
        for (const QString& name : folder.entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            // Files that are too large or will not open are skipped without an error, so the brand
            // may turn out incomplete or absent.
            if (file.size() > HostFigureWorkspace::largestFigureFile || !file.open(QIODevice::ReadOnly))
                continue;
            m_files.insert(name, file.readAll());
            if (name.endsWith(packageBrandSuffix))
                digests.append(name.chopped(packageBrandSuffix.size()));
        }
        // The digest is what stands before the suffix: "ab12~_brand.yml" gives "ab12". With none
        // or several such files it is unclear which brand is meant, and the package counts as
        // having none.
        if (digests.size() == 1)
            m_digest = digests.constFirst();
    }

    const std::optional<QString>& digest() const { return m_digest; }
    std::optional<BrandBundle> bundle() const
    {
        return m_digest ? BrandBundle::fromDocumentFiles(m_files, *m_digest) : std::nullopt;
    }

private:
    QMap<QString, QByteArray> m_files;
    std::optional<QString> m_digest;
};

} // namespace

QString HostFigureFileError::description() const
{
    switch (kind) {
    case Kind::outsideFolder:
        return u"The file %1 lies outside the figure folder."_s.arg(path);
    case Kind::tooLarge:
        return u"The file %1 is larger than 64 MB."_s.arg(path);
    case Kind::io:
        break;
    }
    return reason.isEmpty() ? path : path + u": "_s + reason;
}

// QSaveFile writes to a temporary file and puts it at the path on commit, so a failure leaves an
// earlier file as it was. The result of write() needs no check of its own, because commit() fails
// after a write error.
std::expected<void, HostFigureFileError> writeFigureFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(ioError(path, file.errorString()));
    file.write(bytes);
    if (!file.commit())
        return std::unexpected(ioError(path, file.errorString()));
    return {};
}

HostFigureWorkspace::HostFigureWorkspace(QString root)
    : m_root(std::move(root))
{
}

QString HostFigureWorkspace::standardRoot()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(u"Lumivarka/figures"_s);
}

QString HostFigureWorkspace::directory(const QUuid& documentID) const
{
    // The spelling is part of the path: where file names are case-sensitive, another form of the
    // same id would lead to another folder.
    return QDir(m_root).filePath(documentID.toString(QUuid::WithoutBraces).toUpper());
}

QString HostFigureWorkspace::languageDirectory(const QUuid& documentID, ComputeLanguage language) const
{
    return QDir(directory(documentID)).filePath(rawValue(language));
}

std::expected<QString, HostFigureFileError> HostFigureWorkspace::writeContext(const HostFigureContext& context)
{
    // No file of an earlier rendering may survive into the next run.
    if (auto emptied = emptyFolder(context.figureDirectory); !emptied)
        return std::unexpected(emptied.error());
    // The folder is already empty by now, so a context that cannot be encoded still costs the
    // earlier files.
    const auto bytes = context.encodedJSON();
    if (!bytes)
        return std::unexpected(ioError(context.figureDirectory, bytes.error()));
    const QByteArray digest = QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256);
    // Six bytes of the digest give twelve hex digits, and equal contexts get the same file name.
    const QString path = QDir(context.figureDirectory)
                             .filePath(u"context-"_s + QString::fromLatin1(digest.first(6).toHex()) + u".json"_s);
    if (auto written = writeFigureFileAtomically(path, *bytes); !written)
        return std::unexpected(written.error());
    return path;
}

std::expected<QStringList, HostFigureFileError> HostFigureWorkspace::brandFiles(
    const QUuid& documentID, const HostFigureBrandSource* source, const std::optional<QString>& packagePath) const
{
    // A given source decides alone: if it yields no brand, the package is not tried.
    if (source)
        return layOutBrand(documentID, source->digest(), [source] { return source->bundle(); });
    if (packagePath) {
        // The package keeps its brand as flat files in its "brand" folder; the
        // figure library needs it laid out with its relative paths.
        const PackageBrand brand(*packagePath);
        // The lambda refers to the local brand, which is fine because layOutBrand() calls it
        // before returning and does not keep it.
        if (brand.digest())
            return layOutBrand(documentID, *brand.digest(), [&brand] { return brand.bundle(); });
    }
    return QStringList{};
}

std::expected<QStringList, HostFigureFileError> HostFigureWorkspace::layOutBrand(
    const QUuid& documentID, const QString& digest, const std::function<std::optional<BrandBundle>()>& load) const
{
    // The digest becomes a folder name below, so anything that does not have a digest's form means
    // no brand, not an error.
    if (!BrandBundle::isDigest(digest))
        return QStringList{};
    const QString brandFolder = QDir::cleanPath(QDir(directory(documentID)).filePath(u"brand"_s));
    const QString brandFile = QDir::cleanPath(brandFolder + u'/' + digest + u'/' + brandFileName);
    // Compared after cleanPath has resolved any "..", so a path that climbs out of the brand
    // folder is turned away.
    if (!brandFile.startsWith(brandFolder + u'/'))
        return QStringList{};
    // The folder is named after the digest of its content, so a file found here is reused and
    // load() is not called.
    if (QFileInfo(brandFile).isFile())
        return QStringList{brandFile};
    const std::optional<BrandBundle> bundle = load();
    // A bundle with another digest must not be filed under this one, since later calls would reuse
    // it without looking inside.
    if (!bundle || bundle->digest() != digest)
        return QStringList{};
    // The brand of an earlier digest goes.
    QDir(brandFolder).removeRecursively();
    if (!QDir().mkpath(brandFolder))
        return std::unexpected(ioError(brandFolder, u"The folder could not be created."_s));
    // Staged inside the brand folder, so that the rename stays on one file system; the fresh UUID
    // keeps two attempts apart.
    const QString staging
        = QDir(brandFolder).filePath(u".staging-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (auto written = writeBrandBundle(*bundle, staging); !written) {
        removeIfPresent(staging);
        return std::unexpected(ioError(staging, written.error().description()));
    }
    // Moved in one step, so a reader never sees half a brand under its digest.
    if (!QDir().rename(staging, QDir(brandFolder).filePath(digest))) {
        removeIfPresent(staging);
        return std::unexpected(ioError(brandFolder, u"The brand folder could not be moved into place."_s));
    }
    removeIfPresent(staging);
    return QStringList{brandFile};
}

std::expected<QByteArray, HostFigureFileError> HostFigureWorkspace::readContainedFile(
    const QString& path, const QString& root)
{
    // canonicalFilePath() follows links but is empty for a path that does not exist, so such a
    // path falls back to its cleaned absolute form.
    const auto resolved = [](const QString& item) {
        const QString canonical = QFileInfo(item).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(item).absoluteFilePath()) : canonical;
    };
    // The added slash makes the match end at a folder boundary: with root /a/fig, the file
    // /a/fig2/x.png is outside.
    if (!resolved(path).startsWith(resolved(root) + u'/'))
        return std::unexpected(HostFigureFileError{.kind = HostFigureFileError::Kind::outsideFolder, .path = path});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(ioError(path, file.errorString()));
    // Checked before reading, so an oversized file is not loaded into memory; one of exactly the
    // limit passes.
    if (file.size() > largestFigureFile)
        return std::unexpected(HostFigureFileError{.kind = HostFigureFileError::Kind::tooLarge, .path = path});
    return file.readAll();
}

void HostFigureWorkspace::removeIfPresent(const QString& path)
{
    // A link is removed without touching its target, and a dangling one is caught by isSymLink()
    // because exists() is false for it. Failures are not reported, so a caller that depends on the
    // removal has to look again, as HostFigureVariantCache::store() does.
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(path);
}

} // namespace lumivarka
