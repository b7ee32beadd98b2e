// A saved paper's first page as its folder's picture: the picture file, the
// KDE .directory entry, and GIO's custom-icon attribute read back with
// `gio info`, as a GNOME-family file manager reads it.

#include "app/PaperFolderIcon.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <tuple>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// Builds throwaway packages in a temporary folder, has their preview page turned into a folder
// picture, and checks what lands on disk and in GIO. A generated PDF with one black corner goes in
// as the preview, so a few pixels of the resulting picture tell sheet, ink and surroundings apart.
// The `.directory` text is tested alone first, then through whole runs of `apply`. The last test
// swaps a private session bus into the process environment, which has to be in place before
// `apply` runs and is put back when the bus object goes.
QByteArray folderIconPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter first and the writer after it, so the PDF is finished
        // in `bytes` before the return; returning from inside the scope could hand back a
        // truncated document.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        // The top-left corner of the page, 5 by 2.5 inches, black.
        painter.fillRect(QRect(0, 0, 6000, 3000), Qt::black);
    }
    return bytes;
}

// The QuickLook folder is made even without a preview, so a test can later drop its own
// Preview.pdf there. The open is checked with EXPECT because gtest's ASSERT macros cannot be used
// in a function that returns a value.
QString makeIconPackage(const QTemporaryDir& dir, bool withPreview)
{
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    QDir().mkpath(package + u"/QuickLook"_s);
    if (withPreview) {
        QFile pdf(package + u"/QuickLook/Preview.pdf"_s);
        EXPECT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write(folderIconPdf());
    }
    return package;
}

// A file that is missing or cannot be opened reads as empty, so a comparison with expected text
// fails instead of stopping the test.
QByteArray readIconFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PaperFolderIcon, DesktopEntryKeepsWhatElseTheFileSays)
{
    struct Case {
        const char* name;
        QByteArray existing;
        QByteArray expected;
    };
    // The rules the rows pin down: an Icon line inside [Desktop Entry] is replaced where it
    // stands, a group lacking one gets it right after its header, and a file lacking the group
    // gets the group in front, with a blank line before what was there. An Icon in another group
    // does not count, so /keep.png survives.
    const Case cases[] = {
        {"no file yet", "", "[Desktop Entry]\nIcon=/p.png\n"},
        {"an older picture is replaced", "[Desktop Entry]\nIcon=/old.png\nName=x\n",
            "[Desktop Entry]\nIcon=/p.png\nName=x\n"},
        {"a group without a picture gets one", "[Desktop Entry]\nName=x\n", "[Desktop Entry]\nIcon=/p.png\nName=x\n"},
        {"another group's Icon is not ours", "[Dolphin]\nIcon=/keep.png\n",
            "[Desktop Entry]\nIcon=/p.png\n\n[Dolphin]\nIcon=/keep.png\n"},
        {"lines after the group stay", "[Desktop Entry]\nIcon=/old.png\n[Settings]\nHiddenFilesShown=true\n",
            "[Desktop Entry]\nIcon=/p.png\n[Settings]\nHiddenFilesShown=true\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paperFolderIcon::desktopEntryWithIcon(c.existing, u"/p.png"_s), c.expected) << c.name;
}

TEST(PaperFolderIcon, TheFirstPageBecomesThePictureBothMarkersName)
{
    QTemporaryDir dir;
    const QString package = makeIconPackage(dir, true);
    const QString icons = dir.filePath(u"icons"_s);
    const auto applied = paperFolderIcon::apply(package, icons);
    ASSERT_TRUE(applied.has_value()) << applied.error().toStdString();

    const QString iconPath = paperFolderIcon::iconPathFor(icons, package);
    const QImage picture(iconPath);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(256, 256));
    // A4 is narrower than the square picture, which leaves clear margins at the sides. The ink
    // covers 2.5 of the page's roughly 11.7 inches, about the top fifth, so the centre falls on
    // empty paper while (80, 35) falls on the ink.
    const QPoint centre(128, 128);
    EXPECT_EQ(picture.pixelColor(2, 2).alpha(), 0) << "outside the sheet is clear";
    EXPECT_EQ(picture.pixelColor(centre), QColor(Qt::white)) << "the sheet is white where the page is empty";
    EXPECT_LT(picture.pixelColor(80, 35).lightness(), 60) << "the page's ink is drawn";
    EXPECT_EQ(readIconFile(package + u"/.directory"_s), "[Desktop Entry]\nIcon=" + iconPath.toUtf8() + "\n");

    // Another place, another picture: a moved package keeps the old one valid.
    EXPECT_NE(paperFolderIcon::iconPathFor(icons, dir.filePath(u"Moved.lumivarka"_s)), iconPath);
}

TEST(PaperFolderIcon, APackageWithoutAPreviewKeepsItsPicture)
{
    QTemporaryDir dir;
    const QString package = makeIconPackage(dir, false);
    const auto applied = paperFolderIcon::apply(package, dir.filePath(u"icons"_s));
    ASSERT_TRUE(applied.has_value());
    // A missing preview is an outcome, not an error: the call succeeds but leaves neither an entry
    // nor an icons folder behind. The damaged PDF below must give an error instead, and still no
    // entry.
    EXPECT_EQ(*applied, paperFolderIcon::Outcome::noPreview);
    EXPECT_FALSE(QFile::exists(package + u"/.directory"_s));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"icons"_s)));

    QFile damaged(package + u"/QuickLook/Preview.pdf"_s);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("%PDF-1.4 not really");
    damaged.close();
    EXPECT_FALSE(paperFolderIcon::apply(package, dir.filePath(u"icons"_s)).has_value());
    EXPECT_FALSE(QFile::exists(package + u"/.directory"_s));
}

