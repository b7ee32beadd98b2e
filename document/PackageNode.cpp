/*
 * Builds and edits the nodes of the package tree. One field, m_contents, serves several kinds: it
 * holds a file's bytes, a link's target or an unread item's path, and the accessors test the kind
 * first so that one is not taken for another. Names are checked when a node is added to a
 * directory, not when it is made, so a root may have any name.
 */
#include "document/PackageNode.h"

#include "platform/Logging.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

// Defined only in this file: other code sees an incomplete type and cannot make one, which keeps
// the public constructor out of its reach.
struct PackageNode::Token { };

PackageNode::PackageNode(const Token&, Kind kind, QByteArray contents, QString preferredFileName)
    : m_kind(kind)
    , m_contents(std::move(contents))
    , m_preferredFileName(std::move(preferredFileName))
{
}

PackageNodePtr PackageNode::makeRegularFile(QByteArray contents, QString preferredFileName)
{
    return std::make_shared<PackageNode>(Token{}, Kind::regularFile, std::move(contents), std::move(preferredFileName));
}

PackageNodePtr PackageNode::makeDirectory(QString preferredFileName)
{
    return std::make_shared<PackageNode>(Token{}, Kind::directory, QByteArray(), std::move(preferredFileName));
}

PackageNodePtr PackageNode::makeSymbolicLink(QByteArray target, QString preferredFileName)
{
    return std::make_shared<PackageNode>(Token{}, Kind::symbolicLink, std::move(target), std::move(preferredFileName));
}

PackageNodePtr PackageNode::makeSpecial(quint32 fileType, QString preferredFileName)
{
    PackageNodePtr node
        = std::make_shared<PackageNode>(Token{}, Kind::special, QByteArray(), std::move(preferredFileName));
    node->m_specialFileType = fileType;
    return node;
}

PackageNodePtr PackageNode::makeUnread(QByteArray diskPath, quint32 fileType, FileError why, QString preferredFileName)
{
    // Taken before diskPath is moved into the node. For "media/a.png" the last slash is at 5 and
    // the name starts at 6; without a slash lastIndexOf() gives -1, and the whole path is the
    // name.
    const QByteArray name = diskPath.mid(diskPath.lastIndexOf('/') + 1);
    PackageNodePtr node
        = std::make_shared<PackageNode>(Token{}, Kind::unread, std::move(diskPath), std::move(preferredFileName));
    node->m_specialFileType = fileType;
    node->m_unreadError = std::move(why);
    // Stored only when the two differ, so an empty m_diskName means that the preferred name is
    // also the one on disk.
    if (name != node->m_preferredFileName.toUtf8())
        node->m_diskName = name;
    return node;
}

std::optional<QByteArray> PackageNode::unreadDiskPath() const
{
    if (m_kind != Kind::unread)
        return std::nullopt;
    return m_contents;
}

std::optional<FileError> PackageNode::unreadError() const
{
    // Needs no test of the kind, since only makeUnread() sets the field and withName() copies it
    // together with the kind.
    return m_unreadError;
}

std::optional<QByteArray> PackageNode::linkTarget() const
{
    if (m_kind != Kind::symbolicLink)
        return std::nullopt;
    return m_contents;
}

std::optional<QByteArray> PackageNode::regularFileContents() const
{
    if (m_kind != Kind::regularFile)
        return std::nullopt;
    return m_contents;
}

PackageNodePtr PackageNode::child(const QString& name) const
{
    // Files and links have an empty map, because addChild() refuses them, so asking them for a
    // child gives null.
    return m_children.value(name);
}

std::optional<QByteArray> PackageNode::childContents(const QString& name) const
{
    const PackageNodePtr node = child(name);
    if (!node)
        return std::nullopt;
    return node->regularFileContents();
}

bool PackageNode::addChild(PackageNodePtr node)
{
    if (m_kind != Kind::directory || !node) {
        qCWarning(lcDocument) << "Refused to add a package item to" << m_preferredFileName
                              << "(not a directory, or no item)";
        return false;
    }
    if (!isValidName(node->preferredFileName())) {
        qCWarning(lcDocument) << "Refused to add a package item named" << node->preferredFileName() << "to"
                              << m_preferredFileName;
        return false;
    }
    const QString name = node->preferredFileName();
    m_children.insert(name, std::move(node));
    return true;
}

PackageNodePtr PackageNode::removeChild(const QString& name)
{
    return m_children.take(name);
}

PackageNodePtr PackageNode::withName(QString preferredFileName) const
{
    PackageNodePtr node = std::make_shared<PackageNode>(Token{}, m_kind, m_contents, std::move(preferredFileName));
    node->m_specialFileType = m_specialFileType;
    node->m_unreadError = m_unreadError;
    // The map is shared until one side changes it: adding a child to either node later leaves the
    // other's list alone, but the child nodes themselves are the same.
    node->m_children = m_children;
    return node;
}

bool PackageNode::isValidName(QStringView name)
{
    // A name becomes one step of a path, so "a/b" or ".." would lead out of the folder that holds
    // the item.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(u'\0'));
}

} // namespace lumivarka
