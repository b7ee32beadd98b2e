// The picker list on its own: what a query finds, what a row shows, the
// clicks and keys that pick, and what it says when there is nothing to show.

#include "bibliography/CitationPickerList.h"
#include "bibliography/ElidedLabel.h"
#include "bibliography/tests/ReferenceWork.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

using bibliographytest::work;

Reference article(const QString& key, const QString& author, qint64 year, const QString& title, const QString& journal)
{
    Reference reference = work(key, author, year, title);
    reference.entryType = u"article"_s;
    reference.fields.insert(u"journal"_s, journal);
    return reference;
}

// The text of the label named `name` in row `row`; none when the row has no
// such label.
std::optional<QString> rowText(const CitationPickerList& picker, int row, const char* name)
{
    // Either lookup can come back null, for a row with no widget or a row with no such label, and
    // both give an empty result. Tests can thus compare "no line" directly with std::nullopt.
    const QWidget* widget = picker.rowWidget(row);
    const QLabel* label = widget != nullptr ? widget->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    if (label == nullptr)
        return std::nullopt;
    // An elided label may show a shortened text that depends on the width, so its full text is the
    // one compared.
    if (const auto* elided = qobject_cast<const ElidedLabel*>(label))
        return elided->fullText();
    return label->text();
}

// The row's rectangle is in viewport coordinates, so the viewport gets the click.
void clickRow(CitationPickerList& picker, int row)
{
    QTest::mouseClick(picker.list()->viewport(), Qt::LeftButton, Qt::NoModifier,
        picker.list()->visualItemRect(picker.list()->item(row)).center());
}

