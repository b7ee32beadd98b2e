/*
 * Assembles a Quarto project as a map from relative path to bytes and packs it as an export
 * result. exportQuarto hands its inputs to projectFiles, which reads the manuscript's source and
 * code cells once, builds the generated texts, then adds media, linked files and supplements.
 * Generated texts take precedence: a linked or supplement file whose path is already in the map is
 * left out. linkedFiles reads the files a paper points to from disk and keys them by the "src/"
 * and "data/" paths that projectFiles tests for.
 */
#include "export/quarto/QuartoProject.h"

#include "export/pipeline/BibTeXWriter.h"
#include "export/pipeline/TitlePageBlock.h"
#include "export/quarto/QuartoConfig.h"
#include "export/quarto/QuartoEnvironment.h"
#include "export/quarto/QuartoManuscript.h"
#include "export/quarto/QuartoSource.h"
#include "manuscript/ExportSafety.h"
#include "model/SupplementExport.h"
#include "platform/Unicode.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace lumivarka::QuartoSource {

namespace {

// Deeper folders are flattened: "/src/util/load.R" becomes "src/load.R", and a path that does not
// start with "/src/" goes to "data/".
QString entryPath(const DataSourceRef& source)
{
    const QString projectPath = source.projectPath();
    const QString folder = projectPath.startsWith(u"/src/"_s) ? u"src/"_s : u"data/"_s;
    return folder + lastPathComponent(projectPath);
}

LinkedFiles gather(const PaperSettings& settings, bool includingData, const std::optional<BookmarkKey>& key)
{
    LinkedFiles result;
    for (const DataSourceRef& source : settings.dataSources) {
        const QString path = entryPath(source);
        if (path.startsWith(u"data/"_s) && !includingData)
            continue;
        // A path is taken only once a file has been read for it. Of two sources that map to the
        // same path, the first that can be read wins; one that failed before it is listed in
        // unresolved and does not block the next.
        if (result.files.contains(path))
            continue;
        const std::optional<QUrl> url = key ? source.resolvedURL(*key) : source.resolvedURL();
        std::optional<QByteArray> bytes;
        if (url && url->isLocalFile()) {
            QFile file(url->toLocalFile());
            if (file.open(QIODevice::ReadOnly)) {
                bytes = file.readAll();
                // An error partway can leave a shortened array, so the bytes are thrown away and
                // the source counts as unresolved.
                if (file.error() != QFileDevice::NoError)
                    bytes.reset();
            }
        }
        if (bytes)
            result.files.insert(path, *bytes);
        else
            result.unresolved.append(source.name);
    }
    return result;
}

} // namespace

LinkedFiles linkedFiles(const PaperSettings& settings, bool includingData)
{
    return gather(settings, includingData, std::nullopt);
}

LinkedFiles linkedFiles(const PaperSettings& settings, bool includingData, const BookmarkKey& key)
{
    return gather(settings, includingData, key);
}

// The steps follow the files given, so the map must already hold requirements.txt and install.R if
// the project has them.
QString readme(const PaperSettings& settings, const QMap<QString, QString>& files, bool includesData)
{
    QString title = unicode::trimmingWhitespaceAndNewlines(settings.titlePage.title);
    if (title.isEmpty())
        title = u"Untitled"_s;
    QStringList lines{u"# "_s + DocumentExporter::settingsText(title), QString(),
        u"Exported from Lumivarka as a Quarto project."_s, QString(), u"## Render"_s, QString()};
    if (files.contains(u"requirements.txt"_s))
        lines << u"Create the Python environment first:"_s << QString() << u"```sh"_s
              << u"uv venv && uv pip install -r requirements.txt jupyter"_s << u"source .venv/bin/activate"_s
              << u"```"_s << QString();
    if (files.contains(u"install.R"_s))
        lines << u"Install the R packages, and Quarto's R engine: `Rscript install.R`"_s
              << u"and `Rscript -e 'install.packages(c(\"knitr\", \"rmarkdown\"))'`"_s << QString();
    lines << u"```sh"_s << u"quarto render --to html"_s << u"quarto render --to typst"_s << u"```"_s << QString();
    // Looked up in the settings and not in files, since the note is about data sources that exist
    // but were not packed. Sources under "/src/" do not trigger it.
    const bool hasDataSource = std::any_of(settings.dataSources.begin(), settings.dataSources.end(),
        [](const DataSourceRef& source) { return !source.projectPath().startsWith(u"/src/"_s); });
    if (!includesData && hasDataSource)
        lines << u"The linked data files were not included \u2014 copy them into `data/`."_s << QString();
    return lines.join(u'\n');
}

