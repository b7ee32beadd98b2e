// Block element cards in a window's editor take the column's width from the
// first show on, whatever sizes the window passes through before it.

#include "app/EditorView.h"
#include "document/PaperDocument.h"
#include "document/ShareInfoProvider.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

const QString manuscript = uR"(<!-- lumivarka-abstract: en -->
## Abstract

We measure things with a sentence long enough to wrap across the card.

# Introduction

Text.

```python
print(1)
```
)"_s;

TEST(BlockElementColumn, CardsFitTheColumnFromTheFirstShow)
{
    static const LocalShareInfoProvider localFiles;
    for (const int width : {900, 1100}) {
        SCOPED_TRACE(width);
        PaperDocument paper(manuscript, PaperSettings{}, FileMap{}, FileMap{});
        QUndoStack undo;
        EditorView view(&paper, true, std::nullopt, &undo, localFiles);
        view.resize(width, 700);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        PaperColumnTextView* text = view.editor()->textView();
        // The cards are placed once the column has its width, however late
        // a busy machine gets there.
        const auto visibleCards = [&] {
            int shown = 0;
            for (const QWidget* child : text->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                shown += child->isVisible() ? 1 : 0;
            return shown;
        };
        lumivarka::testing::spinUntil(
            [&] { return text->document()->textWidth() == text->viewport()->width() && visibleCards() >= 2; });
        EXPECT_EQ(text->document()->textWidth(), text->viewport()->width());
        int cards = 0;
        for (const QWidget* child : text->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isVisible())
                continue;
            ++cards;
            EXPECT_LE(child->geometry().right(), text->viewport()->rect().right()) << child->metaObject()->className();
        }
        EXPECT_GE(cards, 2);
    }
}

} // namespace
} // namespace lumivarka
