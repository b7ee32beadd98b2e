// Adoption of block attachments across a re-render: twins by content, first
// come first served; changed elements stay new; the adopted object takes the
// fresh numbering and context and keeps its own state.

#include "elements/AttachmentAdoption.h"
#include "editor/BlockElements.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/InlineChip.h"
#include "richtext/StyledText.h"

#include <gtest/gtest.h>

#include <QTextDocument>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// Each call makes a new object, so two calls with the same source give twins that are equal in
// content but differ as pointers. The tests rely on that: they tell an adopted object from a fresh
// one by comparing pointers.
std::shared_ptr<CodeBlockTextAttachment> cell(const QString& source, ComputeLanguage language = ComputeLanguage::python)
{
    auto code = std::make_shared<CodeBlockTextAttachment>();
    code->source = source;
    code->language = language;
    return code;
}

// The language goes in as a raw string, so a row can also use a code the program does not know,
// such as "xx".
std::shared_ptr<AbstractTextAttachment> abstract(const QString& language, const QString& content)
{
    auto item = std::make_shared<AbstractTextAttachment>();
    item->languageRaw = language;
    item->contentMarkdown = content;
    return item;
}

// Puts one attachment character per entry into the text, in list order, each followed by a line
// break. The break keeps neighbours in separate runs, which attachmentsOf needs to find them one
// by one.
StyledText textOf(const QList<std::shared_ptr<TextAttachment>>& attachments)
{
    StyledText text;
    for (const auto& attachment : attachments) {
        text.append(StyledText::attachmentCharacter(attachment, QTextCharFormat()));
        text.append(u"\n"_s, QTextCharFormat());
    }
    return text;
}

// Reads the attachments back in text order. Runs without one, such as the line breaks textOf adds,
// are skipped, so entry i of the result belongs to entry i of the list given to textOf.
QList<std::shared_ptr<TextAttachment>> attachmentsOf(const StyledText& text)
{
    QList<std::shared_ptr<TextAttachment>> result;
    for (const StyledRun& run : text.runs()) {
        if (run.attachment != nullptr)
            result.append(run.attachment);
    }
    return result;
}

struct AdoptionCase {
    const char* name;
    QList<std::shared_ptr<TextAttachment>> old;
    QList<std::shared_ptr<TextAttachment>> fresh;
    // For each fresh attachment: the index of the old object it becomes, or
    // -1 when it stays new.
    QList<int> expected;
};

class AdoptionCases : public ::testing::TestWithParam<AdoptionCase> { };

// The old list plays the document on screen and the fresh list the new render. adoptAttachments
// works in place on the fresh text, so the result is read from there afterwards.
TEST_P(AdoptionCases, PairTwinsInTextOrder)
{
    const AdoptionCase& row = GetParam();
    QTextDocument current;
    textOf(row.old).writeInto(current);
    StyledText fresh = textOf(row.fresh);
    adoptAttachments(current, fresh);
    const auto result = attachmentsOf(fresh);
    // The loop below indexes the row's lists by position in the result, so a wrong size has to end
    // the test here.
    ASSERT_EQ(result.size(), row.expected.size());
    for (qsizetype i = 0; i < result.size(); ++i) {
        // With expected {0, -1}, the first result must be the very object old[0] and the second
        // the very object fresh[1]. Equal content is not enough.
        const auto& expected = row.expected[i] < 0 ? row.fresh[i] : row.old[row.expected[i]];
        EXPECT_EQ(result[i], expected) << row.name << ", attachment " << i;
    }
}