QMap<QString, QByteArray> projectFiles(const QString& manuscript, const PaperSettings& settings,
    const QMap<QString, QByteArray>& media, const QMap<QString, QByteArray>& supplementFiles,
    const QMap<QString, QByteArray>& linkedFiles)
{
    const Source source = strippedSource(manuscript);
    const QList<CodeCell> cells = codeCells(source);
    QMap<QString, QString> texts{
        {u"paper.qmd"_s, DocumentExporter::quartoManuscript(source, settings)},
        {u"_quarto.yml"_s, quartoYAML(settings)},
        {u"lumivarka.scss"_s, scss(settings)},
        {u"lumivarka.typ"_s, typstInclude(settings)},
    };
    if (const QString bib = DocumentExporter::bibTeX(settings.references); !bib.isEmpty())
        texts.insert(u"references.bib"_s, bib);
    const QMap<QString, QString> scripts = linkedScripts(cells);
    // These scripts come from the cells and enter the map before the linked files, so a linked
    // file of the same name does not replace them.
    for (auto it = scripts.cbegin(); it != scripts.cend(); ++it)
        texts.insert(u"src/"_s + it.key(), relativizeProjectPaths(it.value()));
    const QMap<QString, QString> environment
        = environmentFiles(settings.environment, settings.packages.python, settings.packages.r, cells);
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        if (!texts.contains(it.key()))
            texts.insert(it.key(), it.value());
    // One file under "data/" is enough to leave out the README's note about missing data.
    const bool includesData = std::any_of(
        linkedFiles.keyBegin(), linkedFiles.keyEnd(), [](const QString& path) { return path.startsWith(u"data/"_s); });
    // Comes last among the texts because readme looks at which of them exist.
    texts.insert(u"README.md"_s, readme(settings, texts, includesData));

    QMap<QString, QByteArray> files;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        files.insert(it.key(), it.value().toUtf8());
    // A name no folder can hold is left out, as every export leaves it out,
    // rather than failing the whole project when it is written.
    for (auto it = media.cbegin(); it != media.cend(); ++it) {
        if (exportSafety::isExportableMediaName(it.key()))
            files.insert(u"media/"_s + it.key(), it.value());
    }
    for (auto it = linkedFiles.cbegin(); it != linkedFiles.cend(); ++it) {
        // The name check looks at the last path component and covers data files as well as
        // scripts.
        if (files.contains(it.key()) || !isExportableScriptName(lastPathComponent(it.key())))
            continue;
        // Scripts are decoded and encoded again so that their project paths can be rewritten; data
        // files go in byte for byte.
        if (it.key().startsWith(u"src/"_s))
            files.insert(it.key(), relativizeProjectPaths(QString::fromUtf8(it.value())).toUtf8());
        else
            files.insert(it.key(), it.value());
    }
    const QMap<QString, QByteArray> supplements = SupplementExport::exportFiles(settings, supplementFiles);
    for (auto it = supplements.cbegin(); it != supplements.cend(); ++it)
        if (!files.contains(it.key()))
            files.insert(it.key(), it.value());
    return files;
}

ExportResult exportQuarto(const ExportInputs& inputs)
{
    const QMap<QString, QByteArray> files
        = projectFiles(inputs.manuscript, inputs.settings, inputs.media, inputs.supplementFiles, inputs.linkedFiles);
    // The map always holds paper.qmd, so its text can be passed along beside the folder.
    return ExportPayload::fromFolder(files, QString::fromUtf8(files.value(u"paper.qmd"_s)));
}

} // namespace lumivarka::QuartoSource
