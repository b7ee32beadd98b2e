// The picker list on its own: what a query finds, what a row shows, and the
// keys that pick.

#include "bibliography/CitationPickerList.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

Reference work(const QString& key, const QString& author, qint64 year, const QString& title)
{
    Reference reference;
    reference.key = key;
    reference.author = author;
    reference.year = year;
    reference.title = title;
    return reference;
}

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
    EXPECT_EQ(citationPickerYear(work(u"k"_s, u"A"_s, 0, u"T"_s), u"b"_s), QString()) << "no year, no suffix";
}

TEST(CitationPickerListTest, ArrowsAndReturnInTheFieldPickTheSelectedRow)
{
    CitationPickerOptions options;
    options.title = u"Citation"_s;
    options.references = {work(u"a"_s, u"Alpha, Ann"_s, 2020, u"First"_s),
        work(u"b"_s, u"Alpha, Ann"_s, 2020, u"Second"_s), work(u"c"_s, u"Gamma, Gil"_s, 0, u"Third"_s)};
    options.yearSuffixes = {{u"a"_s, u"a"_s}, {u"b"_s, u"b"_s}};
    options.currentKey = u"b"_s;
    options.offersAddNew = true;
    CitationPickerList picker(options);
    QStringList picked;
    QObject::connect(
        &picker, &CitationPickerList::picked, [&](const Reference& reference) { picked.append(reference.key); });
    QSignalSpy addNew(&picker, &CitationPickerList::addNewRequested);

    ASSERT_EQ(picker.list()->count(), 3);
    EXPECT_EQ(picker.list()->item(1)->text(), u"Alpha, 2020b\nSecond"_s);
    EXPECT_EQ(picker.list()->item(2)->text(), u"Gamma\nThird"_s);
    EXPECT_EQ(picker.selectedReference()->key, u"b"_s);

    QTest::keyClick(picker.filterField(), Qt::Key_Down);
    QTest::keyClick(picker.filterField(), Qt::Key_Return);
    EXPECT_EQ(picked, QStringList{u"c"_s});

    QTest::keyClicks(picker.filterField(), u"zzz"_s);
    EXPECT_EQ(picker.list()->count(), 0);
    QTest::keyClick(picker.filterField(), Qt::Key_Return);
    EXPECT_EQ(picked, QStringList{u"c"_s}) << "nothing to pick";

    QTest::mouseClick(picker.addNewButton(), Qt::LeftButton);
    EXPECT_EQ(addNew.size(), 1);
}

} // namespace
} // namespace lumivarka
