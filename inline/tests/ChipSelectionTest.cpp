#include "MentionFixture.h"

#include "elements/EmbeddedElements.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::mentiontest;

namespace {

class ChipSelectionTest : public MentionFixture { };

} // namespace

TEST_F(ChipSelectionTest, ChipsInTheSelectionDrawSelected)
{
    PaperSettings settings;
    settings.references = {reference(u"doe2020"_s, u"Doe, Jane"_s, 2020, u"A"_s)};
    open(u"[@doe2020] and [@doe2020]"_s, settings);
    ASSERT_EQ(characterAt(document(), 0), QChar::ObjectReplacementCharacter);
    const int second = textLength(document()) - 1;
    ASSERT_EQ(characterAt(document(), second), QChar::ObjectReplacementCharacter);
    // Equal chips share their attachment: the look goes by place.
    ASSERT_NE(chipAt(0), nullptr);
    EXPECT_EQ(chipAt(0), chipAt(second));
    ChipSelection& chips = mentions->chipSelection();

    const struct {
        TextRange selection;
        bool focused;
        bool chipsOnly;
        bool firstSelected;
        bool lastSelected;
    } cases[] = {
        {{0, 1}, true, true, true, false}, // one chip alone
        {{0, 3}, true, false, true, false}, // a chip and text: the text keeps the fill
        {{0, second + 1}, true, false, true, true}, {{second, 1}, true, true, false, true},
        {{1, 0}, true, false, false, false}, // a caret beside a chip selects nothing
        {{0, 1}, false, false, false, false}, // without focus nothing draws selected
    };
    for (const auto& testCase : cases) {
        text()->setSelection(testCase.selection);
        EXPECT_EQ(chips.updateChipSelection(testCase.focused), testCase.chipsOnly) << testCase.selection.location;
        EXPECT_EQ(chips.selectedChips().contains(0), testCase.firstSelected) << testCase.selection.location;
        EXPECT_EQ(chips.selectedChips().contains(second), testCase.lastSelected) << testCase.selection.location;
    }
}

TEST_F(ChipSelectionTest, ASelectionOverParagraphsFindsEveryChipInItOnce)
{
    PaperSettings settings;
    settings.references = {reference(u"doe2020"_s, u"Doe, Jane"_s, 2020, u"A"_s)};
    // Two equal chips side by side share one run of the text; an unknown key
    // has a look of its own.
    open(u"[@doe2020][@doe2020] and [@nobody]\n\nThen [@doe2020] end"_s, settings);
    const QString shown = plain();
    QList<int> all;
    for (int i = 0; i < shown.size(); ++i) {
        if (shown[i] == QChar::ObjectReplacementCharacter)
            all.append(i);
    }
    ASSERT_EQ(all.size(), 4);
    ASSERT_EQ(all[1], all[0] + 1);
    ChipSelection& chips = mentions->chipSelection();

    const struct {
        TextRange selection;
        QList<int> selected;
    } cases[] = {
        {{0, int(shown.size())}, all}, // across both paragraphs
        {{all[1], all[3] - all[1]}, {all[1], all[2]}}, // from the second of the pair, up to the last chip
        {{all[0] + 1, 0}, {}}, // a caret between the pair
        {{all[2] + 1, all[3] + 1 - (all[2] + 1)}, {all[3]}}, // the second paragraph only
    };
    for (const auto& testCase : cases) {
        text()->setSelection(testCase.selection);
        chips.updateChipSelection(true);
        EXPECT_EQ(chips.selectedChips(), testCase.selected) << testCase.selection.location;
    }
}

TEST_F(ChipSelectionTest, FocusLeavingClearsTheSelectedLook)
{
    open(u"See [@k] here"_s, PaperSettings{});
    QLineEdit elsewhere;
    elsewhere.show();
    text()->activateWindow();
    text()->setFocus();
    QTest::qWait(10);
    const int chip = int(plain().indexOf(QChar::ObjectReplacementCharacter));
    ASSERT_GE(chip, 0);
    text()->setSelection({chip, 1});
    QTest::qWait(10);
    ASSERT_TRUE(text()->hasFocus());
    EXPECT_EQ(mentions->chipSelection().selectedChips(), QList<int>{chip});
    EXPECT_TRUE(mentions->chipSelection().isChipsOnly());

    elsewhere.activateWindow();
    elsewhere.setFocus();
    QFocusEvent focusOut(QEvent::FocusOut);
    QCoreApplication::sendEvent(text(), &focusOut);
    QTest::qWait(10);
    EXPECT_EQ(text()->selection(), (TextRange{chip, 1}));
    EXPECT_TRUE(mentions->chipSelection().selectedChips().isEmpty());
    EXPECT_FALSE(mentions->chipSelection().isChipsOnly());
}

TEST_F(ChipSelectionTest, AChipsOnlySelectionHidesTheSelectionFillThroughTheBlockRing)
{
    PaperSettings settings;
    settings.id = QUuid::createUuid();
    server.answer("/api/", {.body = "Nothing here.", .contentType = "text/plain"});
    ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, u"See [@k] here"_s, paper, editor, settings));
    // As a window builds its editor: the block elements first, then the mentions.
    auto* elements = new EmbeddedElements(editor.get());
    mentions = new MentionElements(editor.get(), server.url(u"/api/"_s), std::make_unique<NoZoteroDesktop>());
    text()->activateWindow();
    text()->setFocus();
    QTest::qWait(20);
    const int chip = int(plain().indexOf(QChar::ObjectReplacementCharacter));
    ASSERT_GE(chip, 0);

    text()->setSelection({chip, 1});
    QTest::qWait(10);
    ASSERT_TRUE(mentions->chipSelection().isChipsOnly());
    EXPECT_TRUE(elements->selectionRing().isHighlightSuppressed());

    text()->setSelection({0, chip + 1}); // text as well: the fill comes back
    QTest::qWait(10);
    EXPECT_FALSE(mentions->chipSelection().isChipsOnly());
    EXPECT_FALSE(elements->selectionRing().isHighlightSuppressed());
}
