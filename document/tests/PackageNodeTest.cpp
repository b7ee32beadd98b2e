/*
 * Checks how a directory node takes, replaces and gives back its children. A child is filed under
 * its preferred name, and addChild answers false, leaving the node as it was, when the name or the
 * parent does not allow it.
 */
#include "document/PackageNode.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(PackageNodeTest, ChildrenGoUnderTheirPreferredNameAndReplaceTheirNamesake)
{
    const PackageNodePtr root = PackageNode::makeDirectory(u"Paper"_s);
    EXPECT_TRUE(root->addChild(PackageNode::makeRegularFile("one", u"notes.txt"_s)));
    // The second child has the same name and takes the first one's place; the call still reports
    // success.
    EXPECT_TRUE(root->addChild(PackageNode::makeRegularFile("two", u"notes.txt"_s)));
    EXPECT_EQ(root->children().size(), 1);
    EXPECT_EQ(root->childContents(u"notes.txt"_s), QByteArray("two"));

    // Removal hands the node to the caller, and asking again for the same name gives null.
    const PackageNodePtr removed = root->removeChild(u"notes.txt"_s);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->regularFileContents(), QByteArray("two"));
    EXPECT_FALSE(root->removeChild(u"notes.txt"_s));
    EXPECT_TRUE(root->children().isEmpty());
}

TEST(PackageNodeTest, NamesThatAreNotOneComponentAreRefused)
{
    const PackageNodePtr root = PackageNode::makeDirectory(u"Paper"_s);
    // The last name has a null character inside; the _s literal keeps its full length, so the node
    // sees all five characters and not just the first three.
    for (const QString& name : {u""_s, u"."_s, u".."_s, u"a/b"_s, u"/abs"_s, u"nul\0x"_s})
        EXPECT_FALSE(root->addChild(PackageNode::makeRegularFile("x", name))) << qPrintable(name);
    EXPECT_FALSE(root->addChild(nullptr));
    const PackageNodePtr fileNode = PackageNode::makeRegularFile("x", u"file"_s);
    // A regular file cannot take children, however good the name.
    EXPECT_FALSE(fileNode->addChild(PackageNode::makeRegularFile("y", u"inner"_s)));
    EXPECT_TRUE(root->children().isEmpty());
    EXPECT_TRUE(fileNode->children().isEmpty());
    // A directory has no contents, which is told apart from a file with empty contents.
    EXPECT_EQ(root->regularFileContents(), std::nullopt);
}
