/*
 * Turns values passed in by the model into the footer's texts, the warning list, facts about the
 * manuscript and suggested names. Nothing is kept between calls, which lets ExportSheetModel run
 * the manuscript functions on a worker while the footer's texts are built on the main thread. Only
 * freeFolderName() looks at the disk.
 */
#include "exportsheet/ExportSheetTexts.h"

#include "export/quarto/QuartoSource.h"
#include "manuscript/AbstractSections.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace lumivarka::exportSheetTexts {

QString statusText(ExportFormat format, const std::optional<std::pair<ExportFormat, std::optional<int>>>& shownRender,
    bool showsLengthCounts, const LengthCount& bodyCount, const std::optional<LengthLimit>& limit)
{
    QStringList parts;
    // Both the chosen format and the render on show must be pdf; otherwise an old page count would
    // stand beside another format.
    if (format == ExportFormat::pdf && shownRender && shownRender->first == ExportFormat::pdf && shownRender->second) {
        const int pages = *shownRender->second;
        parts.append(QString::number(pages) + (pages == 1 ? u" page"_s : u" pages"_s));
    }
    if (showsLengthCounts)
        parts.append(countText(bodyCount, limit));
    return parts.join(u" · "_s);
}

QString figureProgressText(const std::optional<std::pair<int, int>>& progress)
{
    // A total below 1 would read as "0 of 0", so it counts as not known yet.
    if (!progress || progress->second < 1)
        return u"Rendering figures…"_s;
    const auto [done, total] = *progress;
    // Counts the figure in work, not the finished ones: 2 done of 5 reads "3 of 5". The minimum
    // keeps 5 done of 5 from reading "6 of 5".
    return u"Rendering figures %1 of %2…"_s.arg(std::min(done + 1, total)).arg(total);
}

QString exportButtonTitle(ExportFormat format, bool exportWhenRendered)
{
    if (exportWhenRendered)
        return u"Exporting…"_s;
    return u"Export "_s + exportFormats::label(format) + u"…"_s;
}

bool hasFiguresOrTables(const QString& manuscript)
{
    if (!ExportValidator::imageReferences(manuscript).isEmpty())
        return true;
    // At least three hyphens between two pipes, with only colons and white space around them: "|
    // :---: |" matches, "|--|" does not.
    return !ExportValidator::captures(u"\\|[\\s:]*-{3,}[\\s:]*\\|"_s, manuscript, 0).isEmpty();
}

QList<ExportWarning> warnings(const QString& manuscript, const QMap<QString, QByteArray>& media,
    const PaperSettings& settings, const std::optional<QString>& brandFontNotice)
{
    // The order of these calls is the order of the rows in the warning chip's popup.
    QList<ExportWarning> found = ExportValidator::figureWarnings(manuscript, media);
    found += ExportValidator::danglingReferenceWarnings(manuscript, settings.supplements);
    found += ExportValidator::citationWarnings(manuscript, settings.references, settings.citationKeyRenames);
    found += ExportValidator::staleValueWarnings(manuscript, settings.computeCache.sourceHashes);
    found += ExportValidator::refusedMathWarnings(manuscript);
    found += ExportValidator::mediaNameWarnings(media);
    found += QuartoSource::linkedScriptWarnings(manuscript);
    // The id given here becomes the object name of the message's label in the popup.
    if (brandFontNotice)
        found.append(ExportWarning{u"brand-font"_s, *brandFontNotice});
    return found;
}

QList<DocumentLanguage> abstractLanguages(const QString& manuscript, DocumentLanguage language)
{
    // Manuscript order, not the order extractAbstracts() gives (which puts
    // the paper's language first).
    const DocumentExporter::AbstractScan scan = DocumentExporter::scanAbstractSections(manuscript, language);
    QList<DocumentLanguage> languages;
    // The first section of a language decides its place: English, Finnish, English gives English,
    // Finnish.
    for (const AbstractSectionSummary& section : scan.summaries) {
        if (!languages.contains(section.language))
            languages.append(section.language);
    }
    return languages;
}

QString defaultFileName(const QString& title)
{
    QString cleaned;
    cleaned.reserve(title.size());
    for (const QChar c : title) {
        const bool control
            = c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        // Replaced by a space rather than dropped, so that words stay apart: "A/B" becomes "A B".
        cleaned.append(control || c == u'/' ? u' ' : c);
    }
    // Trims first, so that the loop below sees a leading dot behind white space: " ..  a" becomes
    // ".. a", then ". a", then "a".
    cleaned = cleaned.simplified();
    // "." and ".." name no new file, and a leading dot would hide it.
    while (cleaned.startsWith(u'.'))
        cleaned = cleaned.mid(1).trimmed();
    return cleaned.isEmpty() ? u"Untitled"_s : cleaned;
}

QString freeFolderName(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    QString candidate = name;
    // Files count as taken too, not only folders. With "Paper" and "Paper 2" present, the loop
    // stops at "Paper 3".
    for (int number = 2; QFileInfo::exists(dir.filePath(candidate)); ++number)
        candidate = u"%1 %2"_s.arg(name).arg(number);
    return candidate;
}

} // namespace lumivarka::exportSheetTexts
