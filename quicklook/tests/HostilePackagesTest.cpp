// The tools on packages made to stall or mislead them: each run ends, reads
// nothing outside the package, and shows the text preview where the rendered
// one cannot be trusted.

#include "quicklook/tests/HostilePackages.h"
#include "quicklook/PreviewFreshness.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka::quicklook;
namespace hostile = lumivarka::quicklook::hostile;

namespace {

// The defaults are also the answer for a run that crashed, timed out or could not start. No test
// expects exit code -1, so such a run fails its exit code check.
struct ToolOutcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 milliseconds = 0;
};

// Runs one tool to its end and keeps its two output streams apart, so that a PDF or page on
// standard output can be compared byte for byte while messages on standard error go into the
// failure text.
ToolOutcome launch(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QString::fromUtf8(LUMIVARKA_TOOLS_DIR) + u'/' + tool, arguments);
    // The tool gets end of file on its standard input and cannot wait there for words that will
    // not come.
    process.closeWriteChannel();
    // Far beyond the tools' own bound: a run this long never ends by itself.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit) {
        // A crashed run comes here too, with nothing left to kill. For one still running, the
        // second wait lets it end before `process` is destroyed.
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError(), clock.elapsed()};
}

class HostilePackagesTest : public ::testing::Test {
protected:
    // Only forms a path in the temporary folder; the paper itself is made there by
    // hostile::basicPaper().
    QString package(const char* name) const { return dir.filePath(QString::fromLatin1(name) + u".lumivarka"_s); }

    // The thumbnail and its exit code.
    std::pair<QImage, ToolOutcome> thumbnail(const QString& paper)
    {
        // A new name for each run: one that writes nothing then gives a null image, not the
        // picture of an earlier run.
        const QString output = dir.filePath(u"thumb-%1.png"_s.arg(++outputs));
        ToolOutcome result = launch(u"lumivarka-thumbnailer"_s, {u"-s"_s, u"128"_s, paper, output});
        // QImage's == is false for two images of different formats, so all pictures are brought to
        // one. It does not look at the text entries, so papers with different URIs and times can
        // still have equal thumbnails.
        return {QImage(output).convertToFormat(QImage::Format_ARGB32), result};
    }

    // What the tools show of `paper` without its rendered preview: the text
    // thumbnail and the text page.
    std::pair<QImage, QByteArray> textOnly(const QString& paper)
    {
        // The copy has no QuickLook folder, which leaves the tools only the text to show. The
        // counter is shared with thumbnail(): a first call here makes text-1.lumivarka and then
        // thumb-2.png.
        const QString copy = dir.filePath(u"text-%1.lumivarka"_s.arg(++outputs));
        for (const QString& member : {u"/manuscript.md"_s, u"/settings.json"_s})
            EXPECT_TRUE(hostile::put(copy + member, fileBytes(paper + member)));
        return {thumbnail(copy).first, launch(u"lumivarka-preview"_s, {copy}).out};
    }

    // textOnly() of a basic paper (hostile::basicPaper()), made once.
    const std::pair<QImage, QByteArray>& basicText()
    {
        // GoogleTest builds a new fixture for each test, so this is made once per test, not once
        // per program. The value is not replaced afterwards, which keeps the returned reference
        // good while the fixture lives.
        if (!m_basicText) {
            const QString paper = dir.filePath(u"Basic.lumivarka"_s);
            EXPECT_TRUE(hostile::basicPaper(paper));
            m_basicText = textOnly(paper);
        }
        return *m_basicText;
    }

    // Gives empty bytes for a file that cannot be opened, the same as for an empty one.
    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    int outputs = 0;
    std::optional<std::pair<QImage, QByteArray>> m_basicText;
};

} // namespace

