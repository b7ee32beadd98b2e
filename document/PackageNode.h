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
// reading it.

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
    enum class Kind { directory, regularFile, symbolicLink, special };

    static PackageNodePtr makeRegularFile(QByteArray contents, QString preferredFileName);
    static PackageNodePtr makeDirectory(QString preferredFileName);
    // A link to `target` (the bytes readlink gives), never resolved.
    static PackageNodePtr makeSymbolicLink(QByteArray target, QString preferredFileName);
    // A pipe, socket or device; `fileType` is its S_IFMT bits.
    static PackageNodePtr makeSpecial(quint32 fileType, QString preferredFileName);

    Kind kind() const { return m_kind; }
    bool isDirectory() const { return m_kind == Kind::directory; }
    bool isRegularFile() const { return m_kind == Kind::regularFile; }
    bool isSymbolicLink() const { return m_kind == Kind::symbolicLink; }
    bool isSpecial() const { return m_kind == Kind::special; }

    // A link's target; nothing for other kinds.
    std::optional<QByteArray> linkTarget() const;
    // A special node's S_IFMT bits; 0 for other kinds.
    quint32 specialFileType() const { return m_specialFileType; }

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
    QString m_preferredFileName;
    QMap<QString, PackageNodePtr> m_children;
};

} // namespace lumivarka
