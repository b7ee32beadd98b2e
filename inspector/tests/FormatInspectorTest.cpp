// The format inspector's rows over a real paper: what they show, what they
// write and which of them are offered.

#include "inspector/FormatInspector.h"

#include "document/PaperDocument.h"
#include "formkit/MenuRow.h"
#include "formkit/ToggleRow.h"
#include "inspector/LengthLimitRow.h"
#include "inspector/LengthLimitsGroup.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// The inspector is declared after the paper it points to and is therefore destroyed before it.
class FormatInspectorTest : public ::testing::Test {
protected:
    // Can be called repeatedly. The old inspector is dropped first because it was built on a plain
    // pointer to the paper replaced in the next line.
    void open(const QString& manuscript, PaperSettings settings = {}, bool editable = true, bool counts = true)
    {
        inspector.reset();
        paper = std::make_unique<PaperDocument>(manuscript, settings, FileMap{}, FileMap{});
        inspector = std::make_unique<FormatInspector>(paper.get(), editable, counts);
        inspector->resize(320, 900);
        inspector->show();
    }
    // Clicks the real button, so a disabled row does not react.
    void flip(const QString& label) { inspector->toggle(label)->toggle()->click(); }
    // Triggers the menu action directly, without going through the row's button. A missing option
    // is recorded as a failure instead of passing unnoticed.
    void choose(const QString& label, const QString& option)
    {
        for (QAction* item : inspector->menu(label)->menu()->actions())
            if (item->text() == option)
                return item->trigger();
        ADD_FAILURE() << "no option " << option.toStdString();
    }

    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<FormatInspector> inspector;
};

// Each choice is checked in the paper's settings, not just in the row. The line spacing is left
// unset, so "1.2" is how the default shows.
TEST_F(FormatInspectorTest, MenusShowAndWriteTheirFields)
{
    PaperSettings settings;
    settings.typeface = EditorTypeface::serif;
    open(u"Text"_s, settings);
    EXPECT_EQ(inspector->menu(u"Typeface"_s)->currentTitle(), u"Serif"_s);
    EXPECT_EQ(inspector->menu(u"Line spacing"_s)->currentTitle(), u"1.2"_s);
    QStringList languages;
    for (const QAction* item : inspector->menu(u"Language"_s)->menu()->actions())
        languages.append(item->text());
    EXPECT_EQ(languages, (QStringList{u"English"_s, u"Deutsch"_s, u"Français"_s, u"Español"_s}));

    choose(u"Language"_s, u"Deutsch"_s);
    EXPECT_EQ(paper->settings().language, DocumentLanguage::german);
    choose(u"Line spacing"_s, u"2.0"_s);
    EXPECT_EQ(paper->settings().lineSpacing, LineSpacing::doubled);
    choose(u"Cross-references"_s, u"Short (Fig. 3)"_s);
    EXPECT_EQ(paper->settings().crossReferenceStyle, CrossReferenceStyle::shortForm);
    EXPECT_EQ(inspector->menu(u"Cross-references"_s)->currentTitle(), u"Short (Fig. 3)"_s);
}

// The Preprint switch has no field of its own: it is on while at least one of the three marks is.
// Turning it on sets all three.
TEST_F(FormatInspectorTest, PreprintSwitchesAllThreeMarksAndHidesThemWhenTheLastGoesOff)
{
    open(u"Text"_s);
    const QStringList marks{u"Line numbers"_s, u"Not-peer-reviewed notice"_s, u"Date & DOI stamp"_s};
    for (const QString& mark : marks)
        EXPECT_FALSE(inspector->isRowShown(mark));
    flip(u"Preprint"_s);
    EXPECT_EQ(paper->settings().preprint, (PreprintOptions{true, true, true}));
    for (const QString& mark : marks)
        EXPECT_TRUE(inspector->isRowShown(mark));

    // Two marks go off and the switch stays on; the third takes it to off and hides the rows
    // again.
    flip(u"Line numbers"_s);
    flip(u"Not-peer-reviewed notice"_s);
    EXPECT_TRUE(inspector->toggle(u"Preprint"_s)->isOn()) << "the stamp is still on";
    flip(u"Date & DOI stamp"_s);
    EXPECT_EQ(paper->settings().preprint, PreprintOptions{});
    EXPECT_FALSE(inspector->toggle(u"Preprint"_s)->isOn());
    EXPECT_FALSE(inspector->isRowShown(u"Line numbers"_s));
}

// Separates what the row shows from what is stored. Under VANCOUVER the row reads on and locked
// while appendBibliography stays false, which is why returning to APA shows off again.
TEST_F(FormatInspectorTest, NumericStylesLockTheBibliographyWithoutChangingIt)
{
    PaperSettings settings;
    settings.appendBibliography = false;
    open(u"Text"_s, settings);
    EXPECT_FALSE(inspector->toggle(u"Bibliography"_s)->isOn());
    choose(u"Citation style"_s, u"VANCOUVER"_s);
    EXPECT_EQ(paper->settings().citationStyle, CitationStyle::vancouver);
    ToggleRow* bibliography = inspector->toggle(u"Bibliography"_s);
    EXPECT_TRUE(bibliography->isOn());
    EXPECT_TRUE(bibliography->isLocked());
    EXPECT_EQ(bibliography->noteLabel()->text(), u"Required by VANCOUVER"_s);
    EXPECT_FALSE(paper->settings().appendBibliography);

    choose(u"Citation style"_s, u"APA"_s);
    EXPECT_FALSE(bibliography->isOn()) << "the stored value shows again";
    EXPECT_FALSE(bibliography->isLocked());
}

