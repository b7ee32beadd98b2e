// Another copy's words arrive through the synced folder while the writer
// types: the caret and the selection stay on the writer's own text, so the
// next keys land where they were headed, not inside the words that came.

#include "WritingWindow.h"

#include "document/DocumentSyncCoordinator.h"
#include "document/PaperDocument.h"

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using RemoteMergeCaretTest = apptest::WritingWindowTest;

// The paper's CRDT as another machine holds it: the same history.
PaperCRDTStore otherCopy(PaperDocument& paper)
{
    auto store = PaperCRDTStore::fromBlob(paper.crdtStore().saveFull());
    EXPECT_TRUE(store.has_value());
    return store ? std::move(*store) : PaperCRDTStore();
}

TEST_F(RemoteMergeCaretTest, TypingAfterAMergeGoesOnWhereTheCaretWas)
{
    ASSERT_NE(openPaper(u"Intro.\n\nThe copy."_s), nullptr);
    PaperDocument& paper = *window->document();
    PaperCRDTStore other = otherCopy(paper);

    textView()->setSelection({int(shownText().indexOf(u"copy"_s)), 0});
    type(u"TYPED "_s);
    // The other copy writes before the caret, in the same paragraph.
    other.updateText(u"Intro.\n\nRemote words inserted by the other. The copy."_s);
    paper.mergeRemote(RemotePackageState{.crdtBlob = other.saveIncremental()});
    ASSERT_TRUE(apptest::spinUntil([&] { return shownText().contains(u"Remote words"_s); }));

    type(u"more "_s);
    EXPECT_EQ(shownText(), u"Intro.\nRemote words inserted by the other. The TYPED more copy."_s);

    // A selection after the arriving words still holds what it held.
    const int word = int(shownText().indexOf(u"copy"_s));
    textView()->setSelection({word, 4});
    other.updateText(u"Intro. Also remote.\n\nRemote words inserted by the other. The copy."_s);
    paper.mergeRemote(RemotePackageState{.crdtBlob = other.saveIncremental()});
    ASSERT_TRUE(apptest::spinUntil([&] { return shownText().contains(u"Also remote"_s); }));
    type(u"text"_s);
    EXPECT_EQ(shownText(), u"Intro. Also remote.\nRemote words inserted by the other. The TYPED more text."_s);
    expectScreenMatchesFile();
}

} // namespace
} // namespace lumivarka
