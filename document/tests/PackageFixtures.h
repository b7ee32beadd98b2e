#pragma once

// Small packages on disk for the tests, and a way to look at trees.

#include "document/PackageNode.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <utility>

#include <ftw.h>
#include <unistd.h>

namespace lumivarka::testing {

inline PackageNodePtr fileNode(const QByteArray& bytes, const QString& name)
{
    return PackageNode::makeRegularFile(bytes, name);
}

// Removes the folder `root` and all it holds when it goes, names that are not
// UTF-8 included: QTemporaryDir goes by decoded names and leaves such files
// (and the folders holding them) behind. Made after the QTemporaryDir, so it
// goes first.
class RawTreeRemoval {
public:
    explicit RawTreeRemoval(QString root)
        : m_root(std::move(root))
    {
    }
    RawTreeRemoval(const RawTreeRemoval&) = delete;
    RawTreeRemoval& operator=(const RawTreeRemoval&) = delete;
    ~RawTreeRemoval()
    {
        const auto remove = [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); };
        ::nftw(QFile::encodeName(m_root).constData(), remove, 16, FTW_DEPTH | FTW_PHYS);
    }

private:
    QString m_root;
};

// Writes `bytes` to `root`/`relativePath`, making the folders on the way.
inline void writeFixtureFile(const QString& root, const QString& relativePath, const QByteArray& bytes)
{
    const QString path = root + u'/' + relativePath;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << qPrintable(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every regular file of a tree by its path below the root, every folder by
// its path and "/", every link by its path and " -> " with its target, and
// every special file by its path and "|", so two trees compare as a whole.
inline FileMap describeTree(const PackageNode& root, const QString& prefix = QString())
{
    FileMap description;
    for (auto it = root.children().cbegin(); it != root.children().cend(); ++it) {
        const QString path = prefix + it.key();
        if (const auto contents = it.value()->regularFileContents()) {
            description.insert(path, *contents);
        } else if (const auto target = it.value()->linkTarget()) {
            description.insert(path + QStringLiteral(" -> "), *target);
        } else if (it.value()->isSpecial()) {
            description.insert(path + u'|', QByteArray());
        } else if (it.value()->isUnread()) {
            description.insert(path + u'?', QByteArray());
        } else {
            description.insert(path + u'/', QByteArray());
            description.insert(describeTree(*it.value(), path + u'/'));
        }
    }
    return description;
}

// Collects the error-level lines of the document log while it lives.
class CriticalLog {
public:
    CriticalLog() { s_previous = qInstallMessageHandler(&CriticalLog::handle); }
    ~CriticalLog() { qInstallMessageHandler(s_previous); }
    CriticalLog(const CriticalLog&) = delete;
    CriticalLog& operator=(const CriticalLog&) = delete;

    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtCriticalMsg && QByteArrayView(context.category) == "lumivarka.document")
            lines().append(message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace lumivarka::testing
