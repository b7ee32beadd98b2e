// Typing length limits: what each keystroke stores and what the field shows.

#include "inspector/LengthLimitRow.h"
#include "inspector/LengthLimitsGroup.h"

#include "document/PaperDocument.h"

#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// A row whose owner stores every edit, as the paper's settings do.
struct StoredRow {
    // Each edit goes straight back into the row through setLimit(), in the middle of typing, so
    // text such as 007 must survive its own echo. The row is also the connection's context, which
    // ends the connection with it.
    explicit StoredRow(std::optional<LengthLimit> limit = std::nullopt)
        : row(u"Abstract"_s, limit)
    {
        QObject::connect(&row, &LengthLimitRow::limitEdited, &row, [this](std::optional<LengthLimit> edited) {
            ++writes;
            row.setLimit(edited);
        });
    }
    // Types `text` one character at a time, as keystrokes do.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            // setText() does not emit textEdited, so it is sent by hand. Characters go after what
            // the field shows at that moment: 250 and x give 250x.
            row.field()->setText(row.field()->text() + c);
            Q_EMIT row.field()->textEdited(row.field()->text());
        }
    }
    // One edit for the whole text, as pasting does, so no shorter number is stored on the way.
    void replaceText(const QString& text)
    {
        row.field()->setText(text);
        Q_EMIT row.field()->textEdited(text);
    }

    LengthLimitRow row;
    int writes = 0;
};

// The limit stored and the text shown are checked apart, as they can differ: 250x still stands for
// 250.
struct TypingCase {
    const char* name;
    std::optional<LengthLimit> before;
    QString typed; // typed after the field's text, one character at a time
    std::optional<LengthLimit> stored;
    QString shown;
};

TEST(LengthLimitRowTest, EachKeystrokeStoresWhatTheNumberCharactersSay)
{
    const LengthLimit words250{250, LengthUnit::words};
    // The long number has 20 digits. Its first 19, 1234567890123456789, still fit into a signed
    // 64-bit integer, whose maximum is 9223372036854775807; with the twentieth it no longer fits,
    // so the limit stays at the 19-digit value while the field shows the whole text.
    const std::vector<TypingCase> cases{
        {"grouping separators drop out", std::nullopt, u"1,500"_s, LengthLimit{1500, LengthUnit::words}, u"1500"_s},
        {"letters alone store nothing", std::nullopt, u"abc"_s, std::nullopt, u"abc"_s},
        {"a letter after a limit keeps it", words250, u"x"_s, words250, u"250x"_s},
        {"leading zeros stay as typed", std::nullopt, u"007"_s, LengthLimit{7, LengthUnit::words}, u"007"_s},
        {"a sign is dropped", std::nullopt, u"-5"_s, LengthLimit{5, LengthUnit::words}, u"5"_s},
        {"a fraction character reads as no number", std::nullopt, u"\u00BD"_s, std::nullopt, u"\u00BD"_s},
        {"digits of another script are no decimal number", std::nullopt, u"\u0663"_s, std::nullopt, u"\u0663"_s},
        {"a number past 64 bits keeps the last that fit", std::nullopt, u"12345678901234567890"_s,
            LengthLimit{1234567890123456789, LengthUnit::words}, u"12345678901234567890"_s},
    };
    for (const TypingCase& row : cases) {
        SCOPED_TRACE(row.name);
        StoredRow stored(row.before);
        stored.type(row.typed);
        EXPECT_EQ(stored.row.limit(), row.stored);
        EXPECT_EQ(stored.row.field()->text(), row.shown);
    }
}

