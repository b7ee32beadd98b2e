#pragma once

// What the tests of saving share: the event loop for a while, packages on
// disk and their files' identities.

#include "PackageFixtures.h"
#include "document/PackageTreeReader.h"
#include "document/PaperDocument.h"
#include "platform/DisposableWork.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <sys/stat.h>

namespace lumivarka::testing {

inline void spinFor(std::chrono::milliseconds duration)
{
    spinUntil([] { return false; }, duration);
}

// Lets the work a paper started right after it was made run (its first
// mirror), and background compactions finish.
// Saves run on the global pool, previews on the pool of disposable work.
inline void settle()
{
    for (int round = 0; round < 2; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        disposableWork::pool()->waitForDone();
        QCoreApplication::processEvents();
    }
}

// The package at `path` as a tree description (PackageFixtures.h).
inline FileMap packageOnDisk(const QString& path)
{
    auto tree = readPackageTree(path);
    if (!tree) {
        ADD_FAILURE() << "cannot read " << qPrintable(path) << ": " << qPrintable(tree.error().description());
        return {};
    }
    return describeTree(**tree);
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

struct FileIdentity {
    ino_t inode = 0;
    qint64 modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity identityOf(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_ino, qint64(info.st_mtim.tv_sec), info.st_mtim.tv_nsec};
}

// The entries of `folder` other than "." and "..", hidden ones too.
inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Saves and fails the test on an error.
inline void saveOrFail(PaperDocument& document, const QString& path)
{
    auto saved = document.save(path);
    ASSERT_TRUE(saved.has_value()) << qPrintable(describe(saved.error()));
}

} // namespace lumivarka::testing
