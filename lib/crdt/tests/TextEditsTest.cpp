/*
 * Checks the edits that turn one text into another: those diffTexts finds, and what widenToUnits
 * makes of them when a stretch of characters must be replaced as one. An edit deletes deleteCount
 * scalars at position in the old text and puts there insertCount scalars of the new text, taken
 * from insertStart. The tests judge a list of edits by replaying it, on a plain string or in a
 * Document, from the last edit to the first. One test also merges a concurrent deletion, where the
 * choice of edits decides what survives.
 */
#include "crdt/TextEdits.h"
#include "crdt/Document.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace lumivarka::crdt;

namespace {

std::u32string applied(std::u32string text, const std::u32string& after, const std::vector<TextEdit>& edits)
{
    // Every position refers to the old text, so the last edit goes first: a change of length
    // behind an edit leaves its position right. This needs the edits in ascending order. In the
    // first case below, "2;" at 8 is deleted before "&#" at 5 becomes " 2", which gives "Hello
    // 23".
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        text.replace(it->position, it->deleteCount, after.substr(it->insertStart, it->insertCount));
    return text;
}

} // namespace

TEST(TextEditsTest, EditsThatCutIntoAUnitTakeItWhole)
{
    struct Case {
        const char* name;
        std::u32string before;
        std::u32string after;
        std::vector<TextEdit> edits;
        // Ranges of `before` with the end left out: {5, 10} is the five characters "&#32;" of
        // "Hello&#32;".
        std::vector<TextUnit> units;
        std::vector<TextEdit> widened;
    };
    // An edit that only touches a unit's edge stays as it is; one that cuts inside grows to the
    // whole unit, and edits that then meet become one. In "widened into the next edit" the unit 5
    // to 10 takes in both edits, so "56789" is deleted and the seven scalars "5x78yy9" are
    // inserted from 5.
    const std::vector<Case> cases{
        {"characters of the unit kept between edits", U"Hello&#32;", U"Hello 23", {{5, 2, 5, 2}, {8, 2, 8, 0}},
            {{5, 10}}, {{5, 5, 5, 3}}},
        {"insertion inside", U"a&#32;b", U"a&#3x2;b", {{4, 0, 4, 1}}, {{1, 6}}, {{1, 5, 1, 6}}},
        {"insertions at the edges", U"a&#32;b", U"ax&#32;xb", {{1, 0, 1, 1}, {6, 0, 7, 1}}, {{1, 6}},
            {{1, 0, 1, 1}, {6, 0, 7, 1}}},
        {"a deletion of the whole unit", U"a&#32;b", U"ab", {{1, 5, 1, 0}}, {{1, 6}}, {{1, 5, 1, 0}}},
        {"widened into the next edit", U"0123456789AB", U"012345x78yy9AB", {{6, 1, 6, 1}, {9, 0, 9, 2}}, {{5, 10}},
            {{5, 5, 5, 7}}},
        {"edits elsewhere stay as they are", U"0123456789AB", U"0x23456y89AB", {{1, 1, 1, 1}, {7, 1, 7, 1}},
            {{3, 5}, {10, 12}}, {{1, 1, 1, 1}, {7, 1, 7, 1}}},
        {"two units, one edit across their edges", U"0123456789", U"012x789", {{3, 4, 3, 1}}, {{1, 4}, {6, 8}},
            {{1, 7, 1, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(applied(c.before, c.after, c.edits), c.after) << "the case's own edits";
        const std::vector<TextEdit> widened = widenToUnits(c.edits, c.units);
        EXPECT_EQ(widened, c.widened);
        EXPECT_EQ(applied(c.before, c.after, widened), c.after);
    }
}

// The other copy replaces the entity while this one types after the space
// it stands for: with the widened edits, what was typed stays.
TEST(TextEditsTest, WidenedEditsKeepTypedCharactersNew)
{
    for (const bool widened : {false, true}) {
        SCOPED_TRACE(widened ? "widened" : "as diffed");
        Document doc;
        const ObjId text = *doc.putObject(root, "text", ObjType::Text);
        ASSERT_TRUE(doc.updateText(text, "Hello&#32;"));
        Document other = doc.fork();
        ASSERT_TRUE(other.updateText(text, "Hello"));

        const std::u32string before = U"Hello&#32;";
        const std::string after = "Hello #3;";
        // The text is ASCII, so each byte is one scalar and the edits' scalar offsets also serve
        // for after.substr() below.
        const std::u32string after32(after.begin(), after.end());
        const std::vector<TextUnit> units{{5, 10}};
        // The diff can keep "#", "3" and ";" of the old entity and change only the rest. Widened,
        // all of "&#32;" is deleted and " #3;" inserted as new characters, which the other copy's
        // deletion cannot reach.
        std::vector<TextEdit> edits = diffTexts(before, after32);
        if (widened)
            edits = widenToUnits(edits, units);
        {
            auto scope = doc.beginChange();
            for (auto it = edits.rbegin(); it != edits.rend(); ++it)
                ASSERT_TRUE(
                    doc.splice(text, it->position, it->deleteCount, after.substr(it->insertStart, it->insertCount)));
        }
        ASSERT_EQ(doc.text(text).value_or(""), after);
        ASSERT_TRUE(doc.merge(other));
        // Diffed alone, the typed "#3;" were the entity's own characters, and went with it.
        EXPECT_EQ(doc.text(text).value_or(""), widened ? "Hello #3;" : "Hello ");
    }
}

// A table of megabytes put where a few lines stood is more than any diff can
// afford: what both texts share around it stays, and the edits still take
// one text to the other, whichever way round.
TEST(TextEditsTest, AnInsertionTooLongToDiffKeepsWhatBothTextsShareAroundIt)
{
    std::u32string rows;
    for (int row = 0; row < 40'000; ++row) {
        // 100,003 is prime and larger than the number of rows, so no two rows carry the same
        // number after the "w".
        const std::string line = "| w" + std::to_string(row * 7919 % 100'003) + " | " + std::to_string(row) + " |\n";
        rows.append(line.begin(), line.end());
    }
    std::u32string words;
    for (int word = 0; word < 150'000; ++word) {
        const std::string text = " v" + std::to_string(word * 31 % 9973);
        words.append(text.begin(), text.end());
    }
    struct Case {
        const char* name;
        std::u32string head;
        std::u32string oldMiddle;
        std::u32string newMiddle;
        std::u32string tail;
    };
    const std::vector<Case> cases{
        {"a table over a few lines", U"# Title\n\n", U"| a |\n| --- |\n| 1 |\n", rows, U"\nEnd.\n"},
        {"a line's few words", U"x", U" y z", words, U" end"},
        {"the table cut back to a few lines", U"# Title\n\n", rows, U"| a |\n| --- |\n| 1 |\n", U"\nEnd.\n"},
        {"a table whose lines share nothing", U"", U"| a |\n", rows, U""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u32string before = c.head + c.oldMiddle + c.tail;
        const std::u32string after = c.head + c.newMiddle + c.tail;
        const std::vector<TextEdit> edits = diffTexts(before, after);
        EXPECT_EQ(applied(before, after, edits), after);
        for (const TextEdit& edit : edits) {
            // Edits may touch only the old middle. In the first case the head has 9 scalars, the
            // old middle 20 and the tail 6, so they must lie between 9 and 29 of 35.
            EXPECT_GE(edit.position, c.head.size());
            EXPECT_LE(edit.position + edit.deleteCount, before.size() - c.tail.size());
        }
    }
}