TEST(LengthLimitRowTest, ZeroAndPastingKeepTheLimitWhileEmptyingRemovesIt)
{
    StoredRow stored(LengthLimit{300, LengthUnit::words});
    EXPECT_EQ(stored.row.field()->text(), u"300"_s);
    stored.replaceText(u"0"_s);
    EXPECT_EQ(stored.row.limit(), (LengthLimit{300, LengthUnit::words})) << "zero is no limit to store";
    EXPECT_EQ(stored.row.field()->text(), u"0"_s);
    // Shown anew, the row starts from the stored limit.
    EXPECT_EQ(LengthLimitRow(u"Abstract"_s, stored.row.limit()).field()->text(), u"300"_s);

    // A number too long to fit stores nothing when pasted, because no shorter part of it was ever
    // entered.
    StoredRow pasted;
    pasted.replaceText(u"99999999999999999999"_s);
    EXPECT_EQ(pasted.row.limit(), std::nullopt);
    EXPECT_EQ(pasted.writes, 0);

    stored.replaceText(QString());
    EXPECT_EQ(stored.row.limit(), std::nullopt);
    EXPECT_EQ(stored.row.field()->placeholderText(), u"None"_s);
}

TEST(LengthLimitRowTest, TheUnitChosenWithoutALimitWaitsForTheNumber)
{
    StoredRow stored;
    EXPECT_EQ(stored.row.effectiveUnit(), LengthUnit::words);
    // Entry 1 is characters and entry 0 is words. The choice is kept in the row alone until a
    // number comes, and then goes into the stored limit from the first digit.
    stored.row.unitMenu()->actions().at(1)->trigger();
    EXPECT_EQ(stored.writes, 0) << "no limit to change";
    EXPECT_TRUE(stored.row.unitButton()->text().startsWith(u"Characters"_s));
    stored.type(u"2000"_s);
    EXPECT_EQ(stored.row.limit(), (LengthLimit{2000, LengthUnit::characters}));

    // With a limit, choosing a unit changes it at once and keeps the number.
    stored.row.unitMenu()->actions().at(0)->trigger();
    EXPECT_EQ(stored.row.limit(), (LengthLimit{2000, LengthUnit::words}));
    EXPECT_EQ(stored.row.field()->text(), u"2000"_s);
}

TEST(LengthLimitsGroupTest, RowsWriteTheirOwnLimitAndFollowChangesMadeElsewhere)
{
    PaperSettings settings;
    settings.abstractLengthLimit = LengthLimit{250, LengthUnit::words};
    settings.manuscriptLengthLimit = LengthLimit{3000, LengthUnit::words};
    // Declared before the group, which points to it, so it is destroyed after the group.
    PaperDocument paper(u"Text"_s, settings, FileMap{}, FileMap{});
    LengthLimitsGroup group(&paper, true);
    EXPECT_EQ(group.abstractRow()->field()->text(), u"250"_s);

    group.manuscriptRow()->field()->setText(QString());
    Q_EMIT group.manuscriptRow()->field()->textEdited(QString());
    EXPECT_EQ(paper.settings().manuscriptLengthLimit, std::nullopt);
    EXPECT_EQ(paper.settings().abstractLengthLimit, (LengthLimit{250, LengthUnit::words})) << "the other row keeps";

    // A merged copy changes the abstract limit while the field shows 250.
    PaperSettings merged = paper.settings();
    merged.abstractLengthLimit = LengthLimit{400, LengthUnit::words};
    paper.setSettings(merged);
    EXPECT_EQ(group.abstractRow()->field()->text(), u"400"_s);
    merged.abstractLengthLimit.reset();
    paper.setSettings(merged);
    EXPECT_EQ(group.abstractRow()->field()->text(), QString());

    // A read-only paper cannot be changed from here.
    group.setEditable(false);
    // setText() works on a read-only field too, and the signal is sent by hand, so the refusal has
    // to come from the code behind the field. The limit was removed just before, so nullopt shows
    // that 10 was not stored.
    group.abstractRow()->field()->setText(u"10"_s);
    Q_EMIT group.abstractRow()->field()->textEdited(u"10"_s);
    EXPECT_EQ(paper.settings().abstractLengthLimit, std::nullopt);
    EXPECT_TRUE(group.abstractRow()->field()->isReadOnly());
}

} // namespace
} // namespace lumivarka
