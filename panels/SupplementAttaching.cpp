/*
 * Moves files into a paper and hands supplements back out to the desktop. On the way in, attach
 * asks about large files, reads each one whole into memory and collects failures instead of
 * stopping at the first. On the way out, preview and openOrReveal first get a temporary copy from
 * the paper, then let canOpenDirectly choose between opening and revealing. That choice rests on
 * the file name's extension alone; the content isn't looked at.
 */
#include "panels/SupplementAttaching.h"

#include "document/PaperContent.h"
#include "document/SupplementError.h"
#include "model/ElementPresentation.h"

#include <QFile>
#include <QFileInfo>

#include <set>

using namespace Qt::StringLiterals;

namespace lumivarka::supplements {

namespace {

// Lower-case extensions of files that only show content. Listed one by one
// rather than by MIME family: on this desktop shell scripts, desktop entries
// and web pages count as text, and opening them runs or renders what a
// received paper put there.
const std::set<QString>& directlyOpenedExtensions()
{
    static const std::set<QString> extensions{// PDF and images
        u"pdf"_s, u"png"_s, u"jpg"_s, u"jpeg"_s, u"gif"_s, u"tif"_s, u"tiff"_s, u"bmp"_s, u"webp"_s, u"heic"_s,
        // audio and video
        u"mp3"_s, u"m4a"_s, u"wav"_s, u"flac"_s, u"ogg"_s, u"mp4"_s, u"m4v"_s, u"mov"_s, u"webm"_s, u"avi"_s,
        // plain text and data
        u"txt"_s, u"text"_s, u"csv"_s, u"tsv"_s, u"tab"_s, u"json"_s, u"rtf"_s, u"md"_s,
        // office documents
        u"doc"_s, u"docx"_s, u"odt"_s, u"xls"_s, u"xlsx"_s, u"ods"_s, u"ppt"_s, u"pptx"_s, u"odp"_s};
    return extensions;
}

std::expected<QByteArray, QString> readWholeFile(const QString& path)
{
    if (QFileInfo(path).isDir())
        return std::unexpected(u"It is a folder, not a file."_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    QByteArray bytes = file.readAll();
    // readAll has no error result of its own and may return only the bytes read before a failure,
    // so without this check a cut-off file would be attached as if complete.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(file.errorString());
    return bytes;
}

} // namespace

std::optional<QString> attach(const QStringList& paths, PaperContent& paper, SupplementDesktop& desktop)
{
    QStringList failures;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        // The limit itself passes without a question: 100,000,000 bytes are attached at once,
        // 100,000,001 ask first. A folder or missing path fails isFile, skips the question and
        // gets its message from readWholeFile.
        if (info.isFile() && info.size() > largeFileBytes && !desktop.confirmAttachingLargeFile(name, info.size()))
            continue;
        const auto bytes = readWholeFile(path);
        if (!bytes) {
            failures.append(SupplementError::unreadable(name, bytes.error()).description());
            continue;
        }
        paper.addSupplement(*bytes, name);
    }
    if (failures.isEmpty())
        return std::nullopt;
    if (failures.size() == 1)
        return failures.first();
    // With three unreadable files this gives the first one's message followed by "— and 2 more
    // couldn’t be attached." Declined files aren't counted, and files that could be read stay
    // attached.
    return failures.first() + u" — and "_s + QString::number(failures.size() - 1) + u" more couldn’t be attached."_s;
}

QString numberLabel(CitationStyle style, int number)
{
    return elementPresentation(style).supplementPrefix + QString::number(number);
}

QString factsLine(const Supplement& supplement, const QLocale& locale)
{
    const QString size = Supplement::sizeText(supplement.byteCount, locale);
    const QString extension = supplement.fileExtension();
    const QString details = extension.isEmpty() ? size : extension.toUpper() + u", "_s + size;
    return supplement.fileName + u" · "_s + details;
}

bool canOpenDirectly(const Supplement& supplement)
{
    // Judges the cleaned name rather than the stored one. When no usable name is left, the
    // fallback "supplement" has no extension, so the file is revealed. Lower-casing lets
    // "Report.PDF" match "pdf".
    const QString name = Supplement::safeFileName(supplement.fileName).value_or(u"supplement"_s);
    Supplement named;
    named.fileName = name;
    return directlyOpenedExtensions().contains(named.fileExtension().toLower());
}

void preview(const Supplement& supplement, const PaperContent& paper, SupplementDesktop& desktop)
{
    const auto copy = paper.temporaryCopy(supplement);
    if (!copy) {
        desktop.showAlert(u"Couldn’t open “"_s + supplement.fileName + u"”"_s,
            u"Its temporary copy couldn’t be made: "_s + copy.error().description());
        return;
    }
    // The previewer's presence is known only to the desktop, so the verdict goes along for its
    // fallback.
    desktop.previewFile(*copy, canOpenDirectly(supplement));
}

void openOrReveal(const Supplement& supplement, const PaperContent& paper, SupplementDesktop& desktop)
{
    const auto copy = paper.temporaryCopy(supplement);
    if (!copy) {
        desktop.showAlert(u"Couldn’t open “"_s + supplement.fileName + u"”"_s,
            u"Its temporary copy couldn’t be made: "_s + copy.error().description());
        return;
    }
    // "table.xlsx" is in the set and opens; "run.sh" isn't and is only shown in the file manager.
    if (canOpenDirectly(supplement))
        desktop.openFile(*copy);
    else
        desktop.revealFile(*copy);
}

} // namespace lumivarka::supplements
