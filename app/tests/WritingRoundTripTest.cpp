// Writing in the window and saving: what the screen shows is what the
// package keeps, after a save and after the paper is opened again.

#include "WritingWindow.h"

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using WritingRoundTripTest = apptest::WritingWindowTest;

TEST_F(WritingRoundTripTest, TypedParagraphsReachTheFileAndComeBack)
{
    ASSERT_NE(openPaper(u"First paragraph."_s), nullptr);
    type(u" More."_s);
    press(Qt::Key_Return);
    type(u"Second *plain* line"_s);

    const QString saved = expectScreenMatchesFile();
    EXPECT_EQ(saved, u"First paragraph. More.\n\nSecond \\*plain\\* line"_s);
}

} // namespace
} // namespace lumivarka
