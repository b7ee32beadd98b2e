/*
 * Drives the author card and its metadata rows through menu actions, key presses and clicks, then
 * compares stored values, emitted signals and the widgets on view. Values and signals are checked
 * right after an action, while rows that should appear, and the change between chips and text, are
 * awaited with spinUntil. The ORCID check, the keyword splitting and the drag preview are static
 * functions and are called without building a widget.
 */
#include "panels/AuthorCardView.h"

#include "formkit/LabeledFieldRow.h"
#include "panels/MetadataFieldRow.h"
#include "testing/MenuTesting.h"
#include "testing/Waiting.h"
#include "theme/PlatformColors.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::menuItem;
using lumivarka::testing::menuTitles;
using lumivarka::testing::spinUntil;

namespace {

} // namespace

// Blank text is not an error, so an untouched field gives no complaint. Spaces and tabs around the
// number are forgiven but a trailing newline is not. An X passes in either case at the end and
// fails at the start. The last row holds Arabic-Indic digits in the right pattern, which a check
// for any Unicode digit would let through.
TEST(AuthorCardViewTest, OrcidCheckAcceptsOnlyFourGroupsOfFour)
{
    const struct {
        const char* orcid;
        bool invalid;
    } cases[] = {
        {"", false},
        {" \t ", false},
        {"0000-0002-1825-0097", false},
        {"0000-0002-1694-233X", false},
        {"0000-0002-1694-233x", false},
        {"  0000-0002-1825-0097\t", false},
        {"0000000218250097", true},
        {"0000-0002-1825-009", true},
        {"0000-0002-1825-00977", true},
        {"X000-0002-1825-0097", true},
        {"0000-0002-1825-0097\n", true},
        {"https://orcid.org/0000-0002-1825-0097", true},
        {"٠٠٠٠-٠٠٠٢-١٨٢٥-٠٠٩٧", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.orcid);
        EXPECT_EQ(AuthorCardView::isInvalidOrcid(QString::fromUtf8(row.orcid)), row.invalid);
    }
}

// The label "E-mail" is recognised as the email kind in spite of its hyphen, so the German menu
// leaves that kind out, while city is still offered. ORCID, Corresponding author and Custom… keep
// their English titles in a German document.
TEST(AuthorCardViewTest, TheAddMenuOffersWhatThePersonLacks)
{
    AuthorEntry author;
    author.name = u"Ada"_s;
    author.fields.append(MetadataField{.label = u"E-mail"_s, .value = u"ada@example.org"_s});
    author.fields.append(MetadataField{.label = u"Pet"_s, .value = u"Cat"_s});
    AuthorCardView card(author, {.language = DocumentLanguage::german});
    // The titles are a snapshot. After each change the test asks the card for its menu again,
    // because the offer depends on what the person has by then.
    QStringList titles = menuTitles(*card.addMenu());
    EXPECT_EQ(titles.first(), u"ORCID"_s);
    EXPECT_EQ(titles[1], u"Corresponding author"_s);
    EXPECT_FALSE(titles.contains(label(MetadataKind::email, DocumentLanguage::german)));
    EXPECT_TRUE(titles.contains(label(MetadataKind::city, DocumentLanguage::german)));
    EXPECT_EQ(titles.last(), u"Custom…"_s);
    EXPECT_EQ(titles[titles.size() - 2], u"-"_s);

    QSignalSpy edits(&card, &AuthorCardView::edited);
    menuItem(*card.addMenu(), label(MetadataKind::city, DocumentLanguage::german))->trigger();
    ASSERT_EQ(edits.count(), 1);
    const auto edited = edits.last().first().value<AuthorEntry>();
    // The field carries the English label whatever language the menu showed.
    EXPECT_EQ(edited.fields.last().label, label(MetadataKind::city));
    // E-mail and Pet were there before, so city makes the third row.
    ASSERT_TRUE(spinUntil([&] { return card.fieldRows().size() == 3; }));
    EXPECT_FALSE(menuTitles(*card.addMenu()).contains(label(MetadataKind::city, DocumentLanguage::german)));

    menuItem(*card.addMenu(), u"Corresponding author"_s)->trigger();
    EXPECT_TRUE(card.author().isCorresponding);
    ASSERT_TRUE(spinUntil([&] { return card.correspondingRow() != nullptr; }));
    EXPECT_FALSE(menuTitles(*card.addMenu()).contains(u"Corresponding author"_s));
}

