#pragma once

// What a file-sync client does to a package, for tests of papers kept in a
// synced folder: copy a whole package folder, and bring another machine's
// package over this one the way such clients do (a copy beside it under a
// temporary name, swapped in at once).

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lumivarka::testing {

// Copies every file under `from`, hidden ones included, to the same place under `to`.
inline void copyFolder(const QString& from, const QString& to)
{
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString target = to + path.mid(from.size());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        ASSERT_TRUE(QFile::copy(path, target)) << qPrintable(target);
    }
}

// Brings the package at `from` over the one at `to`: copied beside `to` under
// the temporary name a sync client uses, exchanged with it in one step, and
// the old package removed.
inline void syncClientSwapsIn(const QString& from, const QString& to)
{
    const QString incoming
        = QFileInfo(to).path() + QStringLiteral("/.syncthing.") + QFileInfo(to).fileName() + QStringLiteral(".tmp");
    ASSERT_NO_FATAL_FAILURE(copyFolder(from, incoming));
    ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(incoming).constData(), AT_FDCWD,
                  QFile::encodeName(to).constData(), RENAME_EXCHANGE),
        0);
    ASSERT_TRUE(QDir(incoming).removeRecursively());
}

} // namespace lumivarka::testing
