/*
 * Checks the full sentence shown for several file problems, given the problem and a path.
 */
#include "platform/FileProblems.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(FileProblems, SentencesNameTheFileByItsLastComponent)
{
    // "/home/ann/Reef.lumivarka/" must give "Reef.lumivarka": the text after its last slash is
    // empty, so the trailing slash has to be dropped first. A bare name stands as it is. Quotes
    // and apostrophes are the typographic ones and are compared exactly.
    const struct {
        FileProblem problem;
        QString path;
        QString sentence;
    } cases[] = {
        {FileProblem::openMissing, u"/home/ann/Reef.lumivarka/manuscript.md"_s,
            u"The file “manuscript.md” couldn’t be opened because there is no such file."_s},
        {FileProblem::openTooDeep, u"/home/ann/Reef.lumivarka/"_s,
            u"The file “Reef.lumivarka” couldn’t be opened because its folders are nested too deeply."_s},
        {FileProblem::saveNotPermitted, u"Reef.lumivarka"_s,
            u"You don’t have permission to save the file “Reef.lumivarka”."_s},
        {FileProblem::openWrongFormat, u"_brand.yml"_s,
            u"The file “_brand.yml” couldn’t be opened because it isn’t in the correct format."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(fileProblemSentence(c.problem, c.path), c.sentence);
    }
}
