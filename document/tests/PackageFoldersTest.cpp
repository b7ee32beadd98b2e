/*
 * Checks the functions that carry a package folder between its two forms, the map from file name
 * to bytes that the document holds and the node tree read from disk. The trees are built in
 * memory, so nothing here touches the disk. One direction reads a folder into a map and merges it
 * with the document's map; the other builds a folder node again and reuses nodes whose bytes are
 * equal. The last tests cover replacing a member of the root and reading back the QuickLook
 * signature and preview. Whole trees are compared through describeTree, reuse of nodes by
 * comparing pointers.
 */
#include "document/PackageFolders.h"

#include "PackageFixtures.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::describeTree;
using lumivarka::testing::fileNode;

namespace {

// A refused child is reported with EXPECT because ASSERT needs a function returning void; the
// folder is still returned, without that child.
PackageNodePtr folderNode(const QString& name, std::initializer_list<PackageNodePtr> children)
{
    PackageNodePtr node = PackageNode::makeDirectory(name);
    for (const PackageNodePtr& child : children)
        EXPECT_TRUE(node->addChild(child));
    return node;
}

} // namespace

TEST(PackageFoldersTest, FolderFilesAreTheRegularFilesDirectlyInside)
{
    // The nested folder is there to show that the listing does not descend: c.png must not turn up
    // in the map.
    const PackageNodePtr media = folderNode(u"media"_s,
        {fileNode("a", u"a.png"_s), fileNode("b", u"b.png"_s), folderNode(u"sub"_s, {fileNode("c", u"c.png"_s)})});
    EXPECT_EQ(package::unknownFolderFiles(media), (FileMap{{u"a.png"_s, "a"}, {u"b.png"_s, "b"}}));
    // The second argument names files to leave out, so of a.png and b.png only b.png remains.
    EXPECT_EQ(package::unknownFolderFiles(media, {u"a.png"_s}), (FileMap{{u"b.png"_s, "b"}}));
    // A null node and a regular file in the folder's place both count as an empty folder, so
    // callers need no check of their own first.
    EXPECT_TRUE(package::unknownFolderFiles(nullptr).isEmpty());
    EXPECT_TRUE(package::unknownFolderFiles(fileNode("x", u"media"_s)).isEmpty());
}

TEST(PackageFoldersTest, MergingWithThePackageKeepsFilesOnlyTheDiskHas)
{
    const PackageNodePtr root
        = folderNode(u"Paper"_s, {folderNode(u"media"_s, {fileNode("old a", u"a.png"_s), fileNode("b", u"b.png"_s)})});
    const FileMap document{{u"a.png"_s, "new a"}, {u"c.png"_s, "c"}};
    // For a.png, present on both sides, the document's bytes win; b.png comes from the disk alone
    // and c.png from the document alone.
    EXPECT_EQ(package::mergedFolderFiles(document, u"media"_s, root),
        (FileMap{{u"a.png"_s, "new a"}, {u"b.png"_s, "b"}, {u"c.png"_s, "c"}}));
    // With no such folder in the package, or no package at all, there is nothing to merge and the
    // document's map comes back unchanged.
    EXPECT_EQ(package::mergedFolderFiles(document, u"supplements"_s, root), document);
    EXPECT_EQ(package::mergedFolderFiles(document, u"media"_s, nullptr), document);
}

TEST(PackageFoldersTest, UnchangedFilesKeepTheNodeReadFromDisk)
{
    // These pointers are kept so that the checks below can tell a reused node from a new one with
    // equal bytes.
    const PackageNodePtr oldA = fileNode("a", u"a.png"_s);
    const PackageNodePtr oldB = fileNode("b", u"b.png"_s);
    const PackageNodePtr gone = fileNode("gone", u"gone.png"_s);
    const PackageNodePtr root = folderNode(u"Paper"_s, {folderNode(u"media"_s, {oldA, oldB, gone})});

    // The map decides what the folder holds: a.png differs from the disk, b.png is equal, c.png is
    // new, and gone.png, absent from the map, must disappear.
    const PackageNodePtr media
        = package::folderWrapper({{u"a.png"_s, "a2"}, {u"b.png"_s, "b"}, {u"c.png"_s, "c"}}, u"media"_s, root);
    EXPECT_EQ(media->preferredFileName(), u"media"_s);
    EXPECT_EQ(describeTree(*media), (FileMap{{u"a.png"_s, "a2"}, {u"b.png"_s, "b"}, {u"c.png"_s, "c"}}));
    EXPECT_NE(media->child(u"a.png"_s), oldA) << "one byte of difference makes a new node";
    EXPECT_EQ(media->child(u"b.png"_s), oldB) << "equal bytes reuse the node";
    EXPECT_EQ(media->child(u"c.png"_s)->preferredFileName(), u"c.png"_s);
    EXPECT_FALSE(media->child(u"gone.png"_s));

    // Without a package to compare with there is no node to reuse, so even equal bytes get a new
    // one.
    const PackageNodePtr fresh = package::folderWrapper({{u"b.png"_s, "b"}}, u"media"_s, nullptr);
    EXPECT_NE(fresh->child(u"b.png"_s), oldB);
}

