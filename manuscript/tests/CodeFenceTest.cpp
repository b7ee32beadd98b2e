/*
 * Checks which single lines open a runnable code cell, and what is read from them: the fence as
 * written, the language and an optional file name. Lines that open an ordinary code block, such as
 * "```latex", give no value.
 */
#include "manuscript/CodeFence.h"

#include <gtest/gtest.h>

#include <QList>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(CodeFenceTest, OpeningLines)
{
    struct Case {
        const char* name;
        QString line;
        std::optional<CodeFence::Opening> expected;
    };
    using CodeFence::Opening;
    // Fills in Python and no file, which most rows share.
    const auto python = [](QString fence, std::optional<QString> file = std::nullopt) {
        return Opening{std::move(fence), ComputeLanguage::python, std::move(file)};
    };
    // The language word ends at a space, so a tab or a brace makes it an unknown word. In quotes a
    // backslash escapes a quote or a backslash. An unclosed quote is read as plain text up to the
    // next space: file="a b gives "a with its quote. "file=" with nothing after it leaves the file
    // unset, while empty quotes set it to an empty string.
    const QList<Case> cases{
        {"three spaces before the fence", u"   ```python"_s, python(u"```"_s)},
        {"tab before the fence", u"\t```python"_s, std::nullopt},
        {"quote marker before the fence", u"> ```python"_s, std::nullopt},
        {"two backticks", u"``python"_s, std::nullopt},
        {"four backticks and capital R", u"````R"_s, Opening{u"````"_s, ComputeLanguage::r, std::nullopt}},
        {"python3 in capitals", u"```PyThOn3"_s, python(u"```"_s)},
        {"py", u"```pY"_s, python(u"```"_s)},
        {"latex is no cell", u"```latex"_s, std::nullopt},
        {"math is no cell", u"```math"_s, std::nullopt},
        {"tex is no cell", u"```tex"_s, std::nullopt},
        {"no word", u"```"_s, std::nullopt},
        {"braces belong to the word", u"```{python}"_s, std::nullopt},
        {"space before the word", u"``` python"_s, python(u"```"_s)},
        {"unquoted file", u"```python file=analysis.py more"_s, python(u"```"_s, u"analysis.py"_s)},
        {"quoted file with an escaped quote", u"```python file=\"a\\\"b.py\""_s, python(u"```"_s, u"a\"b.py"_s)},
        {"quoted file with a space", u"```r file=\"my script.R\""_s,
            Opening{u"```"_s, ComputeLanguage::r, u"my script.R"_s}},
        {"quoted file with escaped backslash", u"```python file=\"a\\\\b.py\""_s, python(u"```"_s, u"a\\b.py"_s)},
        {"file after another setting", u"```python title=x file=b.py"_s, python(u"```"_s, u"b.py"_s)},
        {"setting glued to the word", u"```pythonfile=b.py"_s, std::nullopt},
        {"file= with nothing after it", u"```python file="_s, python(u"```"_s)},
        {"file= with empty quotes", u"```python file=\"\""_s, python(u"```"_s, u""_s)},
        {"tab after the word", u"```python\tfile=b.py"_s, std::nullopt},
        {"file= glued to another setting", u"```python xfile=b.py"_s, python(u"```"_s)},
        {"unterminated quote reads unquoted", u"```python file=\"a b"_s, python(u"```"_s, u"\"a"_s)},
        {"tilde fence", u"~~~python"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeFence::Opening::fromLine(c.line), c.expected) << c.name;
}