// The query is split at spaces and each word must turn up somewhere, not all in the same field.
// "2020  sheep" finds one word in the year and the other in the title; "sheep goats" fails on its
// second word.
TEST(CitationPickerListTest, AQueryMatchesEveryWordAnywhereInTheEntry)
{
    const Reference reference = work(u"smith2020"_s, u"Smith, Jane and Doe, John"_s, 2020, u"Counting Sheep"_s);
    struct Row {
        const char* name;
        QString query;
        bool matches;
    };
    const QList<Row> rows{
        {"Empty", u""_s, true},
        {"KeyPart", u"ith20"_s, true},
        {"AuthorLabelAnyCase", u"smith & doe"_s, true},
        {"YearAndTitleWords", u"2020  sheep"_s, true},
        {"OneWordMissing", u"sheep goats"_s, false},
        {"OtherYear", u"2021"_s, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(citationPickerMatches(reference, row.query), row.matches) << row.name;
    EXPECT_EQ(citationPickerYear(reference, u"b"_s), u"2020b"_s);
    // Year 0 stands for no year, and a suffix alone is not shown: the result is empty, not "b".
    EXPECT_EQ(citationPickerYear(work(u"k"_s, u"A"_s, 0, u"T"_s), u"b"_s), QString()) << "no year, no suffix";
}

// The keyboard stays in the search field throughout, and the field passes arrows and Return on to
// the list. With b preselected in row 1, Down moves to row 2 and Return picks c.
TEST(CitationPickerListTest, ArrowsAndReturnInTheFieldPickTheSelectedRow)
{
    CitationPickerOptions options;
    options.title = u"Citation"_s;
    options.references = {work(u"a"_s, u"Alpha, Ann"_s, 2020, u"First"_s),
        work(u"b"_s, u"Alpha, Ann"_s, 2020, u"Second"_s), work(u"c"_s, u"Gamma, Gil"_s, 0, u"Third"_s)};
    // a and b have the same author and year, so only the suffix tells their chip labels apart.
    options.yearSuffixes = {{u"a"_s, u"a"_s}, {u"b"_s, u"b"_s}};
    options.currentKey = u"b"_s;
    options.offersAddNew = true;
    CitationPickerList picker(options);
    QStringList picked;
    QObject::connect(
        &picker, &CitationPickerList::picked, [&](const Reference& reference) { picked.append(reference.key); });
    QSignalSpy addNew(&picker, &CitationPickerList::addNewRequested);

    ASSERT_EQ(picker.list()->count(), 3);
    EXPECT_EQ(rowText(picker, 1, "chipLabel"), u"Alpha 2020b"_s);
    // The suffix belongs to the chip label; the title line shows the plain year.
    EXPECT_EQ(rowText(picker, 1, "titleLine"), u"Second \u00B7 2020"_s);
    EXPECT_EQ(rowText(picker, 2, "chipLabel"), u"Gamma"_s);
    // Without a year the dot that would stand before it goes too.
    EXPECT_EQ(rowText(picker, 2, "titleLine"), u"Third"_s);
    EXPECT_EQ(picker.selectedReference()->key, u"b"_s);

    QTest::keyClick(picker.filterField(), Qt::Key_Down);
    QTest::keyClick(picker.filterField(), Qt::Key_Return);
    EXPECT_EQ(picked, QStringList{u"c"_s});

    QTest::keyClicks(picker.filterField(), u"zzz"_s);
    EXPECT_EQ(picker.list()->count(), 0);
    // The picker is never shown in this test, so isVisible() would be false for everything.
    // isVisibleTo() asks whether the widget would appear along with the picker.
    EXPECT_FALSE(picker.list()->isVisibleTo(&picker));
    EXPECT_TRUE(picker.noMatchesLabel()->isVisibleTo(&picker));
    EXPECT_EQ(picker.noMatchesLabel()->text(), u"No matches"_s);
    EXPECT_TRUE(picker.filterField()->isVisibleTo(&picker)) << "the search stays to be changed";
    // With no row left, Return must pick nothing, not the row selected before; the list of picks
    // still holds c alone.
    QTest::keyClick(picker.filterField(), Qt::Key_Return);
    EXPECT_EQ(picked, QStringList{u"c"_s}) << "nothing to pick";

    EXPECT_EQ(picker.addNewButton()->text(), u"Add reference\u2026"_s);
    EXPECT_EQ(picker.addNewButton()->toolTip(), u"Open the Bibliography Library to add a reference"_s);
    QTest::mouseClick(picker.addNewButton(), Qt::LeftButton);
    EXPECT_EQ(addNew.size(), 1);
}

// Letter case and spaces around the query don't matter, so "  HEIM \t" finds Oppenheimer. Accents
// do matter: a u with and without its dots are different letters, and each spelling finds only its
// own author.
TEST(CitationPickerListTest, ASearchFindsPartsOfNamesAndJournalsButKeepsAccents)
{
    const QList<Reference> library{
        article(u"k1"_s, u"Oppenheimer, Robert"_s, 1939, u"On Stars"_s, u"Physical Review"_s),
        article(u"k2"_s, u"M\u00FCller, Anna"_s, 2001, u"Salt"_s, u"Chemistry Letters"_s),
        work(u"k3"_s, u"Muller, Max"_s, 2002, u"Pepper"_s)};
    struct Row {
        const char* name;
        QString query;
        QStringList found;
    };
    const QList<Row> rows{
        {"MiddleOfASurnameWithSpacesAnyCase", u"  HEIM \t"_s, {u"k1"_s}},
        {"OnlyInTheJournal", u"physical review"_s, {u"k1"_s}},
        {"AnAccentFindsOnlyTheAccentedName", u"M\u00FCller"_s, {u"k2"_s}},
        {"NoAccentFindsOnlyTheNameWithout", u"muller"_s, {u"k3"_s}},
    };
    for (const Row& row : rows) {
        // Collects all the hits, so a row fails on a reference found by mistake as well as on one
        // that is missing.
        QStringList found;
        for (const Reference& reference : library)
            if (citationPickerMatches(reference, row.query))
                found.append(reference.key);
        EXPECT_EQ(found, row.found) << row.name;
    }
}

// Braces in the stored title are left out of what is shown: "The {DNA} of Things" reads "The DNA
// of Things". The check mark needs an exact key, so a current key "A" does not mark the entry "a".
TEST(CitationPickerListTest, ARowShowsItsLinesAndOnlyTheCitedKeyIsChecked)
{
    CitationPickerOptions options;
    options.references = {article(u"a"_s, u"{van Dijk}, Eva"_s, 2018, u"The {DNA} of Things"_s, u"Nature"_s),
        work(u"b"_s, u"Beta, Ben"_s, 0, u"Undated"_s)};
    options.embedded = true;
    struct Row {
        const char* name;
        std::optional<QString> currentKey;
        std::optional<QString> checkedKey;
    };
    const QList<Row> rows{
        {"NoCurrentKey", std::nullopt, std::nullopt},
        {"OtherLetterCase", u"A"_s, std::nullopt},
        {"ExactKey", u"b"_s, u"b"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        options.currentKey = row.currentKey;
        // The options are read when the picker is built, so each current key gets a new picker.
        const CitationPickerList picker(options);
        ASSERT_EQ(picker.list()->count(), 2);
        EXPECT_EQ(picker.titleLabel(), nullptr) << "embedded, no title";
        EXPECT_EQ(rowText(picker, 0, "titleLine"), u"The DNA of Things \u00B7 2018"_s);
        EXPECT_EQ(rowText(picker, 0, "containerLine"), u"Nature"_s);
        EXPECT_EQ(rowText(picker, 0, "keyLabel"), u"@a"_s);
        EXPECT_EQ(rowText(picker, 1, "titleLine"), u"Undated"_s) << "no year, no dot";
        // The container label is absent, not empty, so the row takes up no third line.
        EXPECT_EQ(rowText(picker, 1, "containerLine"), std::nullopt) << "no journal, two lines";
        for (int i = 0; i < 2; ++i) {
            const bool checked = picker.rowWidget(i)->findChild<QLabel*>(u"checkMark"_s) != nullptr;
            // An empty optional equals no key, so with no checked key expected both rows must be
            // without a mark.
            EXPECT_EQ(checked, row.checkedKey == options.references[i].key) << "row " << i;
        }
    }
}

TEST(CitationPickerListTest, OneClickOnARowPicksIt)
{
    CitationPickerOptions options;
    options.title = u"Citation"_s;
    options.references
        = {work(u"a"_s, u"Alpha, Ann"_s, 2020, u"First"_s), work(u"b"_s, u"Beta, Ben"_s, 2021, u"Second"_s)};
    options.currentKey = u"a"_s;
    CitationPickerList picker(options);
    // Shown for real, because the click positions come from rows that have been laid out.
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(picker.titleLabel()->text(), u"Citation"_s);
    QStringList picked;
    QObject::connect(
        &picker, &CitationPickerList::picked, [&](const Reference& reference) { picked.append(reference.key); });
    // The picker stays usable after a pick. The second click lands on the row already cited, which
    // must report a pick like any other row.
    clickRow(picker, 1);
    clickRow(picker, 0);
    EXPECT_EQ(picked, (QStringList{u"b"_s, u"a"_s})) << "the cited row picks too";
}

// With no references the search field and the list are not created at all, so their getters return
// null; the message and the add button take their place.
TEST(CitationPickerListTest, AnEmptyLibrarySaysSoAndStillOffersToAdd)
{
    CitationPickerOptions options;
    options.title = u"Citation"_s;
    options.offersAddNew = true;
    const CitationPickerList picker(options);
    ASSERT_NE(picker.emptyLibraryLabel(), nullptr);
    EXPECT_EQ(picker.emptyLibraryLabel()->text(), u"Your library is empty."_s);
    EXPECT_EQ(picker.filterField(), nullptr) << "nothing to search";
    EXPECT_EQ(picker.list(), nullptr);
    EXPECT_NE(picker.addNewButton(), nullptr);
}

} // namespace
} // namespace lumivarka