TEST(PackageFoldersTest, ReplacingAMemberKeepsTheOthers)
{
    const PackageNodePtr root
        = folderNode(u"Paper"_s, {fileNode("text", u"manuscript.md"_s), folderNode(u"media"_s, {})});
    package::replaceChild(u"QuickLook"_s, package::quickLookFolder(u"sig"_s, "%PDF"), *root);
    package::replaceChild(u"manuscript.md"_s, fileNode("new text", u"manuscript.md"_s), *root);
    // QuickLook did not exist and is added, the manuscript is replaced under its own name, and the
    // empty media folder stays.
    EXPECT_EQ(describeTree(*root),
        (FileMap{
            {u"QuickLook/"_s, QByteArray()},
            {u"QuickLook/Preview.pdf"_s, "%PDF"},
            {u"QuickLook/Signature.sha256"_s, "sig"},
            {u"manuscript.md"_s, "new text"},
            {u"media/"_s, QByteArray()},
        }));
}

TEST(PackageFoldersTest, StoredSignatureAndPreview)
{
    // Signature and preview are expected separately, since a readable signature can stand without
    // a preview, as in the row that has no PDF.
    struct Case {
        const char* name;
        PackageNodePtr quickLook; // null: no QuickLook folder
        std::optional<QString> signature;
        std::optional<QuickLookPreviewArtifact> preview;
    };
    const QByteArray pdf = "%PDF-1.7";
    const Case cases[] = {
        {"as written", package::quickLookFolder(u"abc123"_s, pdf), u"abc123"_s,
            QuickLookPreviewArtifact{u"abc123"_s, pdf}},
        {"a trailing line feed is trimmed",
            folderNode(u"QuickLook"_s, {fileNode(pdf, u"Preview.pdf"_s), fileNode("abc123\n", u"Signature.sha256"_s)}),
            u"abc123"_s, QuickLookPreviewArtifact{u"abc123"_s, pdf}},
        {"white space alone is a signature, an empty one",
            folderNode(u"QuickLook"_s, {fileNode(pdf, u"Preview.pdf"_s), fileNode(" \n", u"Signature.sha256"_s)}),
            u""_s, QuickLookPreviewArtifact{u""_s, pdf}},
        {"an empty signature file is no preview",
            folderNode(u"QuickLook"_s, {fileNode(pdf, u"Preview.pdf"_s), fileNode("", u"Signature.sha256"_s)}), u""_s,
            std::nullopt},
        {"bytes that are not UTF-8 are nothing",
            folderNode(u"QuickLook"_s, {fileNode(pdf, u"Preview.pdf"_s), fileNode("ab\xff", u"Signature.sha256"_s)}),
            std::nullopt, std::nullopt},
        {"no PDF, no preview", folderNode(u"QuickLook"_s, {fileNode("abc", u"Signature.sha256"_s)}), u"abc"_s,
            std::nullopt},
        {"a folder in place of the signature",
            folderNode(u"QuickLook"_s, {fileNode(pdf, u"Preview.pdf"_s), folderNode(u"Signature.sha256"_s, {})}),
            std::nullopt, std::nullopt},
        {"a file named QuickLook", fileNode("x", u"QuickLook"_s), std::nullopt, std::nullopt},
        {"no QuickLook folder", nullptr, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh root, so a QuickLook member of one row cannot reach the next.
        const PackageNodePtr root = folderNode(u"Paper"_s, {});
        if (c.quickLook)
            root->addChild(c.quickLook);
        EXPECT_EQ(package::existingQuickLookSignature(root), c.signature) << c.name;
        EXPECT_EQ(package::storedQuickLookPreview(root), c.preview) << c.name;
    }
    EXPECT_EQ(package::existingQuickLookSignature(nullptr), std::nullopt);
}
