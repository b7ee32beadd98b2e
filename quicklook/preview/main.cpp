// lumivarka-preview PACKAGE [OUTPUT]
//
// Writes a paper's preview for file managers and the command line: the
// rendered preview PDF when it shows the paper as it is, else the text
// preview, an HTML page of the manuscript; the text preview too when the
// rendered preview is not a whole PDF inside the package. OUTPUT "-" or none:
// standard output. Nothing but OUTPUT is written. Each run is bounded in
// time and memory (RunLimits.h).

#include "quicklook/PackageFiles.h"
#include "quicklook/PageThumbnail.h"
#include "quicklook/PreviewFreshness.h"
#include "quicklook/RunLimits.h"
#include "quicklook/TextPreview.h"
#include "quicklook/ToolExit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

using namespace lumivarka::quicklook;
using namespace Qt::StringLiterals;

namespace {

int fail(int code, const QString& message)
{
    std::fprintf(stderr, "lumivarka-preview: %s\n", qUtf8Printable(message));
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    limitThisRun("lumivarka-preview");
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty() || arguments.size() > 2 || arguments[0].isEmpty())
        return fail(exitUsage, u"usage: lumivarka-preview PACKAGE [OUTPUT]"_s);
    const QString input = arguments[0];
    const QString output = arguments.value(1, u"-"_s);

    if (!QFileInfo::exists(input))
        return fail(exitMissingInput, u"nothing at %1"_s.arg(input));
    if (!looksLikePaperPackage(input))
        return fail(exitNotAPaper, u"%1 is not a paper"_s.arg(input));

    QByteArray preview;
    if (renderedPreviewState(input) == RenderedPreview::current) {
        QFile pdf;
        if (openPackageMember(pdf, input, packageMembers::previewPDF) && isWholePdf(pdf))
            preview = pdf.readAll();
        else
            std::fprintf(stderr, "lumivarka-preview: %s\n",
                qUtf8Printable(u"the preview of %1 is no whole PDF; writing its text instead"_s.arg(input)));
    }
    if (preview.isEmpty()) {
        auto page = textPreviewData(input);
        if (!page)
            return fail(exitUnreadable, u"the manuscript of %1 cannot be read: %2"_s.arg(input, page.error()));
        preview = std::move(*page);
    }

    QFile target;
    const bool opened = output == u"-"_s ? target.open(stdout, QIODevice::WriteOnly)
                                         : (target.setFileName(output), target.open(QIODevice::WriteOnly));
    if (!opened || target.write(preview) != preview.size() || !target.flush())
        return fail(exitOutputFailed, u"could not write %1: %2"_s.arg(output, target.errorString()));
    return exitWritten;
}
