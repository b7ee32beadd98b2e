#pragma once

// The paper package in memory: a tree of directory nodes and regular-file
// nodes with their bytes. The package reader (PackageTreeReader.h) builds one
// from disk; the package writer builds one to put on disk; the helpers in
// PackageFolders.h and PreservedItems.h move maps of files in and out of it.
//
// Nodes are shared: a new tree may hold the very node of an older tree (a
// file whose bytes did not change), and node identity is how a writer tells a
// reused file from a new one. Hold nodes through PackageNodePtr. A file node
// never changes after it is made; a directory node changes only through
// addChild() and removeChild(). A tree that is being changed belongs to one
// thread; a finished tree may be read from any number of threads.
//
// Children are keyed by name. A name is one path component: not empty, not "."
// or "..", without "/" and without NUL.
//
// Symbolic links and special files (pipes, sockets, devices) are carried so
// that a save puts them back as they were: a link node holds the link's
// target, never what it points to; a special node holds only its file type,
// and the writer keeps the very item of the package on disk in place of
// reading it. So does an unread node: an item the reader could not read (a
// name that is not UTF-8, a file or folder that cannot be opened or read, a
// folder deeper than the reader goes), which holds its path on disk and why
// it was not read.

#include "document/FileError.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace lumivarka {

class PackageNode;
using PackageNodePtr = std::shared_ptr<PackageNode>;

// Files of one folder, or of a whole package, by name or relative path.
using FileMap = QMap<QString, QByteArray>;

class PackageNode {
public:
    enum class Kind { directory, regularFile, symbolicLink, special, unread };

    static PackageNodePtr makeRegularFile(QByteArray contents, QString preferredFileName);
    static PackageNodePtr makeDirectory(QString preferredFileName);
    // A link to `target` (the bytes readlink gives), never resolved.
    static PackageNodePtr makeSymbolicLink(QByteArray target, QString preferredFileName);
    // A pipe, socket or device; `fileType` is its S_IFMT bits.
    static PackageNodePtr makeSpecial(quint32 fileType, QString preferredFileName);
    // An item that could not be read: `diskPath` is its path below the
    // package folder as the bytes the file system holds, `fileType` its S_IFMT
    // bits (0 when unknown). A name that is not UTF-8 has a stand-in preferred
    // name; the writer puts the item back under its own bytes.
    static PackageNodePtr makeUnread(QByteArray diskPath, quint32 fileType, FileError why, QString preferredFileName);

    Kind kind() const { return m_kind; }
    bool isDirectory() const { return m_kind == Kind::directory; }
    bool isRegularFile() const { return m_kind == Kind::regularFile; }
    bool isSymbolicLink() const { return m_kind == Kind::symbolicLink; }
    bool isSpecial() const { return m_kind == Kind::special; }
    bool isUnread() const { return m_kind == Kind::unread; }

    // A link's target; nothing for other kinds.
    std::optional<QByteArray> linkTarget() const;
    // A special or unread node's S_IFMT bits; 0 for other kinds.
    quint32 specialFileType() const { return m_specialFileType; }

    // An unread node's path below the package folder, as raw bytes; nothing
    // for other kinds.
    std::optional<QByteArray> unreadDiskPath() const;
    // Why an unread node was not read; nothing for other kinds.
    std::optional<FileError> unreadError() const;
    // The bytes of the name the item has on disk when they are not the UTF-8
    // of its preferred name (an unread node whose name is not UTF-8); empty
    // otherwise, and for a node renamed with withName().
    const QByteArray& diskName() const { return m_diskName; }

    // The name the node gets when it is added to a directory.
    const QString& preferredFileName() const { return m_preferredFileName; }

    // A regular file's bytes; nothing for a directory.
    std::optional<QByteArray> regularFileContents() const;

    // A directory's children by name; empty for a regular file.
    const QMap<QString, PackageNodePtr>& children() const { return m_children; }
    // The child of that name, or null.
    PackageNodePtr child(const QString& name) const;
    // The bytes of the child of that name when it is a regular file.
    std::optional<QByteArray> childContents(const QString& name) const;

    // Puts `node` under its preferred file name, in place of any child of that
    // name. Refused (false, and a warning in the log) when this node is not a
    // directory, `node` is null or its preferred file name is not a valid name.
    bool addChild(PackageNodePtr node);
    // Removes the child of that name and gives it back; null when there is none.
    PackageNodePtr removeChild(const QString& name);

    // A node like this one under another name: the same kind, content and
    // children (shared, not copied).
    PackageNodePtr withName(QString preferredFileName) const;

    static bool isValidName(QStringView name);

    // Use the make functions; public only for std::make_shared.
    struct Token;
    PackageNode(const Token&, Kind kind, QByteArray contents, QString preferredFileName);

private:
    Kind m_kind;
    QByteArray m_contents; // a file's bytes, a link's target
    quint32 m_specialFileType = 0;
    QByteArray m_diskName;
    std::optional<FileError> m_unreadError;
    QString m_preferredFileName;
    QMap<QString, PackageNodePtr> m_children;
};

} // namespace lumivarka
