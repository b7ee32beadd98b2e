// Fuzzes opening and saving a paper package built from arbitrary bytes, the
// way the package reader hands a tree to the paper: opening must never crash
// or hang, and the save written over the same package must keep every byte it
// does not rewrite. Files, links and special files outside the members a save
// rewrites (manuscript.md, settings.json, meta.json, crdt/manuscript.crdt and
// the preview) are where they were with the same content, and settings.json
// or manuscript.md that did not read whole are kept in a sidecar.
//
// The input is a list of records: a kind byte (file, folder, link, special),
// a path length byte, the path ("/" between names), a two-byte content length
// and the content. Paths are clipped to a few levels and the tree to a few
// hundred items, so an input never builds more than it could on disk.

#include "document/PackageFormat.h"
#include "document/PackageWriter.h"
#include "document/PaperDocument.h"
#include "document/PreservedItems.h"
#include "document/SettingsReading.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/stat.h>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

constexpr int maxDepth = 6;
constexpr int maxItems = 300;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool atEnd() const { return m_offset >= m_size; }
    std::uint8_t byte() { return atEnd() ? 0 : m_data[m_offset++]; }
    QByteArray bytes(std::size_t count)
    {
        const std::size_t available = std::min(count, m_size - std::min(m_offset, m_size));
        QByteArray result(reinterpret_cast<const char*>(m_data + m_offset), qsizetype(available));
        m_offset += available;
        return result;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
};

// The folder at `names` below `root`, made as needed; null when a file holds a
// name on the way.
PackageNodePtr folderAt(const PackageNodePtr& root, const QStringList& names, int& items)
{
    PackageNodePtr folder = root;
    for (const QString& name : names) {
        PackageNodePtr next = folder->child(name);
        if (!next) {
            if (++items > maxItems)
                return {};
            next = PackageNode::makeDirectory(name);
            folder->addChild(next);
        }
        if (!next->isDirectory())
            return {};
        folder = next;
    }
    return folder;
}

PackageNodePtr treeFrom(const std::uint8_t* data, std::size_t size)
{
    PackageNodePtr root = PackageNode::makeDirectory(u"Fuzzed.lumivarka"_s);
    Input input(data, size);
    int items = 0;
    while (!input.atEnd() && items < maxItems) {
        const std::uint8_t kind = input.byte() % 4;
        QStringList names = QString::fromUtf8(input.bytes(input.byte())).split(u'/', Qt::SkipEmptyParts);
        const std::size_t length = std::size_t(input.byte()) << 8 | input.byte();
        const QByteArray content = input.bytes(length);
        if (names.isEmpty() || names.size() > maxDepth
            || !std::ranges::all_of(names, [](const QString& name) { return PackageNode::isValidName(name); }))
            continue;
        const QString name = names.takeLast();
        const PackageNodePtr folder = folderAt(root, names, items);
        if (!folder || folder->child(name))
            continue;
        ++items;
        switch (kind) {
        case 0:
            folder->addChild(PackageNode::makeRegularFile(content, name));
            break;
        case 1:
            folder->addChild(PackageNode::makeDirectory(name));
            break;
        case 2:
            folder->addChild(PackageNode::makeSymbolicLink(content, name));
            break;
        default:
            folder->addChild(PackageNode::makeSpecial(S_IFIFO, name));
            break;
        }
    }
    return root;
}

// Every item below `node` by its path, for comparing the trees before and after.
void collect(const PackageNodePtr& node, const QString& path, QMap<QString, PackageNodePtr>& into)
{
    for (const PackageNodePtr& child : node->children()) {
        const QString childPath
            = path.isEmpty() ? child->preferredFileName() : path + u'/' + child->preferredFileName();
        into.insert(childPath, child);
        if (child->isDirectory())
            collect(child, childPath, into);
    }
}

bool isRewritten(const QString& path)
{
    return path == packageMembers::manuscript || path == packageMembers::settings || path == packageMembers::meta
        || path == packageMembers::crdt + u'/' + packageMembers::crdtBlob
        || path == packageMembers::quickLook + u'/' + packageMembers::previewPDF
        || path == packageMembers::quickLook + u'/' + packageMembers::previewSignature;
}

bool sameItem(const PackageNode& before, const PackageNode& after)
{
    if (before.kind() != after.kind())
        return false;
    switch (before.kind()) {
    case PackageNode::Kind::regularFile:
        return before.regularFileContents() == after.regularFileContents();
    case PackageNode::Kind::symbolicLink:
        return before.linkTarget() == after.linkTarget();
    default:
        return true;
    }
}

// The item is at its path, or below a member of the wrong kind that the
// writer moved aside to a damaged name (a top-level member, or the blob or
// preview inside their folders).
bool keeps(const QMap<QString, PackageNodePtr>& now, const QString& path, const PackageNode& item)
{
    if (const PackageNodePtr kept = now.value(path); kept && sameItem(item, *kept))
        return true;
    const QStringList components = path.split(u'/');
    for (qsizetype level = 0; level < std::min<qsizetype>(2, components.size()); ++level) {
        const QString base = package::damagedName(components[level]);
        for (int number = 1; number < 8; ++number) {
            QStringList moved = components;
            moved[level] = number == 1 ? base : package::numberedSidecarName(base, number);
            if (const PackageNodePtr kept = now.value(moved.join(u'/')); kept && sameItem(item, *kept))
                return true;
        }
    }
    return false;
}

bool rootKeeps(const PackageNode& root, const QByteArray& bytes)
{
    return std::ranges::any_of(
        root.children(), [&](const PackageNodePtr& child) { return child->regularFileContents() == bytes; });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    // Damaged packages are what this feeds in; their warnings would drown the fuzzer's output.
    QLoggingCategory::setFilterRules(QStringLiteral("lumivarka.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto document = PaperDocument::open(treeFrom(data, size));
    if (!document)
        return 0;
    const PaperSnapshot snapshot = (*document)->makeSnapshot();

    const PackageNodePtr before = treeFrom(data, size);
    const PackageNodePtr onDisk = treeFrom(data, size);
    const auto written = package::fileWrapper(snapshot, onDisk);
    if (!written)
        return 0;

    QMap<QString, PackageNodePtr> old;
    QMap<QString, PackageNodePtr> now;
    collect(before, {}, old);
    collect(written->root, {}, now);
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        if (it.value()->isDirectory() || isRewritten(it.key()))
            continue;
        if (!keeps(now, it.key(), *it.value()))
            __builtin_trap();
    }
    if (const auto settings = before->childContents(packageMembers::settings);
        settings && !package::readSettings(*settings).complete && !rootKeeps(*written->root, *settings))
        __builtin_trap();
    if (const auto manuscript = before->childContents(packageMembers::manuscript); manuscript
        && written->root->childContents(packageMembers::manuscript) != manuscript
        && QString::fromUtf8(*manuscript).toUtf8() != *manuscript && !rootKeeps(*written->root, *manuscript))
        __builtin_trap();
    return 0;
}