// One manuscript and whether it holds a figure or table that the lists could name.
struct OfferCase {
    const char* name;
    QString manuscript;
    bool offered;
};

// An image inside a code fence is literal text and does not count. A table is recognised by its
// delimiter row, with or without colons and spaces.
TEST_F(FormatInspectorTest, ListsOfFiguresAndTablesAreOfferedForPapersThatHaveThem)
{
    const std::vector<OfferCase> cases{
        {"plain text", u"Just words.\n"_s, false},
        {"an image line", u"Text\n\n![A cat](media/cat.png)\n"_s, true},
        {"an image inside a code fence", u"```\n![A cat](media/cat.png)\n```\n"_s, false},
        {"a pipe table", u"| a | b |\n|---|---|\n| 1 | 2 |\n"_s, true},
        {"a delimiter row with colons and spaces", u"| a |\n| :--- |\n"_s, true},
    };
    for (const OfferCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatInspector::hasFiguresOrTables(row.manuscript), row.offered);
    }

    // The field is on while the paper has nothing to list: the row hides, but must not clear the
    // setting.
    PaperSettings settings;
    settings.includeFigureTableLists = true;
    open(u"Just words."_s, settings);
    EXPECT_FALSE(inspector->isRowShown(u"Lists of figures & tables"_s));
    EXPECT_TRUE(paper->settings().includeFigureTableLists) << "a hidden row keeps its field";
    // The inspector is not rebuilt here, so the row has to appear in answer to the paper's change.
    paper->setManuscript(u"| a | b |\n|---|---|\n"_s);
    EXPECT_TRUE(inspector->isRowShown(u"Lists of figures & tables"_s));
}

TEST_F(FormatInspectorTest, TheLogoRowNeedsALogoWithAValue)
{
    PaperSettings settings;
    // A value of blanks counts as no logo, although the field exists.
    settings.titlePage.customFields = {MetadataField{QUuid::createUuid(), u"Logo"_s, u"   "_s}};
    open(u"Text"_s, settings);
    EXPECT_FALSE(inspector->isRowShown(u"Logo on every page"_s));
    settings.titlePage.customFields.first().value = u"media/logo.png"_s;
    // Settings are handed over as a whole; changing the local copy alone would not reach the
    // paper.
    paper->setSettings(settings);
    EXPECT_TRUE(inspector->isRowShown(u"Logo on every page"_s));
}

// The last argument of open() says whether counts are shown; without them the group is not created
// and the accessor returns null.
TEST_F(FormatInspectorTest, LengthLimitsAreOfferedWhileCountsAreShown)
{
    open(u"Text"_s, {}, true, false);
    EXPECT_EQ(inspector->lengthLimits(), nullptr);

    open(u"Text"_s);
    ASSERT_NE(inspector->lengthLimits(), nullptr);
    QLineEdit* field = inspector->lengthLimits()->manuscriptRow()->field();
    field->setFocus();
    // Typed key by key without Return or leaving the field, so the limit must be stored while
    // typing. The text must also survive the updates that each stored value sets off.
    QTest::keyClicks(field, u"1500"_s);
    EXPECT_EQ(paper->settings().manuscriptLengthLimit, (LengthLimit{1500, LengthUnit::words}));
    EXPECT_EQ(field->text(), u"1500"_s);
}

// Disabled controls are only the first barrier. The test also goes around them, and the settings
// must stay equal to the copy taken at the start.
TEST_F(FormatInspectorTest, ReadOnlyPapersCannotBeChangedHere)
{
    open(u"Text"_s, {}, false);
    const PaperSettings before = paper->settings();
    EXPECT_FALSE(inspector->toggle(u"Page numbers"_s)->toggle()->isEnabled());
    EXPECT_FALSE(inspector->menu(u"Typeface"_s)->button()->isEnabled());
    // Even a choice that reaches the rows changes nothing.
    choose(u"Typeface"_s, u"Serif"_s);
    // A click on the disabled button would do nothing, so the row's signal is sent by hand to
    // reach the code behind it.
    Q_EMIT inspector->toggle(u"Page numbers"_s)->toggled(false);
    EXPECT_EQ(paper->settings(), before);
    // The rows must also fall back to the stored values and not keep showing the refused choice.
    EXPECT_EQ(inspector->menu(u"Typeface"_s)->currentTitle(), u"Sans"_s);
    EXPECT_TRUE(inspector->toggle(u"Page numbers"_s)->isOn());

    // The same inspector becomes usable without being rebuilt; page numbers were on, so one flip
    // stores false.
    inspector->setEditable(true);
    flip(u"Page numbers"_s);
    EXPECT_FALSE(paper->settings().showsPageNumbers);
}

} // namespace
} // namespace lumivarka