TEST(AuthorCardViewTest, OrcidRowShowsItsMessageAndRemovesCleanly)
{
    AuthorEntry author;
    AuthorCardView card(author, {});
    // A child of a window that is not shown reports itself as invisible, so without this the
    // message could not be seen to appear.
    card.show();
    EXPECT_EQ(card.orcidRow(), nullptr);
    menuItem(*card.addMenu(), u"ORCID"_s)->trigger();
    ASSERT_TRUE(spinUntil([&] { return card.orcidRow() != nullptr; }));
    EXPECT_FALSE(card.orcidMessage()->isVisible());
    // The spy starts after the menu action, so it records the typing alone.
    QSignalSpy edits(&card, &AuthorCardView::edited);
    // Half a number is stored as typed and flagged at once. The second part completes
    // 0000-0002-1825-0097, and the message goes away without the field being left.
    QTest::keyClicks(card.orcidRow()->field(), u"0000-0002"_s);
    EXPECT_TRUE(card.orcidMessage()->isVisible());
    EXPECT_EQ(card.author().orcid, u"0000-0002"_s);
    QTest::keyClicks(card.orcidRow()->field(), u"-1825-0097"_s);
    EXPECT_FALSE(card.orcidMessage()->isVisible());
    EXPECT_EQ(edits.last().at(1).toString(), u"orcid"_s);
}

// The card only asks for a role change. Choosing collaborator emits one request and the card's
// author stays an investigator until the host acts on it.
TEST(AuthorCardViewTest, RoleMenuAsksTheHostAndNeverChangesTheRoleItself)
{
    AuthorEntry author;
    author.role = ContributorRole::investigator;
    AuthorCardView card(author, {.index = 2, .canMoveUp = true, .offersRoleMenu = true});
    EXPECT_NE(card.dragHandle(), nullptr);
    // Only canMoveUp is set in the options, so the down button has to be disabled.
    EXPECT_TRUE(card.moveUpButton()->isEnabled());
    EXPECT_FALSE(card.moveDownButton()->isEnabled());
    QSignalSpy roles(&card, &AuthorCardView::roleChangeRequested);
    const QList<QAction*> items = card.roleMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[1]->isChecked());
    // Triggering a ticked action would normally untick it. Choosing the role the person already
    // has must keep the tick and send no request.
    items[1]->trigger();
    EXPECT_TRUE(items[1]->isChecked()) << "the current role stays ticked";
    EXPECT_EQ(roles.count(), 0);
    items[2]->trigger();
    ASSERT_EQ(roles.count(), 1);
    EXPECT_EQ(roles.first().first().value<ContributorRole>(), ContributorRole::collaborator);
    EXPECT_EQ(card.author().role, ContributorRole::investigator);
}

// Commas and semicolons both separate, the pieces are trimmed and blank ones are dropped, but the
// two spaces inside "machine  learning" survive.
TEST(MetadataFieldRowTest, KeywordTokensAndTheirRemoval)
{
    EXPECT_EQ(MetadataFieldRow::keywordTokens(u"triage, ;machine  learning;;\tAI ,"_s),
        (QStringList{u"triage"_s, u"machine  learning"_s, u"AI"_s}));
    EXPECT_TRUE(MetadataFieldRow::keywordTokens(u" , ; "_s).isEmpty());
    // Removal counts tokens from 0 and joins the rest with a comma and a space: taking token 1 out
    // of "a;b , c" leaves "a, c". Index 5 is past the end and removes nothing, yet the text is
    // still rewritten from "a;b" to "a, b".
    EXPECT_EQ(MetadataFieldRow::removingToken(u"a;b , c"_s, 1), u"a, c"_s);
    EXPECT_EQ(MetadataFieldRow::removingToken(u"a;b"_s, 5), u"a, b"_s);
}

