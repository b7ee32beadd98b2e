// The inputs built to make a Markdown reader slow (bench/PathologicalShapes.h,
// whose benchmark times them against cmark-gfm): each is read and written
// back without losing or changing a character, and writing is stable.

#include "RichTextTesting.h"
#include "bench/PathologicalShapes.h"

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace lumivarka::richtexttest;

TEST(PathologicalReadingTest, EveryShapeReadsAndWritesBack)
{
    for (const bench::PathologicalShape& shape : bench::pathologicalShapes()) {
        SCOPED_TRACE(shape.name);
        const QString markdown = QString::fromStdString(shape.make(20'000));
        const Reading first = read(markdown);
        const QString written = MarkdownRichText::markdown(*first.document);
        const Reading second = read(written);
        EXPECT_EQ(second.plainText(), first.plainText());
        EXPECT_EQ(MarkdownRichText::markdown(*second.document), written);
    }
}
