// Following a supplement cross-reference shows the supplement: a copy outside
// the package opens in the desktop's application for it.

#include "WritingWindow.h"
#include "app/EditorView.h"
#include "document/PaperDocument.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"

#include <QDesktopServices>
#include <QFile>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using apptest::spinUntil;

// Stands in for the desktop: what QDesktopServices::openUrl was given.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

class WindowSupplementsTest : public apptest::WritingWindowTest {
protected:
    void SetUp() override
    {
        WritingWindowTest::SetUp();
        QDesktopServices::setUrlHandler(u"file"_s, &desktop, "open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(u"file"_s);
        WritingWindowTest::TearDown();
    }

    DesktopRecorder desktop;
};

TEST_F(WindowSupplementsTest, AReferenceShowsACopyOfItsSupplement)
{
    ASSERT_NE(openPaper(u"See the data.\n"_s), nullptr);
    PaperDocument& paper = *window->document();
    paper.addSupplement("a,b\n1,2\n", u"data.csv"_s); // not the one followed
    const Supplement second = paper.addSupplement("other", u"notes.txt"_s);
    // As a tapped cross-reference chip in the window's text asks for it.
    const auto follow = [this](const QString& reference) {
        Q_EMIT window->editorView()->editor()->textView()->referenceTapped(reference);
    };

    // A reference to no supplement: nothing.
    follow(u"supp-missing"_s);
    EXPECT_TRUE(desktop.opened.isEmpty());

    follow(second.anchor());
    // Without a previewer on the desktop, the text opens in its application.
    ASSERT_TRUE(spinUntil([&] { return !desktop.opened.isEmpty(); }));
    ASSERT_EQ(desktop.opened.size(), 1);
    const QString copy = desktop.opened[0].toLocalFile();
    EXPECT_FALSE(copy.startsWith(path)) << "the copy lives outside the package";
    QFile shown(copy);
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    EXPECT_EQ(shown.readAll(), "other");
}

} // namespace
} // namespace lumivarka

#include "WindowSupplementsTest.moc"