// The label picks the editor, except that Keywords also looks at the value: "a, b" gives chips,
// while " ; " holds no keyword and gives a text field. Only Pet, which names no known kind, has a
// label that can be edited.
TEST(MetadataFieldRowTest, RowsFollowTheKindTheLabelNames)
{
    const struct {
        const char* label;
        const char* value;
        const char* widget;
        bool labelEditable;
    } cases[] = {
        {"Pet", "Cat", "QLineEdit", true},
        {"Email", "a@b.org", "QLineEdit", false},
        {"Funding", "Grant 1", "QPlainTextEdit", false},
        {"Date", "2026-06-01", "QLineEdit", false},
        {"Keywords", "a, b", "QWidget", false},
        {"Keywords", " ; ", "QLineEdit", false},
        {"Logo", "media/l.png", "QPushButton", false},
        {"Logo (dark)", "", "QPushButton", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        MetadataFieldRow fieldRow({.label = QString::fromUtf8(row.label), .value = QString::fromUtf8(row.value)},
            MetadataScope::document, 84, DocumentLanguage::english);
        // className() names the exact class, so an editor swapped for a subclass with its own
        // Q_OBJECT fails here even if it behaves the same.
        EXPECT_STREQ(fieldRow.valueEditor()->metaObject()->className(), row.widget);
        EXPECT_EQ(qobject_cast<QLineEdit*>(fieldRow.labelEditor()) != nullptr, row.labelEditable);
    }
    // With a blank label there is no name to put in the tool tip, so it falls back to the general
    // wording.
    MetadataFieldRow blank({.label = u"  "_s}, MetadataScope::author, 84, std::nullopt);
    EXPECT_EQ(blank.removeButton()->toolTip(), u"Remove field"_s);
}

TEST(MetadataFieldRowTest, KeywordsTypedIntoTheFieldShowAsChipsOnceTheFieldIsLeft)
{
    MetadataFieldRow row({.label = u"Keywords"_s}, MetadataScope::document, 84, DocumentLanguage::english);
    row.show();
    row.activateWindow();
    // A widget gets keyboard focus only in an active window, and the passes below wait for
    // hasFocus().
    ASSERT_TRUE(QTest::qWaitForWindowActive(&row));
    // Empty, then typed into and confirmed; then opened as text again by a
    // click on the chips and confirmed once more.
    const QString typed[] = {u"reefs; heat"_s, u", corals"_s};
    for (const QString& text : typed) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_FALSE(row.showsChips());
        // The value editor is fetched anew in each pass, because the row changes it between a text
        // field and chips.
        auto* field = qobject_cast<QLineEdit*>(row.valueEditor());
        ASSERT_NE(field, nullptr);
        field->setFocus();
        ASSERT_TRUE(spinUntil([&] { return field->hasFocus(); }));
        // Puts the caret at the end without selecting, so the second text is appended. The result
        // "reefs; heat, corals" keeps both separators as they were typed.
        field->end(false);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return row.showsChips(); }));
        QTest::mouseClick(row.valueEditor(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !row.showsChips(); }));
    }
    EXPECT_EQ(row.field().value, u"reefs; heat, corals"_s);
}

// The cases share one row, so their order matters: the last two expect the date left by the third.
// German and ISO spellings are all stored in ISO form, and text that gives no date leaves the
// stored value alone.
TEST(MetadataFieldRowTest, DatesAreStoredWhenConfirmedAndOnlyWhenTheyParse)
{
    MetadataFieldRow row(
        {.label = u"Date"_s, .value = QString()}, MetadataScope::document, 84, DocumentLanguage::german);
    row.show();
    QSignalSpy edits(&row, &MetadataFieldRow::fieldEdited);
    auto* field = qobject_cast<QLineEdit*>(row.valueEditor());
    ASSERT_NE(field, nullptr);
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"31.12.2025", "2025-12-31"},
        {"2025-12-30", "2025-12-30"},
        {"29. Dezember 2025", "2025-12-29"},
        {"no date", "2025-12-29"},
        {"", "2025-12-29"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        // Selecting everything makes the typed text replace the old. An empty string sends no
        // keys, so that case deletes the selection with Backspace.
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(test.typed));
        if (QString::fromUtf8(test.typed).isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(row.field().value, QString::fromUtf8(test.stored));
    }
    // After the rejected input the field is back to the stored date in its long German form. Five
    // confirmations gave three edits, one for each date that parsed.
    EXPECT_EQ(field->text(), u"29. Dezember 2025"_s);
    EXPECT_EQ(edits.count(), 3);
}

// The drag preview: 280 points of card (and its shadow), the position badge
// drawn in the accent colour only with a position, taller with an
// affiliation.
TEST(AuthorCardViewTest, TheDragPreviewShowsBadgeNameAndAffiliation)
{
    AuthorEntry person;
    person.name = u"Ada Lovelace"_s;
    const QImage plain = AuthorCardView::dragPreview(person, std::nullopt, 1.0);
    person.affiliation = u"Analytical Society"_s;
    const QImage numbered = AuthorCardView::dragPreview(person, 2, 1.0);
    EXPECT_EQ(numbered.width(), 280 + 16);
    EXPECT_GT(numbered.height(), plain.height()) << "the affiliation takes a line";
    // Counts nearly opaque, strongly coloured pixels close to the accent hue in the leftmost 60
    // columns, which hold the badge. The limits on alpha and saturation keep the shadow and the
    // grey text out of the count.
    const auto accentPixels = [](const QImage& image) {
        const QColor accent = PlatformColors::controlAccentColor();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < 60; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() > 200 && std::abs(pixel.hue() - accent.hue()) < 12 && pixel.saturation() > 80)
                    ++count;
            }
        }
        return count;
    };
    EXPECT_GT(accentPixels(numbered), 3) << "the badge's number";
    EXPECT_EQ(accentPixels(plain), 0) << "no position, no badge";
    // The scale multiplies the pixel size: 296 points at 2.0 make 592 pixels.
    EXPECT_EQ(AuthorCardView::dragPreview(person, 2, 2.0).width(), (280 + 16) * 2) << "sharp on dense screens";
}
