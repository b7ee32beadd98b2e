#include "export/pdf/PDFPageBoxes.h"
#include "export/pdf/PDFPages.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace lumivarka::pdf {
namespace {

// A link whose address reads like the writer's rounded page box: the
// rewrite must leave it as the paper wrote it.
const QString boxLikeAddress = u"https://example.org/MediaBox [0 0 595.000000 842.000000]"_s;

// Paragraphs enough for several pages, and the link.
QByteArray pagesWithBoxLikeLink(PaperSize size)
{
    QString html = u"<p><a href=\"%1\">the link</a></p>"_s.arg(boxLikeAddress);
    for (int i = 0; i < 150; ++i)
        html += u"<p>Paragraph %1 of the paper, long enough to be a line.</p>"_s.arg(i);
    QTextDocument text;
    text.setHtml(html);
    return renderPages(nullptr, text, size, {}, {});
}

struct BoxTool {
    int exitCode = -1;
    QString output;
};

std::optional<BoxTool> runBoxTool(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return BoxTool{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

QString writtenBoxFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST(PDFPageBoxes, EveryPageTakesTheExactBoxWhoeverWroteTheFile)
{
    if (QStandardPaths::findExecutable(u"qpdf"_s).isEmpty() || QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
        GTEST_SKIP() << "qpdf and pdfinfo are needed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Undo the rewrite renderPages made, to see it made again from the
    // writer's rounded boxes.
    const QByteArray exact = pagesWithBoxLikeLink(PaperSize::a4);
    QByteArray rounded = exact;
    rounded.replace("/MediaBox [0 0.2 595.2 842          ]", "/MediaBox [0 0 595.000000 842.000000]");
    ASSERT_NE(rounded, exact) << "the writer's file was not rewritten in place";

    const QString roundedPath = writtenBoxFile(dir, u"rounded.pdf"_s, rounded);
    const QString streamedPath = dir.filePath(u"streamed.pdf"_s);
    // The same pages with their objects packed into object streams and a
    // cross-reference stream: nothing of the writer's layout is left.
    ASSERT_EQ(runBoxTool(u"qpdf"_s, {u"--object-streams=generate"_s, roundedPath, streamedPath})->exitCode, 0);
    QFile streamedFile(streamedPath);
    ASSERT_TRUE(streamedFile.open(QIODevice::ReadOnly));
    const QByteArray streamed = streamedFile.readAll();

    struct Case {
        const char* name;
        QByteArray pdf;
        bool inPlace;
    };
    const QList<Case> cases{
        {"the writer's own file", rounded, true},
        {"a file with object streams", streamed, false},
    };
    for (const Case& c : cases) {
        const QByteArray result = withExactPageBoxes(c.pdf, pageSize(PaperSize::a4));
        EXPECT_EQ(result.size() == c.pdf.size(), c.inPlace) << c.name;
        if (c.inPlace) {
            EXPECT_EQ(result, exact) << c.name;
        }
        const QString path = writtenBoxFile(dir, u"result.pdf"_s, result);
        EXPECT_EQ(runBoxTool(u"qpdf"_s, {u"--check"_s, path})->exitCode, 0) << c.name;
        const BoxTool info = *runBoxTool(u"pdfinfo"_s, {u"-box"_s, u"-f"_s, u"1"_s, u"-l"_s, u"99"_s, path});
        const qsizetype pages = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(info.output).captured(1).toInt();
        EXPECT_GE(pages, 3) << c.name;
        const QRegularExpression box(u"MediaBox:\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)"_s);
        qsizetype boxes = 0;
        for (auto match = box.globalMatch(info.output); match.hasNext(); ++boxes) {
            const QStringList edges = match.next().capturedTexts().mid(1);
            EXPECT_EQ(edges, (QStringList{u"0.00"_s, u"0.20"_s, u"595.20"_s, u"842.00"_s})) << c.name;
        }
        EXPECT_EQ(boxes, pages) << c.name;
    }
    // The link's address is a string of its own object, never a page's box.
    const qsizetype links = exact.count(u"/URI (%1)"_s.arg(boxLikeAddress).toLatin1());
    EXPECT_EQ(links, 1);
}

TEST(PDFPageBoxes, WholePointPagesAndFilesOfNoKnownLayoutAreLeftAsTheyAre)
{
    const QByteArray letter = pagesWithBoxLikeLink(PaperSize::usLetter);
    EXPECT_EQ(withExactPageBoxes(letter, pageSize(PaperSize::usLetter)), letter);
    // Not a PDF at all: neither reader can rewrite it, so it is handed back.
    for (const QByteArray& damaged : {QByteArray("not a PDF"), QByteArray("%PDF-1.4\nstartxref\n9\n"), QByteArray()}) {
        EXPECT_EQ(withExactPageBoxes(damaged, pageSize(PaperSize::a4)), damaged) << damaged.size();
    }
}

} // namespace
} // namespace lumivarka::pdf
