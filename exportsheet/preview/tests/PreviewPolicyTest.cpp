#include "exportsheet/preview/PreviewPolicy.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

TEST(PreviewPolicyTest, PolicyElementIsOneMetaTag)
{
    EXPECT_TRUE(previewPolicyElement().startsWith(u"<meta http-equiv=\"Content-Security-Policy\" content=\""));
}

} // namespace
} // namespace lumivarka
