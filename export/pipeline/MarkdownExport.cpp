#include "export/pipeline/MarkdownExport.h"

#include "export/ExportSafety.h"
#include "export/pipeline/DocumentExporter.h"
#include "export/pipeline/TitlePageBlock.h"
#include "model/SupplementExport.h"

using namespace Qt::StringLiterals;

namespace lumivarka::DocumentExporter {

QMap<QString, QByteArray> markdownFolder(QStringView manuscript, const PaperSettings& settings,
    const QMap<QString, QByteArray>& media, const QMap<QString, QByteArray>& supplementFiles)
{
    const QString logoLine = logoImageLine(settings.titlePage);
    PrepareOptions options;
    options.excludedAbstractLanguages = std::set<DocumentLanguage>{};
    options.linkSupplementFiles = !settings.supplements.isEmpty();

    QMap<QString, QByteArray> files;
    files.insert(u"Paper.md"_s, (logoLine + prepare(manuscript, settings, options)).toUtf8());
    for (auto it = media.cbegin(); it != media.cend(); ++it) {
        if (exportSafety::isExportableMediaName(it.key()))
            files.insert(u"media/"_s + it.key(), it.value());
    }
    files.insert(SupplementExport::exportFiles(settings, supplementFiles));
    return files;
}

ExportResult exportMarkdown(const ExportInputs& inputs)
{
    PrepareOptions options;
    options.excludedAbstractLanguages = std::set<DocumentLanguage>{};
    const QString prepared = prepare(inputs.manuscript, inputs.settings, options);
    if (exportSafety::exportableMedia(inputs.media).isEmpty() && inputs.settings.supplements.isEmpty())
        return ExportPayload::fromText(prepared, ExportContentType::plainText);
    return ExportPayload::fromFolder(
        markdownFolder(inputs.manuscript, inputs.settings, inputs.media, inputs.supplementFiles), prepared);
}

} // namespace lumivarka::DocumentExporter