// In the twin row two old cells meet three fresh ones: old 0 and old 1 are used up in order, and
// the third finds none left. The last row expects {1, 0}, so pairing goes by content and not by
// position.
INSTANTIATE_TEST_SUITE_P(Rows, AdoptionCases,
    ::testing::Values(AdoptionCase{"unchanged cells keep their objects", {cell(u"a"_s), cell(u"b"_s)},
                          {cell(u"a"_s), cell(u"b"_s)}, {0, 1}},
        AdoptionCase{"an edited cell is new, the others kept", {cell(u"a"_s), cell(u"b"_s)},
            {cell(u"a"_s), cell(u"b2"_s)}, {0, -1}},
        AdoptionCase{"twins pair first with first; a third twin stays new", {cell(u"t"_s), cell(u"t"_s)},
            {cell(u"t"_s), cell(u"t"_s), cell(u"t"_s)}, {0, 1, -1}},
        AdoptionCase{"the language is part of the signature", {cell(u"x"_s, ComputeLanguage::r)},
            {cell(u"x"_s, ComputeLanguage::python)}, {-1}},
        AdoptionCase{"an unknown abstract language matches English", {abstract(u"en"_s, u"Text"_s)},
            {abstract(u"xx"_s, u"Text"_s)}, {0}},
        AdoptionCase{
            "abstracts differ by content", {abstract(u"de"_s, u"Eins"_s)}, {abstract(u"de"_s, u"Zwei"_s)}, {-1}},
        AdoptionCase{"an element moved ahead is still adopted", {cell(u"a"_s), abstract(u"en"_s, u"A"_s)},
            {abstract(u"en"_s, u"A"_s), cell(u"a"_s)}, {1, 0}}),
    [](const auto& rowInfo) {
        // GoogleTest takes only letters, digits and underscores in a test name, so each other
        // character becomes an underscore: "an edited cell is new, the others kept" turns into
        // "an_edited_cell_is_new__the_others_kept". Row names must still differ after that.
        std::string name = rowInfo.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

// Each old and fresh pair agrees in content but differs in numbering, labels or citation suffixes,
// so the pairs match and the copied fields can be told from the kept ones.
TEST(AttachmentAdoption, AdoptedObjectTakesTheFreshNumberingAndKeepsItsOwnState)
{
    auto oldCell = cell(u"\\int f"_s, ComputeLanguage::latex);
    oldCell->equationNumber = 1;
    oldCell->outputText = u"kept"_s;
    oldCell->isCollapsed = true;
    auto freshCell = cell(u"\\int f"_s, ComputeLanguage::latex);
    freshCell->equationNumber = 2;
    freshCell->equationLabel = u"Gleichung"_s;
    freshCell->elementID = u"eq-int"_s;

    auto oldFigure = std::make_shared<FigureTextAttachment>();
    oldFigure->figurePath = u"media/a.png"_s;
    oldFigure->figureNumber = 1;
    auto freshFigure = std::make_shared<FigureTextAttachment>();
    freshFigure->figurePath = u"media/a.png"_s;
    freshFigure->figureNumber = 3;
    freshFigure->referenceLabel = u"Fig."_s;

    auto oldAbstract = abstract(u"en"_s, u"A"_s);
    oldAbstract->isCollapsed = true;
    auto freshAbstract = abstract(u"en"_s, u"A"_s);
    freshAbstract->citationSuffixes = {{u"key"_s, u"b"_s}};

    QTextDocument current;
    textOf({oldCell, oldFigure, oldAbstract}).writeInto(current);
    StyledText fresh = textOf({freshCell, freshFigure, freshAbstract});
    adoptAttachments(current, fresh);

    // The identity check comes first and ends the test on failure, because the checks below read
    // the old objects and mean something only if those now stand in the fresh text.
    ASSERT_EQ(attachmentsOf(fresh), (QList<std::shared_ptr<TextAttachment>>{oldCell, oldFigure, oldAbstract}));
    EXPECT_EQ(oldCell->equationNumber, 2);
    EXPECT_EQ(oldCell->equationLabel, u"Gleichung"_s);
    EXPECT_EQ(oldCell->elementID, u"eq-int"_s);
    EXPECT_EQ(oldCell->outputText, u"kept"_s);
    EXPECT_TRUE(oldCell->isCollapsed);
    EXPECT_EQ(oldFigure->figureNumber, 3);
    EXPECT_EQ(oldFigure->referenceLabel, u"Fig."_s);
    EXPECT_TRUE(oldAbstract->isCollapsed);
    EXPECT_EQ(oldAbstract->citationSuffixes.value(u"key"_s), u"b"_s);
}

// A chip has no adoption signature, so it takes no part in the pairing.
TEST(AttachmentAdoption, ChipsAndEmptyTextsAreLeftAlone)
{
    const auto chip = makeInlineChip(u"chip"_s, QFont(), InlineChipTone::accent, QFont());
    QTextDocument current;
    textOf({chip}).writeInto(current);
    StyledText fresh = textOf({chip});
    const auto freshChip = attachmentsOf(fresh).first();
    adoptAttachments(current, fresh);
    EXPECT_EQ(attachmentsOf(fresh).first(), freshChip);
    EXPECT_FALSE(adoptionSignature(*chip).has_value());

    // An empty document offers nothing to adopt, so the fresh cell must keep its own object.
    QTextDocument empty;
    StyledText cells = textOf({cell(u"a"_s)});
    const auto before = attachmentsOf(cells);
    adoptAttachments(empty, cells);
    EXPECT_EQ(attachmentsOf(cells), before);
}

} // namespace
} // namespace lumivarka
