#include "richtext/AttachmentRendering.h"
#include "RichTextTesting.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

const QString everyElement = uR"(<!-- lumivarka-abstract: en -->
## Abstract

A short abstract.

# Body

Text with [@k], [#fig1], $x^2$ and `{python} v`.

<!-- lumivarka-id: fig1 -->
![A figure](media/missing.png)

```python
print("hello")
```

<!-- lumivarka-caption: Numbers -->
| a | b |
|---|---|
| 1 | 2 |

```math
% caption: Energy
E = mc^2
```
)"_s;

} // namespace

TEST(AttachmentRenderingTest, EveryAttachmentHasASizeAndDraws)
{
    for (const PaperTheme& theme : {PaperTheme::standard(), richtexttest::printTheme()}) {
        const auto reading = richtexttest::read(everyElement, theme);
        QTextDocument& document = *reading.document;
        installAttachmentHandlers(document, theme);
        document.setTextWidth(600);
        AttachmentObjectHandler handler;
        int position = 0;
        int objects = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!isAttachmentFormat(fragment.charFormat()))
                    continue;
                ++objects;
                position = fragment.position();
                const QSizeF size = handler.intrinsicSize(&document, position, fragment.charFormat());
                EXPECT_GT(size.width(), 0) << "object at " << position << " in " << theme.rendersInteractiveChrome;
                EXPECT_GT(size.height(), 0) << "object at " << position << " in " << theme.rendersInteractiveChrome;
                // Print pictures are as wide as the theme's figure width says;
                // on screen elements fit the column.
                if (theme.rendersInteractiveChrome) {
                    EXPECT_LE(size.width(), 600) << "object at " << position;
                }
            }
        }
        EXPECT_GE(objects, 8) << theme.rendersInteractiveChrome;
        const QSizeF page = document.documentLayout()->documentSize();
        EXPECT_GT(page.height(), 300);

        QImage canvas(page.toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        document.drawContents(&painter);
        painter.end();
        int inked = 0;
        for (int y = 0; y < canvas.height(); y += 2) {
            for (int x = 0; x < canvas.width(); x += 2)
                inked += canvas.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        }
        EXPECT_GT(inked, 1000) << theme.rendersInteractiveChrome;
    }
}
