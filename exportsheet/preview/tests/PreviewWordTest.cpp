/*
 * Drives PreviewWord from document bytes to a shown PDF, with a small shell script in place of the
 * converter. A test writes a keyword as the "DOCX", the preview saves it in a folder and starts
 * the script on it, and the script reads the keyword back to decide whether to copy a PDF, fail or
 * hang. Because the conversion runs in another process, the tests wait with spinUntil and look at
 * the outcome through the preview's state and through files the script leaves. They also follow
 * the folders and child processes a preview must clear away, and one test runs the installed
 * converter.
 */
#include "exportsheet/preview/PreviewWord.h"
#include "exportsheet/preview/PreviewPDF.h"
#include "testing/Waiting.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace lumivarka {
namespace {

using lumivarka::testing::spinUntil;
using State = PreviewWord::State;
using namespace std::chrono_literals;

// QPdfWriter starts with one page open, so the loop adds pages - 1 more: for 3 it runs with page 1
// and 2, which makes three pages in all.
QByteArray wordPdfWithPages(int pages)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int page = 1; page < pages; ++page)
        writer.newPage();
    // Ending the painter finishes the PDF. Bytes taken from the buffer before this would lack the
    // end of the file and could not be loaded.
    painter.end();
    return buffer.data();
}

// Loading may still be going on when the preview already shows, so this waits until it is over. A
// document that isn't Ready counts as 0 pages, which no PDF of FakeOffice can be mistaken for,
// since they have at least one.
int shownWordPages(const PreviewWord& preview)
{
    const QPdfDocument* document = preview.pdf()->document();
    spinUntil([&] { return document->status() != QPdfDocument::Status::Loading; });
    return document->status() == QPdfDocument::Status::Ready ? document->pageCount() : 0;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened gives an empty list, so a test can poll for a file the script has
// not written yet. Blank lines are dropped, among them the one after the last line feed.
QStringList lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Whether the process has ended; a zombie that nobody reaps (where the
// container's first process does not) has ended too.
bool ended(pid_t pid)
{
    // Signal 0 sends nothing and only asks whether the process can be signalled.
    if (::kill(pid, 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter follows the command name, which stands in parentheses and may hold a
    // parenthesis itself, hence the search from the end. In "7 (sh) Z 1" the last ")" is at index
    // 5, and index 7 holds the "Z".
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

// A stand-in for LibreOffice's command line. The "DOCX" it is given names
// what it does: "fail" fails, "hang" never ends, anything else is the name
// of a PDF in the test's folder that it copies to where LibreOffice would
// write the conversion. Each run is logged with the file it was given.
class FakeOffice {
public:
    FakeOffice()
    {
        // The empty loop leaves the last argument, the document's path, in $last. The run is
        // logged before the keyword is looked at, so failing and hanging runs count too. "hang"
        // puts its sleep in the background to be able to note the child's process ID. The mkdir
        // would bring back a folder that was removed during the conversion, which lets a test
        // notice that.
        const QString script = QStringLiteral(R"(#!/bin/sh
for last; do :; done
outdir=
while [ $# -gt 0 ]; do
  if [ "$1" = --outdir ]; then outdir=$2; fi
  shift
done
echo "$last" >> '%1/runs'
name=$(cat "$last")
case "$name" in
  fail) echo "Error: source file could not be loaded" >&2; exit 1 ;;
  hang) sleep 600 & echo $! > '%1/hanging'; wait; exit 1 ;;
esac
while [ -e '%1/hold' ]; do sleep 0.02; done
base=$(basename "$last" .docx)
mkdir -p "$outdir"
cp '%1/'"$name".pdf "$outdir/$base.pdf"
)")
                                   .arg(folder.path());
        // A newly written file has no execute permission, and without it the preview could not
        // start the script.
        writeFile(program(), script.toUtf8());
        QFile::setPermissions(program(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The names match the keywords the tests pass as documents. There is no pages-9.pdf, so
        // that keyword makes the final cp fail and the script end with an error.
        for (int pages : {1, 2, 3})
            writeFile(folder.filePath(QStringLiteral("pages-%1.pdf").arg(pages)), wordPdfWithPages(pages));
    }

    QString program() const { return folder.filePath(QStringLiteral("soffice")); }
    // One path for each started conversion, in the order they started.
    QStringList runs() const { return lines(folder.filePath(QStringLiteral("runs"))); }
    QString path(const QString& name) const { return folder.filePath(name); }
    // Conversions wait, after noting their run, until released.
    void hold() const { writeFile(folder.filePath(QStringLiteral("hold")), {}); }
    // The script looks for the file every 0.02 s, so a held conversion goes on shortly after the
    // file is gone.
    void release() const { QFile::remove(folder.filePath(QStringLiteral("hold"))); }

private:
    // Removed with the FakeOffice. Tests declare the office before the preview, so the preview is
    // destroyed first and still finds the script's folder while it stops a conversion.
    QTemporaryDir folder;
};

TEST(PreviewWordTest, ShowsTheConversionAndConvertsOnlyNewBytes)
{
    FakeOffice office;
    QString firstFolder;
    {
        PreviewWord preview(office.program(), 120s);
        preview.setDocument(QByteArrayLiteral("pages-2"), QStringLiteral("Tides: a/b"));
        // Both the colon and the slash of the title become hyphens in the file name.
        EXPECT_EQ(QFileInfo(preview.filePath()).fileName(), QStringLiteral("Tides- a-b.docx"));
        ASSERT_TRUE(spinUntil([&] { return preview.state() == State::showing; })) << preview.message().toStdString();
        EXPECT_EQ(shownWordPages(preview), 2);
        firstFolder = QFileInfo(preview.filePath()).absolutePath();

        // The same bytes and title again: the state is still showing right after the call, with no
        // pass through converting, and the log stays at one run.
        preview.setDocument(QByteArrayLiteral("pages-2"), QStringLiteral("Tides: a/b"));
        EXPECT_EQ(preview.state(), State::showing);
        EXPECT_EQ(office.runs().size(), 1);

        preview.setDocument(QByteArrayLiteral("pages-3"), QStringLiteral("Tides: a/b"));
        // No conversion is using the old folder now, so it has to be gone as soon as setDocument
        // returns.
        EXPECT_NE(QFileInfo(preview.filePath()).absolutePath(), firstFolder);
        EXPECT_FALSE(QFileInfo::exists(firstFolder));
        ASSERT_TRUE(spinUntil([&] { return preview.state() == State::showing && shownWordPages(preview) == 3; }));
        EXPECT_EQ(office.runs().size(), 2);
        // Now holds the second document's folder, to be checked after the preview is destroyed.
        firstFolder = QFileInfo(preview.filePath()).absolutePath();
        EXPECT_TRUE(QFileInfo::exists(firstFolder));
    }
    // The preview took its folder, with the converted PDF, when it went.
    EXPECT_FALSE(QFileInfo::exists(firstFolder));
}

// The hold keeps the pages-3 conversion running while pages-2 and then pages-1 arrive. Only the
// latest waiting document matters, so pages-1 replaces pages-2.
TEST(PreviewWordTest, DocumentArrivingDuringAConversionIsConvertedNext)
{
    FakeOffice office;
    office.hold();
    PreviewWord preview(office.program(), 120s);
    preview.setDocument(QByteArrayLiteral("pages-3"), QStringLiteral("Draft"));
    preview.setDocument(QByteArrayLiteral("pages-2"), QStringLiteral("Draft"));
    preview.setDocument(QByteArrayLiteral("pages-1"), QStringLiteral("Draft"));
    EXPECT_EQ(preview.state(), State::converting);
    // The script logs its run some time after the process starts. Without this wait, front() below
    // could be called on an empty list.
    ASSERT_TRUE(spinUntil([&] { return office.runs().size() == 1; }));
    // The office writes into the folder of the document it converts (and
    // makes it if it is gone): that folder stays until the conversion ends.
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(office.runs().front()).absolutePath()));
    office.release();
    ASSERT_TRUE(spinUntil([&] { return preview.state() != State::converting; }));
    EXPECT_EQ(preview.state(), State::showing) << preview.message().toStdString();
    EXPECT_EQ(shownWordPages(preview), 1);
    // The first conversion ran; the one that waited behind it was skipped.
    const QStringList runs = office.runs();
    // The two runs are pages-3 and pages-1. The single page shown above tells which document the
    // second one was, and the folder of the first is gone now that its conversion has ended.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs.back(), preview.filePath());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(runs.front()).absolutePath()));
}

// The converter's path and the keyword together choose how a case fails. An empty path stands for
// no converter at all, and "missing/soffice" lies in a folder that does not exist, so the process
// can't start. The last two start the script, which exits with an error. Only the first case has a
// message of its own.
TEST(PreviewWordTest, SaysWhyThereIsNoPreview)
{
    FakeOffice office;
    const struct {
        const char* name;
        QString converter;
        QByteArray docx;
        const char* message;
    } cases[] = {
        {"not installed", QString(), QByteArrayLiteral("pages-1"),
            "No preview: LibreOffice, which shows Word documents here, is not installed."},
        {"cannot start", office.path(QStringLiteral("missing/soffice")), QByteArrayLiteral("pages-1"),
            "No preview: LibreOffice could not convert the Word document."},
        {"conversion fails", office.program(), QByteArrayLiteral("fail"),
            "No preview: LibreOffice could not convert the Word document."},
        {"no PDF written", office.program(), QByteArrayLiteral("pages-9"),
            "No preview: LibreOffice could not convert the Word document."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new preview for each case, so that no page or message of the case before can be
        // mistaken for this one's.
        PreviewWord preview(c.converter, 120s);
        preview.setDocument(c.docx, QStringLiteral("Paper"));
        ASSERT_TRUE(spinUntil([&] { return preview.state() == State::noPreview; }));
        EXPECT_EQ(preview.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(shownWordPages(preview), 0);
    }
}

TEST(PreviewWordTest, ConversionThatHangsIsStoppedWithEverythingItStarted)
{
    FakeOffice office;
    // The script's child sleeps for 600 s, so it is the limit of 1 s that ends this conversion.
    PreviewWord preview(office.program(), 1s);
    preview.setDocument(QByteArrayLiteral("hang"), QStringLiteral("Paper"));
    ASSERT_TRUE(spinUntil([&] { return preview.state() == State::noPreview; }));
    EXPECT_EQ(preview.message(), QStringLiteral("No preview: LibreOffice took too long to convert the Word document."));
    // The hanging child of the converter went with it.
    const QStringList hanging = lines(office.path(QStringLiteral("hanging")));
    ASSERT_EQ(hanging.size(), 1);
    const pid_t child = hanging.front().toInt();
    // toInt gives 0 for text that is no number. ended(0) would then be true, as there is no
    // /proc/0, and the check below would pass without having looked at the child.
    ASSERT_GT(child, 0);
    EXPECT_TRUE(spinUntil([&] { return ended(child); }));

    // The next document converts again.
    preview.setDocument(QByteArrayLiteral("pages-2"), QStringLiteral("Paper"));
    ASSERT_TRUE(spinUntil([&] { return preview.state() == State::showing; }));
    EXPECT_EQ(shownWordPages(preview), 2);
}

TEST(PreviewWordTest, ClosingDuringAConversionStopsItAndRemovesTheFolder)
{
    FakeOffice office;
    QString folder;
    {
        PreviewWord preview(office.program(), 120s);
        preview.setDocument(QByteArrayLiteral("hang"), QStringLiteral("Paper"));
        folder = QFileInfo(preview.filePath()).absolutePath();
        // Once the child's ID is written, there is a process for the closing preview to stop.
        // Leaving the scope earlier might end the script before it had started one.
        ASSERT_TRUE(spinUntil([&] { return lines(office.path(QStringLiteral("hanging"))).size() == 1; }));
    }
    const pid_t child = lines(office.path(QStringLiteral("hanging"))).front().toInt();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(spinUntil([&] { return ended(child); }));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// TMPDIR names an ordinary file, so no preview folder can be made under it. The number of logged
// messages shows how often a write was tried.
TEST(PreviewWordTest, FailedWriteIsLoggedOnceAndNotRetriedForTheSameBytes)
{
    FakeOffice office;
    QTemporaryDir temp;
    const QString blocked = temp.filePath(QStringLiteral("not-a-folder"));
    ASSERT_TRUE(writeFile(blocked, "x"));
    // A null value means that the variable was not set, which the end of the test needs to tell
    // whether to unset it or put a value back.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", blocked.toUtf8());

    // The handler is a plain function pointer and its lambda can capture nothing, so the list has
    // to be static. It is cleared because it outlives the test when tests are repeated in one
    // process.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
              if (m.startsWith(u"Couldn't write the Word preview to "))
                  logged.append(m);
          });
    {
        PreviewWord preview(office.program(), 120s);
        preview.setDocument(QByteArrayLiteral("pages-1"), QStringLiteral("Paper"));
        EXPECT_EQ(preview.state(), State::empty);
        EXPECT_EQ(preview.filePath(), QString());
        preview.setDocument(QByteArrayLiteral("pages-1"), QStringLiteral("Paper"));
        EXPECT_EQ(logged.size(), 1);
        preview.setDocument(QByteArrayLiteral("pages-2"), QStringLiteral("Paper"));
        EXPECT_EQ(logged.size(), 2);
    }
    qInstallMessageHandler(previous);
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
    // Assertions that leave the test come after the handler and TMPDIR are restored. An early
    // return before that would pass the changed state on to later tests.
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.front().startsWith(
        QStringLiteral("Couldn't write the Word preview to ") + blocked + QStringLiteral("/Word Preview ")))
        << logged.front().toStdString();
    EXPECT_TRUE(office.runs().isEmpty());
}

TEST(PreviewWordTest, LibreOfficeShowsARealDocument)
{
    const QString office = PreviewWord::findConverter();
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QFile docx(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/two-pages.docx"));
    ASSERT_TRUE(docx.open(QIODevice::ReadOnly));
    QString folder;
    {
        PreviewWord preview;
        preview.setDocument(docx.readAll(), QStringLiteral("Tidal mixing"));
        folder = QFileInfo(preview.filePath()).absolutePath();
        // Waits for any end of the conversion, not just for showing, so that a failure is reported
        // at once with the preview's message.
        ASSERT_TRUE(spinUntil([&] { return preview.state() != State::converting; }));
        EXPECT_EQ(preview.state(), State::showing) << preview.message().toStdString();
        EXPECT_EQ(shownWordPages(preview), 2);
        // The converter names its PDF after the document, so the title shows up in the PDF's name
        // as well.
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Tidal mixing.pdf"))));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

} // namespace
} // namespace lumivarka
