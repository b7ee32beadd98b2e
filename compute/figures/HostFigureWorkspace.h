#pragma once

// The per-paper folder in which code engines draw figures in the paper's
// design: one folder per language for the context file and the figure files
// of the latest run, the paper's brand laid out for the figure library, and
// the variant cache. It lives under the user's data folder,
// "Lumivarka/figures/<UUID>". Blocking file work on the calling thread.

#include "compute/figures/HostFigureContext.h"
#include "model/BrandBundle.h"
#include "model/ComputeLanguage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

namespace lumivarka {

struct HostFigureFileError {
    enum class Kind { outsideFolder, tooLarge, io };

    Kind kind = Kind::io;
    QString path;
    QString reason;

    bool operator==(const HostFigureFileError&) const = default;

    QString description() const;
};

// The brand a paper follows, as the editor knows it.
class HostFigureBrandSource {
public:
    virtual ~HostFigureBrandSource() = default;
    // 12 lower-case hexadecimal digits.
    virtual QString digest() const = 0;
    // Asked only when the brand has to be laid out.
    virtual std::optional<BrandBundle> bundle() const = 0;
};

// The brand of a paper as its window holds it, saved or not: its digest, and
// its files loaded when asked (none once the paper has gone).
class DocumentBrandSource final : public HostFigureBrandSource {
public:
    DocumentBrandSource(QString digest, std::function<std::optional<BrandBundle>()> load)
        : m_digest(std::move(digest))
        , m_load(std::move(load))
    {
    }
    QString digest() const override { return m_digest; }
    std::optional<BrandBundle> bundle() const override { return m_load ? m_load() : std::nullopt; }

private:
    QString m_digest;
    std::function<std::optional<BrandBundle>()> m_load;
};

class HostFigureWorkspace {
public:
    static constexpr qint64 largestFigureFile = 64 * 1024 * 1024;

    // `root` holds one folder per paper; standardRoot() in the app.
    explicit HostFigureWorkspace(QString root);
    // "Lumivarka/figures" under the user's data folder.
    static QString standardRoot();

    // Not created here.
    QString directory(const QUuid& documentID) const;
    // The folder of a language's runs: "python" or "r".
    QString languageDirectory(const QUuid& documentID, ComputeLanguage language) const;

    // Empties the context's figure folder (creating it when missing) and
    // writes the context there as "context-" + 12 hex digits of its SHA-256 +
    // ".json"; gives the file's path.
    static std::expected<QString, HostFigureFileError> writeContext(const HostFigureContext& context);

    // The brand files for a figure context: the brand of `source` laid out
    // under "brand/<digest>", or else the one brand kept in the package's
    // "brand" folder; zero or one path.
    std::expected<QStringList, HostFigureFileError> brandFiles(
        const QUuid& documentID, const HostFigureBrandSource* source, const std::optional<QString>& packagePath) const;

    // The bytes of a file an engine reported, refused unless its resolved
    // path lies inside `root` and it holds at most 64 MiB.
    static std::expected<QByteArray, HostFigureFileError> readContainedFile(const QString& path, const QString& root);

    static void removeIfPresent(const QString& path);

private:
    std::expected<QStringList, HostFigureFileError> layOutBrand(
        const QUuid& documentID, const QString& digest, const std::function<std::optional<BrandBundle>()>& load) const;

    QString m_root;
};

// Writes `bytes` to `path` through a temporary file that replaces it.
std::expected<void, HostFigureFileError> writeFigureFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace lumivarka
