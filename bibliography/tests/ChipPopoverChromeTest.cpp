// The pieces every chip popover is built from: a header that keeps both of
// its lines to one line each, and links and buttons that show their symbol
// only when they have one and stand out in the accent colour when asked to.

#include "bibliography/ChipActionButton.h"
#include "bibliography/ChipFooterLink.h"
#include "bibliography/ChipPopoverHeader.h"
#include "bibliography/ElidedLabel.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// The caption has 1 + 30 + 6 + 30 = 67 characters, with different letters at its two ends. Seeing
// both "@kk" and "zz" around an ellipsis therefore proves that the cut fell in the middle.
TEST(ChipPopoverChromeTest, AHeaderShortensALongCaptionInTheMiddleAndALongTitleAtItsEnd)
{
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    const QString caption = u"@"_s + QString(u'k').repeated(30) + u"middle"_s + QString(u'z').repeated(30);
    const QString title = u"A title far too long for the narrow popover it sits in"_s;
    auto* header = new ChipPopoverHeader(caption, title);
    auto* bare = new ChipPopoverHeader(QString(), u"Figure 1"_s);
    // Adding a header to the layout also makes the frame its parent, so the stack-held frame
    // deletes both headers.
    layout->addWidget(header);
    layout->addWidget(bare);
    // The fixed width forces the shortening; a free window would simply grow to fit the long
    // title.
    frame.setFixedWidth(180);
    frame.show();
    // The texts are read only once the window is on screen, because how much fits depends on the
    // width the layout hands out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    const QString shownCaption = header->captionLabel()->text();
    EXPECT_TRUE(shownCaption.startsWith(u"@kk"_s) && shownCaption.endsWith(u"zz"_s)) << shownCaption.toStdString();
    EXPECT_TRUE(shownCaption.contains(u'\u2026'));
    const QString shownTitle = header->titleLabel()->text();
    EXPECT_TRUE(shownTitle.startsWith(u"A title"_s) && shownTitle.endsWith(u'\u2026')) << shownTitle.toStdString();
    // Shortening changes only text(). The whole string stays in fullText() and in the tooltip.
    EXPECT_EQ(header->titleLabel()->fullText(), title);
    EXPECT_EQ(header->titleLabel()->toolTip(), title) << "the whole title stays readable";

    EXPECT_EQ(bare->captionLabel(), nullptr) << "an empty caption takes no line";
    EXPECT_EQ(bare->titleLabel()->text(), u"Figure 1"_s) << "a short title is shown whole";
}

TEST(ChipPopoverChromeTest, ALinkTooLongForItsRowEndsInAnEllipsis)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* link = new ChipFooterLink(u"Update to @a-rather-long-citation-key-2020"_s, std::nullopt, true, QString());
    auto* remove = new ChipFooterLink(u"Remove"_s, std::nullopt, false, QString());
    // With the Minimum policy the size hint is also the lower limit, so the layout can't squeeze
    // this link. The whole shortage in the 200 pixels falls on the long one.
    remove->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addWidget(link);
    layout->addStretch(1);
    layout->addWidget(remove);
    row.setFixedWidth(200);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    EXPECT_LT(link->width(), link->sizeHint().width()) << "the long link gives way";
    EXPECT_EQ(remove->width(), remove->sizeHint().width()) << "the short one is shown whole";
    EXPECT_EQ(link->text(), u"Update to @a-rather-long-citation-key-2020"_s) << "the title itself is kept";
}

TEST(ChipPopoverChromeTest, LinksAndButtonsShowTheirSymbolAndEmphasisAsAsked)
{
    // Declared before the widgets so that it is destroyed after them. Destroyed first, it would
    // try to delete children that live on the stack.
    QWidget parent;
    const QColor accentColor = parent.palette().color(QPalette::Highlight);
    // The alpha-first hex form, "#AARRGGBB", is the spelling searched for in the buttons' style
    // sheets below.
    const QString accent = accentColor.name(QColor::HexArgb);
    const ChipFooterLink plain(u"Remove"_s, std::nullopt, false, u"Delete this citation from the text"_s, &parent);
    const ChipFooterLink adding(u"Add to Library\u2026"_s, ChipSymbol::plus, true, u"Add it"_s, &parent);
    const ChipActionButton cancel(u"Cancel"_s, ChipSymbol::xmark, false, u"Keep the current target"_s, &parent);
    const ChipActionButton emphasized(u"Recompute"_s, ChipSymbol::plus, true, u"Run it"_s, &parent);

    // Both links have the same title, so a difference in width can come only from the symbol.
    EXPECT_LT(
        plain.sizeHint().width(), ChipFooterLink(u"Remove"_s, ChipSymbol::xmark, false, QString()).sizeHint().width())
        << "no symbol, only the title";
    EXPECT_NE(plain.color(), accentColor);
    EXPECT_EQ(adding.color(), accentColor);
    // A link tells its emphasis through color(), a button through its style sheet, hence the two
    // ways of checking.
    EXPECT_FALSE(cancel.styleSheet().contains(accent));
    EXPECT_TRUE(emphasized.styleSheet().contains(accent));
    EXPECT_EQ(plain.toolTip(), u"Delete this citation from the text"_s);
    // A link's accessible name is its title and its hint is the tooltip; a button offers its hint
    // as the accessible description.
    EXPECT_EQ(plain.accessibleName(), u"Remove"_s);
    EXPECT_EQ(cancel.accessibleDescription(), u"Keep the current target"_s);
}

} // namespace
} // namespace lumivarka
