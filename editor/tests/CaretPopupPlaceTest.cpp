/*
 * Checks where a popup opens beside the caret's line: under it if there is room, else over it,
 * else wherever it still fits the frame.
 */
#include "editor/CaretPopupPlace.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

TEST(CaretPopupPlace, OpensAtTheCaretsLineAndStaysInsideTheFrame)
{
    const QRect frame(100, 50, 800, 600); // x 100..899, y 50..649
    struct Case {
        const char* name;
        QRect caret;
        QSize size;
        QPoint expected;
    };
    // The popup keeps 4 pixels from the line: 200 + 20 + 4 = 224 below, 500 - 4 - 300 = 196 above.
    // A height of 426 ends exactly at 650, the frame's edge. With room on neither side, 650 - 500
    // = 150.
    const Case cases[] = {
        {"room below: under the line", QRect(300, 200, 1, 20), QSize(200, 150), QPoint(300, 224)},
        {"exactly room below", QRect(300, 200, 1, 20), QSize(200, 426), QPoint(300, 224)},
        {"no room below: over the line", QRect(300, 500, 1, 20), QSize(200, 300), QPoint(300, 196)},
        {"near the right edge: moved left", QRect(850, 200, 1, 20), QSize(200, 150), QPoint(700, 224)},
        {"room on neither side: kept inside, from the top", QRect(300, 300, 1, 20), QSize(200, 500), QPoint(300, 150)},
        {"taller than the frame: its top inside", QRect(300, 300, 1, 20), QSize(200, 900), QPoint(300, 50)},
        {"wider than the frame: its left inside", QRect(300, 200, 1, 20), QSize(1000, 150), QPoint(100, 224)},
        {"a caret left of the frame", QRect(20, 200, 1, 20), QSize(200, 150), QPoint(100, 224)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint place = caretPopupPlace(c.caret, c.size, frame);
        EXPECT_EQ(place, c.expected);
        const QRect popup(place, c.size);
        // A popup larger than the frame cannot be contained, so only its expected corner is
        // checked.
        if (c.size.height() <= frame.height() && c.size.width() <= frame.width()) {
            EXPECT_TRUE(frame.contains(popup));
        }
    }
}

} // namespace
} // namespace lumivarka
