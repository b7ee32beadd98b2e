// A paper longer than any book opens: the first screen shows at once and the
// whole text lays out at the column's width, never at the narrow width the
// view has before it is shown.

#include "PaperEditorTesting.h"
#include "editor/LayoutPause.h"
#include "editor/PaperColumnTextView.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// Sections of prose with citations, cross-references and inline math.
QString manuscriptOfWords(int words)
{
    static const QStringList vocabulary{u"growth"_s, u"the"_s, u"of"_s, u"light"_s, u"plants"_s, u"measured"_s,
        u"under"_s, u"regime"_s, u"and"_s, u"effect"_s, u"size"_s, u"we"_s, u"report"_s, u"seedlings"_s};
    QString text;
    text.reserve(qsizetype(words) * 8);
    int written = 0;
    for (int section = 1; written < words; ++section) {
        text += u"# Section "_s + QString::number(section) + u"\n\n"_s;
        for (int paragraph = 0; paragraph < 10; ++paragraph) {
            for (int i = 0; i < 100; ++i, ++written) {
                text += vocabulary[(written * 7 + i) % vocabulary.size()];
                text += u' ';
            }
            text += u"[@key1] and $x_1$ (see [#fig1]).\n\n"_s;
        }
    }
    return text;
}

TEST(LongManuscript, HalfAMillionWordsOpenAndLayOutAtTheColumnWidth)
{
    const QString manuscript = manuscriptOfWords(500'000);
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    QElapsedTimer clock;
    clock.start();
    editortest::showPaperEditor(controller, manuscript, paper, editor);
    QTextDocument* document = editor->textView()->document();
    ASSERT_GT(document->characterCount(), 2'500'000);
    EXPECT_GT(document->documentLayout()->blockBoundingRect(document->firstBlock()).height(), 0);

    // The first screen is laid out, the rest follows in steps; what the
    // window shows as the opening's progress says so.
    const double opening = layoutProgress(*document);
    EXPECT_GT(opening, 0);
    EXPECT_LT(opening, 0.5);

    // The event loop lays out the rest.
    EXPECT_TRUE(QTest::qWaitFor([&] { return layoutProgress(*document) == 1; }, 240'000));
    const QSizeF size = document->documentLayout()->documentSize();
    EXPECT_GE(document->textWidth(), 400);
    // About 45,000 lines of the column; a layout at the placeholder width
    // would be over thirty million pixels tall.
    EXPECT_GT(size.height(), 500'000);
    EXPECT_LT(size.height(), 5'000'000);
    // A hang, not a speed check: before, such a paper never opened.
    EXPECT_LT(clock.elapsed(), 240'000);
}

} // namespace
