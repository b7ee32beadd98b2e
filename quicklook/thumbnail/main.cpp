// lumivarka-thumbnailer -s SIZE INPUT OUTPUT
//
// The thumbnailer file managers call for papers (see lumivarka.thumbnailer):
// writes a PNG of at most SIZE × SIZE pixels to OUTPUT, the first page of the
// package's rendered preview when it is current, else its text preview on a
// sheet; the text preview too when the rendered preview is not a whole PDF
// or takes too long to draw. INPUT is a path or a file: URI. Nothing but
// OUTPUT is written. Each run is bounded in time and memory (RunLimits.h).

#include "quicklook/PackageFiles.h"
#include "quicklook/PageThumbnail.h"
#include "quicklook/PngText.h"
#include "quicklook/PreviewFreshness.h"
#include "quicklook/RunLimits.h"
#include "quicklook/TextPreview.h"
#include "quicklook/ToolExit.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QUrl>

#include <cstdio>

using namespace lumivarka::quicklook;
using namespace Qt::StringLiterals;

namespace {

int fail(int code, const QString& message)
{
    std::fprintf(stderr, "lumivarka-thumbnailer: %s\n", qUtf8Printable(message));
    return code;
}

QString localPath(const QString& argument)
{
    if (argument.startsWith(u"file:"_s))
        return QUrl(argument).toLocalFile();
    return argument;
}

int writeThumbnail(const QImage& thumbnail, const QFileInfo& package, const QString& output)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!thumbnail.save(&buffer, "PNG"))
            return fail(exitOutputFailed, u"could not encode the thumbnail"_s);
    }
    // What the thumbnail cache needs to know the picture is still current.
    png = withTextChunks(png,
        {{"Thumb::URI", QUrl::fromLocalFile(package.absoluteFilePath()).toEncoded()},
            {"Thumb::MTime", QByteArray::number(package.lastModified().toSecsSinceEpoch())},
            {"Software", "Lumivarka"}});
    QFile target(output);
    if (png.isEmpty() || !target.open(QIODevice::WriteOnly) || target.write(png) != png.size() || !target.flush())
        return fail(exitOutputFailed, u"could not write %1: %2"_s.arg(output, target.errorString()));
    return exitWritten;
}

} // namespace

int main(int argc, char** argv)
{
    limitThisRun("lumivarka-thumbnailer");
    // Thumbnailers run without a display, often in a sandbox: draw offscreen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() != 4 || arguments[0] != u"-s"_s)
        return fail(exitUsage, u"usage: lumivarka-thumbnailer -s SIZE INPUT OUTPUT"_s);
    bool sizeValid = false;
    const int size = arguments[1].toInt(&sizeValid);
    if (!sizeValid || size < 1 || size > 4096)
        return fail(exitUsage, u"SIZE must be a number of pixels from 1 to 4096"_s);
    const QString input = localPath(arguments[2]);
    const QString output = arguments[3];
    if (input.isEmpty() || output.isEmpty())
        return fail(exitUsage, u"usage: lumivarka-thumbnailer -s SIZE INPUT OUTPUT"_s);

    const QFileInfo package(input);
    if (!package.exists())
        return fail(exitMissingInput, u"nothing at %1"_s.arg(input));
    if (!looksLikePaperPackage(input))
        return fail(exitNotAPaper, u"%1 is not a paper"_s.arg(input));

    QImage thumbnail;
    // Set when drawing the page was given up: the thread drawing it is still
    // inside the PDF library, so the run ends without taking anything apart.
    bool abandoned = false;
    QFile pdf;
    if (renderedPreviewState(input) == RenderedPreview::current
        && openPackageMember(pdf, input, packageMembers::previewPDF) && isWholePdf(pdf)) {
        const QString pdfPath = openFilePath(pdf);
        thumbnail = renderWithin(
            pageRenderTimeLimit, [pdfPath, size] { return pdfThumbnail(pdfPath, size).value_or(QImage()); }, abandoned);
        if (thumbnail.isNull())
            std::fprintf(stderr, "lumivarka-thumbnailer: %s\n",
                qUtf8Printable(u"the preview of %1 cannot be drawn; drawing its text instead"_s.arg(input)));
    }
    int code = exitWritten;
    if (thumbnail.isNull()) {
        if (const auto page = textPreviewData(input))
            thumbnail = htmlThumbnail(QString::fromUtf8(*page), size);
        else
            code = fail(exitUnreadable, u"the manuscript of %1 cannot be read: %2"_s.arg(input, page.error()));
    }
    if (code == exitWritten)
        code = writeThumbnail(thumbnail, package, output);
    if (abandoned)
        endNow(code);
    return code;
}
