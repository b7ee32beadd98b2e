#include "app/window/WindowMetadataCommands.h"
#include "manuscript/AbstractSections.h"
#include "platform/Unicode.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// Document Structure is offered while the text outside the abstracts is
// blank. The answer is asked on every change of focus, so a paper that
// starts with words or with a heading no abstract has is answered without
// reading it whole; it must agree with the whole reading.
TEST(WindowMetadataCommandsTest, AStructureIsOfferedWhileOnlyAbstractsHoldText)
{
    struct Case {
        const char* name;
        QString manuscript;
        bool takesStructure;
    };
    const Case cases[] = {
        {"empty", u""_s, true},
        {"blank lines", u"\n  \n\t\n"_s, true},
        {"an abstract", u"# Abstract\n\nWe measured.\n"_s, true},
        {"a tagged abstract after blank lines",
            u"\n\n<!-- lumivarka-abstract: de -->\n# Zusammenfassung\n\nWir maßen.\n"_s, true},
        {"an indented abstract heading", u"   # Abstract\n\nWe measured.\n"_s, true},
        {"words first", u"Words first.\n\n# Abstract\n\nWe measured.\n"_s, false},
        {"indented words first", u"  \n   Words.\n"_s, false},
        {"a section", u"# Introduction\n\nText.\n"_s, false},
        {"an abstract heading in capitals", u"## ABSTRACT:\n\nWe measured.\n"_s, true},
        {"an abstract heading in another language", u"# Résumé\n\nNous avons mesuré.\n"_s, true},
        {"a heading that only names an abstract", u"# Abstract thoughts\n\nText.\n"_s, false},
        {"a section titled in an abstract's language", u"# Zusammenfassende Methoden\n"_s, false},
        {"no heading without its space", u"#Abstract\n\nWe measured.\n"_s, false},
        {"an abstract heading indented as code", u"    # Abstract\n\nWe measured.\n"_s, false},
        {"a section after the abstract", u"# Abstract\n\nWe measured.\n\n# Methods\n"_s, false},
        {"raw HTML", u"<div>raw</div>\n"_s, false},
        {"an underlined heading", u"Abstract\n========\n\nWe measured.\n"_s, false},
        {"front matter", u"---\ntitle: Tides\n---\n"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowMetadataCommands::takesStructure(c.manuscript, DocumentLanguage::english), c.takesStructure);
        const QString body = DocumentExporter::extractAbstracts(c.manuscript, DocumentLanguage::english).body;
        EXPECT_EQ(unicode::trimmedWhitespaceAndNewlines(body).isEmpty(), c.takesStructure) << "as the whole reading";
    }
}

} // namespace
} // namespace lumivarka