// Sync clients and the paper's own change watch take a new inode or
// modification time for a change: a save that changes no picture must leave
// the file alone, and a picture that is not ours (the user's choice, another
// machine's) is never written over.
TEST(PaperFolderIcon, TheEntryIsWrittenOnlyWhenOurPictureChanges)
{
    QTemporaryDir dir;
    const QString package = makeIconPackage(dir, true);
    const QString entry = package + u"/.directory"_s;
    const QString icons = dir.filePath(u"icons"_s);
    // The inode shows a file replaced by a new one, the modification time one rewritten in place;
    // comparing both catches either kind of write.
    const auto stamp = [](const QString& path) {
        struct stat info { };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return std::tuple<ino_t, long, long>{};
        return std::tuple<ino_t, long, long>{info.st_ino, long(info.st_mtim.tv_sec), long(info.st_mtim.tv_nsec)};
    };

    ASSERT_TRUE(paperFolderIcon::apply(package, icons).has_value());
    const auto first = stamp(entry);
    const auto firstPicture = stamp(paperFolderIcon::iconPathFor(icons, package));
    // A failed stat yields zeros, and two failures would compare equal below, so the first stamp
    // has to come from a real file.
    ASSERT_NE(std::get<0>(first), ino_t(0));
    ASSERT_TRUE(paperFolderIcon::apply(package, icons).has_value());
    EXPECT_EQ(stamp(entry), first) << "the same picture again: the file is not touched";
    EXPECT_EQ(stamp(paperFolderIcon::iconPathFor(icons, package)), firstPicture);

    const QByteArray ours = "[Desktop Entry]\nIcon=" + paperFolderIcon::iconPathFor(icons, package).toUtf8() + "\n";
    // Whether a picture is ours goes by the folder it lies in: 0.png inside `icons` is replaced
    // although this package's picture has another name, while a path in some other folder or a
    // plain theme name like folder-red stays.
    const struct {
        const char* name;
        QByteArray existing;
        QByteArray expected;
    } cases[] = {
        {"another machine's picture stays",
            "[Desktop Entry]\nIcon=/home/ann/.local/share/Lumivarka/paper-icons/1.png\n",
            "[Desktop Entry]\nIcon=/home/ann/.local/share/Lumivarka/paper-icons/1.png\n"},
        {"a picture the user chose stays", "[Desktop Entry]\nIcon=folder-red\n", "[Desktop Entry]\nIcon=folder-red\n"},
        {"ours from where the package was before is replaced",
            "[Desktop Entry]\nIcon=" + QDir(icons).filePath(u"0.png"_s).toUtf8() + "\n", ours},
        {"none yet: ours is added", "[Dolphin]\nViewMode=1\n",
            "[Desktop Entry]\nIcon=" + paperFolderIcon::iconPathFor(icons, package).toUtf8()
                + "\n\n[Dolphin]\nViewMode=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(entry);
        // Each row starts from exactly its own text, since truncating drops what the row before
        // left. The close further down flushes it to disk before `apply` reads it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.existing);
        file.close();
        ASSERT_TRUE(paperFolderIcon::apply(package, icons).has_value());
        EXPECT_EQ(readIconFile(entry), c.expected);
    }
}

// A session bus of the test's own, with GIO's metadata daemon behind it.
class FolderIconSessionBus {
public:
    // On failure the constructor just returns with an empty address, which `isUp` reports. Staying
    // in the foreground keeps the daemon a direct child that the destructor can stop, and its
    // address arrives as the first line on standard output.
    FolderIconSessionBus()
    {
        const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        if (daemon.isEmpty())
            return;
        m_process.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        if (!m_process.waitForReadyRead(30'000))
            return;
        m_address = QString::fromUtf8(m_process.readLine().trimmed());
        // The old address has to be read before the next line overwrites it, or the destructor
        // would have nothing to restore.
        m_saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    }
    ~FolderIconSessionBus()
    {
        if (m_address.isEmpty())
            return;
        // `qgetenv` gives an empty array for an unset variable, so an empty saved value is
        // restored by unsetting rather than by leaving an empty address behind.
        if (m_saved.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_saved);
        m_process.terminate();
        m_process.waitForFinished(30'000);
    }
    bool isUp() const { return !m_address.isEmpty(); }

private:
    QProcess m_process;
    // Doubles as the state flag: empty means no bus is up and the environment was left alone.
    QString m_address;
    QByteArray m_saved;
};

TEST(PaperFolderIcon, GioReportsThePictureAsTheFoldersCustomIcon)
{
    const QString gio = QStandardPaths::findExecutable(u"gio"_s);
    if (gio.isEmpty() || !QFile::exists(u"/usr/libexec/gvfsd-metadata"_s))
        GTEST_SKIP() << "needs gio and GIO's metadata daemon (gvfs)";
    // Declared ahead of the `apply` call and the `gio` process so that both find this bus in the
    // environment, and destroyed after that process.
    FolderIconSessionBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "no dbus-daemon";

    QTemporaryDir dir;
    const QString package = makeIconPackage(dir, true);
    const QString icons = dir.filePath(u"icons"_s);
    const auto applied = paperFolderIcon::apply(package, icons);
    ASSERT_TRUE(applied.has_value()) << applied.error().toStdString();
    EXPECT_EQ(*applied, paperFolderIcon::Outcome::applied);

    QProcess info;
    info.start(gio, {u"info"_s, u"-a"_s, u"metadata::custom-icon"_s, package});
    ASSERT_TRUE(info.waitForFinished(60'000));
    const QString shown = QString::fromUtf8(info.readAllStandardOutput());
    // GIO holds the icon as a file URI, so the path is compared in its percent-encoded form. A
    // substring is enough because `gio info` may print other lines around the attribute.
    EXPECT_TRUE(shown.contains(u"metadata::custom-icon: "_s
        + QUrl::fromLocalFile(paperFolderIcon::iconPathFor(icons, package)).toString(QUrl::FullyEncoded)))
        << shown.toStdString();
}

} // namespace
} // namespace lumivarka
