// Plays a file-syncing client that brings in a change made to a paper on
// another machine: it copies the package beside itself, opens the copy as
// another user would (its own preferences, so its own CRDT actor), edits the
// manuscript, saves the copy and swaps it in place of the package in one
// atomic step, the way sync clients replace what they download. Like the app,
// it counts a package in a synced folder as shared, so its save keeps the
// paper's history.
//
//   lumivarka_sync_client_edit PACKAGE prepend|append TEXT
//
// prepend puts TEXT and a blank line before the manuscript, append a blank
// line and TEXT after it. Exit code 0 on success; the reason on stderr
// otherwise.

#include "document/PackageSave.h"
#include "document/PaperDocument.h"
#include "document/SyncFolderShareInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 1;
}

bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Another machine: preferences of its own, so the edit is made under an
    // actor that the app has never used.
    QTemporaryDir otherHome;
    if (!otherHome.isValid())
        return fail(u"no temporary folder"_s);
    qputenv("XDG_CONFIG_HOME", otherHome.filePath(u"config"_s).toUtf8());
    QCoreApplication app(argc, argv);

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4 || (arguments[2] != u"prepend" && arguments[2] != u"append"))
        return fail(u"usage: lumivarka_sync_client_edit PACKAGE prepend|append TEXT"_s);
    const QString package = QFileInfo(arguments[1]).absoluteFilePath();
    const QString copy = QFileInfo(package).dir().filePath(u".incoming-"_s + QFileInfo(package).fileName());
    QDir(copy).removeRecursively();
    if (!copyFolder(package, copy))
        return fail(u"could not copy %1"_s.arg(package));

    auto document = lumivarka::PaperDocument::openPackage(copy);
    if (!document)
        return fail(u"could not open the copy"_s);
    (*document)->setShared(lumivarka::syncClientKeeping(package).has_value());
    const QString manuscript = (*document)->manuscript();
    (*document)->setManuscript(
        arguments[2] == u"prepend" ? arguments[3] + u"\n\n"_s + manuscript : manuscript + u"\n\n"_s + arguments[3]);
    if (auto saved = (*document)->save(copy); !saved)
        return fail(u"could not save the copy: %1"_s.arg(lumivarka::describe(saved.error())));
    document->reset();

    const QByteArray from = QFile::encodeName(copy);
    const QByteArray to = QFile::encodeName(package);
    if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0)
        return fail(u"could not swap the copy in"_s);
    QDir(copy).removeRecursively();
    return 0;
}
