// The two tools run as file managers run them, on packages the app saved and
// on damaged ones.

#include "quicklook/PageThumbnail.h"
#include "quicklook/PreviewFreshness.h"
#include "quicklook/tests/PackageWriting.h"

#include "document/PaperDocument.h"
#include "document/QuickLookPreviewRenderer.h"
#include "document/tests/SaveTesting.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::quicklook;
using lumivarka::testing::fileBytes;
using lumivarka::testing::saveOrFail;

namespace {

// A run that crashed, timed out or did not start keeps these defaults, and -1 matches no expected
// exit code.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QString& name, const QStringList& arguments, const QProcessEnvironment& environment = {})
{
    QProcess process;
    // An empty environment stands for none given; the tool then inherits the test's own.
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(QString::fromUtf8(LUMIVARKA_TOOLS_DIR) + u'/' + name, arguments);
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// A one-page PDF of `size` points whose page is filled with `ink`.
QByteArray pdfPage(QSizeF size, QColor ink)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // The page has exactly the size asked for and, with the margins set to nothing, the painter's
    // origin is the corner of the sheet.
    writer.setPageSize(QPageSize(size, QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    // At 72 dots per inch one unit of the painter is one point, so the rectangle covers the page.
    // At QPdfWriter's default of 1200, a width of 595 units would be about half an inch and leave
    // most of the page white.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRectF(QPointF(0, 0), size), ink);
    // Ending the painter writes the close of the PDF, so it must come before the buffer is read.
    painter.end();
    return buffer.data();
}

// savedPaper() makes the package through the app's own save, and thumbnail() runs the real tool on
// it, so the tests hold the app's writing and the tools' reading to the same format.
class PreviewToolsTest : public ::testing::Test {
protected:
    // A paper saved by the app with a rendered preview whose page is red.
    QString savedPaper(const QString& manuscript = u"# Results\n\nThe mean was 3.\n"_s)
    {
        const QString path = dir.filePath(u"Paper.lumivarka"_s);
        PaperSettings settings;
        settings.titlePage.title = u"On Means"_s;
        // The cache entry and the media name outside ASCII go into the saved paper, so the
        // signature the tools compute has to agree with the app's on these too.
        settings.computeCache.sourceHashes.insert(u"cell-1"_s, u"abc"_s);
        PaperDocument document(manuscript, settings, {{u"a.png"_s, "PNG"}, {u"\u00c4.png"_s, "A"}}, {});
        const QByteArray pdf = pdfPage(QSizeF(595, 842), Qt::red);
        // The page is made up here, so that the tests know its colour and need no real layout. The
        // lambda holds its own copy of the bytes.
        setQuickLookPreviewRenderer(
            [pdf](const QString&, const FileMap&, const PaperSettings&, const FileMap&) { return pdf; });
        // The renderer is set for the whole program, not for this document, so it is cleared on
        // leaving the function or later tests would get the red page.
        const auto restore = qScopeGuard([] { setQuickLookPreviewRenderer({}); });
        // Comes before the save, which writes the preview and its signature into the package.
        document.regenerateQuickLookPreview(document.quickLookInputGeneration());
        saveOrFail(document, path);
        return path;
    }

    // A caller that passes `exitCode` judges the result itself; otherwise a run that does not
    // return 0 fails the test here.
    QImage thumbnail(const QString& package, int size, int* exitCode = nullptr)
    {
        const QString output = dir.filePath(u"thumb-%1.png"_s.arg(++outputs));
        const ToolRun run = runTool(u"lumivarka-thumbnailer"_s, {u"-s"_s, QString::number(size), package, output});
        if (exitCode)
            *exitCode = run.exitCode;
        else
            EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        // Returned in the format the file has, with the PNG's text entries still readable through
        // text().
        return QImage(output);
    }

    QTemporaryDir dir;
    int outputs = 0;
};

// The signature ties the preview to the content it was made from. A change to the content or to
// the signature itself must break that tie.
TEST_F(PreviewToolsTest, APaperTheAppSavedHasACurrentPreviewUntilItsContentChanges)
{
    const QString paper = savedPaper();
    ASSERT_TRUE(QFile::exists(paper + u"/QuickLook/Preview.pdf"_s));
    EXPECT_EQ(renderedPreviewState(paper), RenderedPreview::current);
    // Compared as bytes, so the file must hold the signature and nothing more, not even a line
    // end. A package without a computable signature gives an empty string here and fails.
    EXPECT_EQ(
        contentSignature(paper).value_or(QString()).toUtf8(), fileBytes(paper + u"/QuickLook/Signature.sha256"_s));

    struct Change {
        const char* name;
        QString member;
        QByteArray bytes;
    };
    // The first three change or add content under an unchanged signature; the last changes the
    // signature under unchanged content.
    const Change changes[] = {
        {"manuscript", u"manuscript.md"_s, "# Results\n\nThe mean was 4.\n"},
        {"media", u"media/a.png"_s, "other"},
        {"new media", u"media/b.png"_s, "new"},
        {"signature", u"QuickLook/Signature.sha256"_s, "0000"},
    };
    for (const Change& change : changes) {
        const QString copy = dir.filePath(u"copy-%1.lumivarka"_s.arg(QString::fromLatin1(change.name)));
        // Each change gets its own copy, so that one cannot hide behind another. The target must
        // not exist yet, as cp would then put the paper inside it.
        ASSERT_EQ(QProcess::execute(u"cp"_s, {u"-r"_s, paper, copy}), 0);
        writeFile(copy + u'/' + change.member, change.bytes);
        EXPECT_EQ(renderedPreviewState(copy), RenderedPreview::stale) << change.name;
    }
    // The original is changed only now, after the last copy was taken from it.
    QFile::remove(paper + u"/QuickLook/Signature.sha256"_s);
    EXPECT_EQ(renderedPreviewState(paper), RenderedPreview::stale) << "no signature: nothing says it is current";
}

// One paper goes through three states in order: a current preview, a stale one still lying in the
// package, and none at all.
TEST_F(PreviewToolsTest, TheThumbnailerDrawsTheCurrentPreviewElseTheTextPreview)
{
    const QString paper = savedPaper();
    const QImage fresh = thumbnail(paper, 256);
    ASSERT_FALSE(fresh.isNull());
    // An A4 page in 256 pixels: the height limits the scale.
    EXPECT_EQ(fresh.height(), 256);
    // The clear margin is part of the width. It is 15.36 on each side, which leaves 225.28 of the
    // 256 pixels for the 842 points of height, a scale of 0.2676. The page is then 159.19 wide,
    // and 189.91 with both margins.
    EXPECT_NEAR(fresh.width(), 190, 1);
    const QColor middle = fresh.pixelColor(fresh.width() / 2, fresh.height() / 2);
    // Bounds rather than an exact red leave room for small colour differences from drawing the
    // page.
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60) << "the preview's red page is drawn";
    EXPECT_EQ(fresh.pixelColor(0, 0).alpha(), 0) << "the margin stays clear";
    // The thumbnail cache compares this entry with the paper's URI, so the encoding has to be the
    // same down to each escaped character.
    EXPECT_EQ(fresh.text(u"Thumb::URI"_s), QUrl::fromLocalFile(paper).toString(QUrl::FullyEncoded));
    EXPECT_FALSE(fresh.text(u"Thumb::MTime"_s).isEmpty());

    // Preview.pdf stays where it is; only the signature no longer fits.
    writeFile(paper + u"/manuscript.md"_s, "# Results\n\nThe mean was 4.\n");
    const QImage stale = thumbnail(paper, 256);
    ASSERT_FALSE(stale.isNull());
    // Thirty pixels up is above the margin and so on the sheet, yet far below the few lines of
    // text at its top. The red page would show here if the old preview were drawn.
    const QColor sheet = stale.pixelColor(stale.width() / 2, stale.height() - 30);
    EXPECT_EQ(sheet, QColor(Qt::white)) << "a stale preview is not shown; the text preview's sheet is";

    QFile::remove(paper + u"/QuickLook/Preview.pdf"_s);
    const QImage none = thumbnail(paper, 256);
    // Both are converted because images of different formats are never equal to QImage's ==.
    EXPECT_EQ(none.convertToFormat(QImage::Format_ARGB32), stale.convertToFormat(QImage::Format_ARGB32))
        << "without a preview the same text preview";
}

TEST_F(PreviewToolsTest, ThumbnailGeometryFitsThePageAndNeverTurnsNegative)
{
    struct Case {
        QSizeF maximum;
        QSizeF page;
        double margin;
        QSizeF context;
    };
    // The margin is 6 % of the square's side, as in 256 × 0.06 = 15.36. For 16 that gives 0.96,
    // raised to 1: the page is then 14 high and 9.89 wide, and 11.89 with its margins. In 2 pixels
    // a margin of 1 on each side would leave no room for the page, so the margin is 0 and the
    // width 595 × 2 / 842 = 1.41. The fourth case is the first one turned on its side.
    const Case cases[] = {
        {{256, 256}, {595, 842}, 15.36, {189.91, 256}},
        {{64, 64}, {595, 842}, 3.84, {47.48, 64}},
        {{16, 16}, {595, 842}, 1, {11.89, 16}},
        {{256, 256}, {842, 595}, 15.36, {256, 189.91}},
        {{2, 2}, {595, 842}, 0, {1.41, 2}},
        {{1, 1}, {595, 842}, 0, {0.71, 1}},
    };
    for (const Case& c : cases) {
        const auto geometry = thumbnailGeometry(c.maximum, c.page);
        // The result is read through the optional below, so the test stops here if there is none.
        ASSERT_TRUE(geometry.has_value());
        EXPECT_NEAR(geometry->margin, c.margin, 0.01) << c.maximum.width();
        EXPECT_NEAR(geometry->context.width(), c.context.width(), 0.01) << c.maximum.width();
        EXPECT_NEAR(geometry->context.height(), c.context.height(), 0.01) << c.maximum.width();
        EXPECT_GT(geometry->page.width(), 0);
    }
    // A page without width has no scale that fits it, and the answer is no geometry rather than a
    // division by zero.
    EXPECT_FALSE(thumbnailGeometry({256, 256}, {0, 842}).has_value()) << "an empty page";
}

TEST_F(PreviewToolsTest, ThePreviewToolWritesThePDFOrTheTextPage)
{
    const QString paper = savedPaper();
    // Without an output argument the tool writes to standard output; the second run below names a
    // file instead.
    ToolRun run = runTool(u"lumivarka-preview"_s, {paper});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, fileBytes(paper + u"/QuickLook/Preview.pdf"_s));

    // This makes the PDF stale, so the next run has to write the page made from the new text.
    writeFile(paper + u"/manuscript.md"_s, "# Changed\n");
    const QString output = dir.filePath(u"preview.html"_s);
    run = runTool(u"lumivarka-preview"_s, {paper, output});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    const QByteArray html = fileBytes(output);
    EXPECT_TRUE(html.startsWith("<!doctype html>"));
    // The paper's title takes the h1, and the manuscript's own headings each move down one level.
    EXPECT_TRUE(html.contains("<h1>On Means</h1>\n<h2>Changed</h2>")) << html.constData();
}

// The codes tell the caller what was wrong: 1 for the arguments, 2 for an input that does not
// exist, 3 for one that is not a paper.
TEST_F(PreviewToolsTest, BadInputEndsWithAnExitCodeAndWritesNothing)
{
    const QString plainFile = dir.filePath(u"notes.txt"_s);
    writeFile(plainFile, "text");
    // The name alone does not make a paper: this folder has the right ending but nothing in it.
    const QString emptyFolder = dir.filePath(u"Empty.lumivarka"_s);
    QDir().mkpath(emptyFolder);

    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
    };
    // All cases share this name, which works because none of them may create the file.
    const QString output = dir.filePath(u"out.png"_s);
    // The size is checked before the input is looked at, so size 0 with the empty folder gives 1
    // and not 3.
    const Case cases[] = {
        {"no arguments", {}, 1},
        {"size is no number", {u"-s"_s, u"big"_s, emptyFolder, output}, 1},
        {"size zero", {u"-s"_s, u"0"_s, emptyFolder, output}, 1},
        {"missing input", {u"-s"_s, u"128"_s, dir.filePath(u"None.lumivarka"_s), output}, 2},
        {"a plain file", {u"-s"_s, u"128"_s, plainFile, output}, 3},
        {"a folder without a paper", {u"-s"_s, u"128"_s, emptyFolder, output}, 3},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(u"lumivarka-thumbnailer"_s, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err.constData();
        EXPECT_FALSE(QFile::exists(output)) << c.name;
    }
    EXPECT_EQ(runTool(u"lumivarka-preview"_s, {dir.filePath(u"None.lumivarka"_s)}).exitCode, 2);
    EXPECT_EQ(runTool(u"lumivarka-preview"_s, {plainFile}).exitCode, 3);
    EXPECT_EQ(runTool(u"lumivarka-preview"_s, {}).exitCode, 1);
}

TEST_F(PreviewToolsTest, DamagedPackagesNeverCrashEitherTool)
{
    struct Case {
        const char* name;
        QList<std::pair<QString, QByteArray>> files;
        int exitCode;
    };
    // Well-formed JSON with a title of 41,943,040 bytes. Whatever becomes of the title, the
    // manuscript must still be shown.
    const QByteArray hugeSettings = "{\"titlePage\": {\"title\": \"" + QByteArray(40 * 1024 * 1024, 'x') + "\"}}";
    // Damage to the settings or the preview still ends with 0 while there is a manuscript to read.
    // A PDF that is only its header cannot stand in for a missing manuscript, and a folder named
    // manuscript.md is not one either; both give 4.
    const Case cases[] = {
        {"only a manuscript", {{u"manuscript.md"_s, "Words."}}, 0},
        {"invalid UTF-8 manuscript", {{u"manuscript.md"_s, "\xff\xfe\xc3"}}, 0},
        {"huge settings", {{u"manuscript.md"_s, "Words."}, {u"settings.json"_s, hugeSettings}}, 0},
        {"settings of nulls", {{u"manuscript.md"_s, "Words."}, {u"settings.json"_s, QByteArray(1000, '\0')}}, 0},
        {"a PDF that is not one", {{u"QuickLook/Preview.pdf"_s, "not a pdf"}, {u"manuscript.md"_s, "Words."}}, 0},
        {"only a PDF, no manuscript", {{u"QuickLook/Preview.pdf"_s, "%PDF-1.4"}}, 4},
        {"manuscript is a folder", {{u"manuscript.md/x"_s, "x"}}, 4},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that the count at the end sees only the files of these
        // two runs.
        QTemporaryDir folder;
        const QString package = folder.filePath(u"Damaged.lumivarka"_s);
        for (const auto& [member, bytes] : c.files)
            writeFile(package + u'/' + member, bytes);
        const QString png = folder.filePath(u"t.png"_s);
        const ToolRun thumb = runTool(u"lumivarka-thumbnailer"_s, {u"-s"_s, u"128"_s, package, png});
        EXPECT_EQ(thumb.exitCode, c.exitCode) << c.name << ": " << thumb.err.constData();
        // The picture exists exactly when the tool reports success; a failed run leaves no empty
        // or half-written file.
        EXPECT_EQ(QFile::exists(png), c.exitCode == 0) << c.name;
        const ToolRun preview = runTool(u"lumivarka-preview"_s, {package, folder.filePath(u"p.html"_s)});
        EXPECT_EQ(preview.exitCode, c.exitCode) << c.name << ": " << preview.err.constData();
        // Counts the files directly in the folder, which leaves out the package as it is a folder
        // itself. The 2 are t.png and p.html, so a temporary file left beside them would show.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), c.exitCode == 0 ? 2 : 0)
            << c.name << ": only the outputs are written";
    }
}

// The thumbnailer as the desktop's thumbnail cache uses it: the set-up
// installs the entry, the entry names the command, the command fills the
// cache file, and GIO reports it as the paper's valid thumbnail.
TEST_F(PreviewToolsTest, TheInstalledEntryFillsTheThumbnailCacheThatFileManagersRead)
{
    const QString gio = QStandardPaths::findExecutable(u"gio"_s);
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed";
    const QString paper = savedPaper();

    const QString bin = dir.filePath(u"bin"_s);
    QDir().mkpath(bin);
    // The script is given the path of `lumivarka` in this folder, and the entry it writes must
    // name the thumbnailer lying next to it. Only the thumbnailer is put there, as nothing here
    // starts the app.
    ASSERT_TRUE(QFile::link(
        QString::fromUtf8(LUMIVARKA_TOOLS_DIR) + u"/lumivarka-thumbnailer"_s, bin + u"/lumivarka-thumbnailer"_s));
    const QString dataHome = dir.filePath(u"share"_s);
    QProcess install;
    QProcessEnvironment installEnvironment = QProcessEnvironment::systemEnvironment();
    // Sends the installed files below the temporary folder instead of the user's own data folder.
    installEnvironment.insert(u"XDG_DATA_HOME"_s, dataHome);
    install.setProcessEnvironment(installEnvironment);
    install.start(
        u"bash"_s, {QString::fromUtf8(LUMIVARKA_REPOSITORY) + u"/scripts/install-desktop.sh"_s, bin + u"/lumivarka"_s});
    ASSERT_TRUE(install.waitForFinished(60'000));

    QFile entryFile(dataHome + u"/thumbnailers/lumivarka.thumbnailer"_s);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly)) << "the set-up installs the thumbnailer entry";
    const QString entry = QString::fromUtf8(entryFile.readAll());
    EXPECT_TRUE(entry.contains(u"MimeType=application/x-lumivarka-paper;"_s));
    // Takes the quoted command and the rest of the line apart: Exec="/x/tool" -s %s %i %o gives
    // /x/tool and -s %s %i %o. The multiline option lets ^ and $ match at each line of the entry.
    const QRegularExpressionMatch exec
        = QRegularExpression(u"^Exec=\"([^\"]+)\" (.*)$"_s, QRegularExpression::MultilineOption).match(entry);
    ASSERT_TRUE(exec.hasMatch()) << entry.toStdString();
    EXPECT_EQ(exec.captured(1), bin + u"/lumivarka-thumbnailer"_s);

    const QString uri = QUrl::fromLocalFile(paper).toString(QUrl::FullyEncoded);
    const QString cacheHome = dir.filePath(u"cache"_s);
    // The cache finds a picture by name: the MD5 of the paper's URI in hexadecimal, in the folder
    // `normal` for thumbnails of 128 pixels. A URI encoded in another way would give another name.
    const QString cached = cacheHome + u"/thumbnails/normal/"_s
        + QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) + u".png"_s;
    // The tool opens its output as it is and makes no folders for it.
    QDir().mkpath(QFileInfo(cached).absolutePath());
    QStringList arguments = exec.captured(2).split(u' ', Qt::SkipEmptyParts);
    // The codes are replaced after the split, so a path with spaces stays a single argument, as it
    // would when a file manager fills them in.
    for (QString& word : arguments) {
        if (word == u"%s"_s)
            word = u"128"_s;
        else if (word == u"%i"_s)
            word = paper;
        else if (word == u"%o"_s)
            word = cached;
    }
    QProcess thumbnailer;
    thumbnailer.start(exec.captured(1), arguments);
    ASSERT_TRUE(thumbnailer.waitForFinished(120'000));
    ASSERT_EQ(thumbnailer.exitCode(), 0) << thumbnailer.readAllStandardError().constData();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes gio look in the cache filled above and not in the user's.
    environment.insert(u"XDG_CACHE_HOME"_s, cacheHome);
    QProcess info;
    info.setProcessEnvironment(environment);
    info.start(gio, {u"info"_s, u"-a"_s, u"thumbnail::path,thumbnail::is-valid"_s, paper});
    ASSERT_TRUE(info.waitForFinished(60'000));
    const QString said = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(said.contains(u"thumbnail::path: "_s + cached)) << said.toStdString();
    // GIO calls a thumbnail valid only when the URI and the time stored in the PNG match the
    // paper, so this also checks the text entries the tool wrote.
    EXPECT_TRUE(said.contains(u"thumbnail::is-valid: TRUE"_s)) << said.toStdString();
}

} // namespace