// Each case starts from the same signed paper, swaps one member for a pipe or a link, and runs
// both tools on it. Opening a pipe for reading blocks while nobody writes to it, so a tool that
// opened one the plain way would hang until launch() gives up and reports -1.
TEST_F(HostilePackagesTest, TheToolsOpenOnlyRegularFilesInsideThePackage)
{
    // This folder lies beside the packages in the same temporary folder, so it is outside each
    // package though inside `dir`.
    const QString outside = dir.filePath(u"outside"_s);
    // The marker follows the PDF's own bytes. A preview tool that followed a link here and passed
    // the file on would put it on standard output, where it is looked for below.
    ASSERT_TRUE(hostile::put(outside + u"/secret.pdf"_s, hostile::plainPdf() + "%SECRET\n"));
    ASSERT_TRUE(hostile::put(outside + u"/secret.md"_s, "SECRET words\n"));

    struct Case {
        const char* name;
        // Made in a paper with a manuscript, settings and a current signature.
        std::function<bool(const QString&)> make;
        // 0 means something was written. 4 means the manuscript could not be read, which leaves no
        // text to fall back on.
        int exitCode;
        // Whether the paper's text preview is what it was before `make`.
        bool sameText = true;
    };
    const Case cases[] = {
        {"the manuscript is a pipe",
            [](const QString& p) {
                // The file goes first to free its name for the pipe. If either step fails, `make`
                // returns false and the test stops instead of checking an unchanged paper.
                return QFile::remove(p + u"/manuscript.md"_s) && hostile::makeFifo(p + u"/manuscript.md"_s);
            },
            4},
        {"the preview is a pipe", [](const QString& p) { return hostile::makeFifo(p + u"/QuickLook/Preview.pdf"_s); },
            0},
        {"the settings are a pipe",
            [](const QString& p) {
                // Unreadable settings cost the text preview its title but not its success. The
                // result may then differ from the basic paper's, so this case does not compare
                // them.
                return QFile::remove(p + u"/settings.json"_s) && hostile::makeFifo(p + u"/settings.json"_s);
            },
            0, false},
        {"a media file is a pipe", [](const QString& p) { return hostile::makeFifo(p + u"/media/a.png"_s); }, 0},
        {"the preview links to a PDF outside",
            [&](const QString& p) {
                return hostile::makeLink(outside + u"/secret.pdf"_s, p + u"/QuickLook/Preview.pdf"_s);
            },
            0},
        {"the preview links to the password file",
            [](const QString& p) { return hostile::makeLink(u"/etc/passwd"_s, p + u"/QuickLook/Preview.pdf"_s); }, 0},
        {"the preview folder links outside",
            [&](const QString& p) {
                // The order matters: the signature is copied out before the package's folder is
                // removed. The folder outside then holds a PDF and the paper's own signature, so a
                // signature that does not match cannot be the reason for turning it down.
                return hostile::put(
                           outside + u"/QuickLook/Signature.sha256"_s, fileBytes(p + u"/QuickLook/Signature.sha256"_s))
                    && QFile::copy(outside + u"/secret.pdf"_s, outside + u"/QuickLook/Preview.pdf"_s)
                    && QDir(p + u"/QuickLook"_s).removeRecursively()
                    && hostile::makeLink(outside + u"/QuickLook"_s, p + u"/QuickLook"_s);
            },
            0},
        {"the manuscript links outside",
            [&](const QString& p) {
                return QFile::remove(p + u"/manuscript.md"_s)
                    && hostile::makeLink(outside + u"/secret.md"_s, p + u"/manuscript.md"_s);
            },
            4},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString paper = dir.filePath(u"Sent-%1.lumivarka"_s.arg(++index));
        ASSERT_TRUE(hostile::basicPaper(paper));
        // Signed before `make`, so that a missing signature is not what keeps a planted preview
        // from being shown.
        ASSERT_TRUE(hostile::signAsCurrent(paper));
        const auto& [text, textPage] = basicText();
        ASSERT_TRUE(c.make(paper));

        const auto [image, thumb] = thumbnail(paper);
        EXPECT_EQ(thumb.exitCode, c.exitCode) << thumb.err.constData();
        if (c.exitCode == 0 && c.sameText) {
            EXPECT_EQ(image, text) << "the text preview's thumbnail";
        }

        const ToolOutcome preview = launch(u"lumivarka-preview"_s, {paper});
        EXPECT_EQ(preview.exitCode, c.exitCode) << preview.err.constData();
        // "SECRET" marks both files in `outside`, and "root:" would come from the password file.
        // This is checked for the failing cases as well.
        EXPECT_FALSE(preview.out.contains("SECRET") || preview.out.contains("root:")) << "nothing from outside";
        if (c.exitCode == 0 && c.sameText) {
            EXPECT_EQ(preview.out, textPage) << "the text page";
        }
    }
}

// The paper is the same in each case and only the bytes of its preview differ, so the whole PDF
// shows that the set-up works and the others show what damage does to it.
TEST_F(HostilePackagesTest, ABrokenPreviewGivesWayToTheTextPreview)
{
    const QByteArray whole = hostile::plainPdf();
    struct Case {
        const char* name;
        QByteArray pdf;
        bool shown;
    };
    // The cuts are taken from the whole PDF. The last one drops just the tail from the final %%EOF
    // on, so the header and the body before it are intact and only the missing end gives it away.
    const Case cases[] = {
        {"a whole PDF", whole, true},
        {"garbage", "this is not a PDF at all\n", false},
        {"empty", "", false},
        {"only a header", "%PDF-1.4\n", false},
        {"cut in half", whole.left(whole.size() / 2), false},
        {"cut before its end mark", whole.left(whole.lastIndexOf("%%EOF")), false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString paper = dir.filePath(u"Broken-%1.lumivarka"_s.arg(++index));
        ASSERT_TRUE(hostile::basicPaper(paper));
        ASSERT_TRUE(hostile::signAsCurrent(paper));
        const auto& [text, textPage] = basicText();
        // Put in after signing, which does not make the signature stale: the whole PDF is shown
        // under the same steps. The broken ones are therefore refused for their bytes.
        ASSERT_TRUE(hostile::put(paper + u"/QuickLook/Preview.pdf"_s, c.pdf));

        const ToolOutcome preview = launch(u"lumivarka-preview"_s, {paper});
        EXPECT_EQ(preview.exitCode, 0) << preview.err.constData();
        // A good preview is passed on unchanged, byte for byte.
        EXPECT_EQ(preview.out, c.shown ? c.pdf : textPage);

        const auto [image, thumb] = thumbnail(paper);
        EXPECT_EQ(thumb.exitCode, 0) << thumb.err.constData();
        // Two null images compare equal, so without this check a missing thumbnail could pass as
        // the text preview's.
        ASSERT_FALSE(image.isNull());
        if (c.shown)
            EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::red)) << "the PDF's page";
        else
            EXPECT_EQ(image, text) << "the text preview's thumbnail";
    }
}

// One paper has a preview that is small but very slow to draw, the other a media file too large to
// read. Both must end with the text thumbnail and exit code 0.
TEST_F(HostilePackagesTest, SlowPreviewsAndHugeMediaEndWithinTheRunLimit)
{
    // 2^22 drawings of one rectangle from a file of a few kilobytes.
    const QString nested = package("Nested");
    ASSERT_TRUE(hostile::basicPaper(nested));
    ASSERT_TRUE(hostile::signAsCurrent(nested));
    const QByteArray nestedPdf = hostile::nestedFormsPdf(22);
    // Keeps the case honest: the work comes from the nesting, not from the size of the file.
    EXPECT_LT(nestedPdf.size(), 4096);
    ASSERT_TRUE(hostile::put(nested + u"/QuickLook/Preview.pdf"_s, nestedPdf));

    // A media file of 64 GB that takes no room: the preview's freshness is
    // not worth reading it.
    const QString sparse = package("Sparse");
    ASSERT_TRUE(hostile::basicPaper(sparse));
    ASSERT_TRUE(hostile::signAsCurrent(sparse));
    ASSERT_TRUE(hostile::put(sparse + u"/QuickLook/Preview.pdf"_s, hostile::plainPdf()));
    // The paper is current up to here, so its turning stale below is due to the media file alone.
    EXPECT_EQ(renderedPreviewState(sparse), RenderedPreview::current);
    // The cast comes before the shift because 64 << 30 is 68,719,476,736 and does not fit a 32-bit
    // int. A skip leaves the whole test, so neither paper is run then.
    if (!hostile::makeSparse(sparse + u"/media/recording.wav"_s, qint64(64) << 30))
        GTEST_SKIP() << "this file system holds no sparse file of 64 GB";
    EXPECT_EQ(renderedPreviewState(sparse), RenderedPreview::stale);
    // No signature is computed for such a package, so there is nothing the stored one could match.
    EXPECT_FALSE(contentSignature(sparse).has_value());

    // The two reach the text by different ways: `nested` is current and its drawing is given up at
    // the time limit, while `sparse` is stale and its PDF is not opened for drawing.
    for (const QString& paper : {nested, sparse}) {
        SCOPED_TRACE(paper.toStdString());
        const auto& [text, textPage] = basicText();
        const auto [image, thumb] = thumbnail(paper);
        EXPECT_EQ(thumb.exitCode, 0) << thumb.err.constData();
        EXPECT_EQ(image, text) << "the text preview's thumbnail";
        // The time is printed for the reader and not checked. A run that does not end shows as
        // exit code -1 once launch() stops waiting.
        std::printf("thumbnailer: %lld ms\n", static_cast<long long>(thumb.milliseconds));
        const ToolOutcome preview = launch(u"lumivarka-preview"_s, {paper});
        EXPECT_EQ(preview.exitCode, 0) << preview.err.constData();
    }
}
