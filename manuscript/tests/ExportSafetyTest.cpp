/*
 * Fixes which math commands, addresses and media names an export accepts. Each rule is a function
 * of one string, tried on tables that set refused spellings beside close neighbours that must
 * pass. The last check applies the name rule to a whole media map.
 */
#include "manuscript/ExportSafety.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

TEST(ExportSafetyRules, MathCommandsThatActOnThePage)
{
    // refused holds the command with its backslash, or nothing if the formula passes. When several
    // commands stand in a row the first is reported, as \require is before \style. \bbox depends
    // on its options: a colour and a size pass, a style declaration doesn't.
    const struct {
        QString latex;
        std::optional<QString> refused;
    } cases[] = {
        {u"\\href{javascript:alert(1)}{x^2}"_s, u"\\href"_s},
        {u"a + \\require{html}\\style{color:red}{x}"_s, u"\\require"_s},
        {u"\\class{big}{x}"_s, u"\\class"_s},
        {u"\\cssId{x}{y}"_s, u"\\cssId"_s},
        {u"\\data{a=1}{y}"_s, u"\\data"_s},
        {u"\\mmlToken{mi}[href=\"#\"]{x}"_s, u"\\mmlToken"_s},
        {u"\\bbox[position:fixed]{x}"_s, u"\\bbox"_s},
        {u"\\bbox [5px,border:2px solid red]{x}"_s, u"\\bbox"_s},
        {u"\\bbox[red"_s, u"\\bbox"_s}, // options that never close could run on into a style
        {u"\\frac{1}{2} + \\alpha"_s, std::nullopt},
        {u"\\bbox[red,5px]{x}"_s, std::nullopt},
        {u"\\bbox{x}"_s, std::nullopt},
        {u"a \\\\href b"_s, std::nullopt}, // a line break, then letters
        {u"\\hrefs{x}"_s, std::nullopt}, // another command's name
        {u"\\Href{x}"_s, std::nullopt}, // names are case-sensitive
        {u"\\text{\\href}"_s, u"\\href"_s}, // the engine reads commands inside text too
        {u""_s, std::nullopt},
        {u"\\"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exportSafety::unsafeMathCommand(c.latex), c.refused) << c.latex.toStdString();
}

TEST(ExportSafetyRules, LinkDestinationsAndPictureSources)
{
    // Links and pictures are judged separately. A path that climbs with .. or starts at the root
    // may be a link but not a picture, also when the dots are percent-encoded or the separators
    // are backslashes. Dots within a name, as in a..b.png, climb nowhere, and a colon after #
    // doesn't make a scheme.
    const struct {
        QString address;
        bool link;
        bool picture;
    } cases[] = {
        {u"https://example.org/a.png"_s, true, true},
        {u"HTTP://example.org/a.png"_s, true, true},
        {u"mailto:a@b.org"_s, true, false},
        {u"data:image/png;base64,AAAA"_s, false, true},
        {u"data:text/html,<script>alert(1)</script>"_s, false, false},
        {u"javascript:alert(1)"_s, false, false},
        {u"java\tscript:alert(1)"_s, false, false},
        {u" JavaScript:alert(1)"_s, false, false},
        {u"vbscript:x"_s, false, false},
        {u"section#a:b"_s, true, true},
        {u"../../etc/passwd"_s, true, false},
        {u"figures/%2E%2E/%2e%2e/etc/passwd"_s, true, false},
        {u"/etc/passwd"_s, true, false},
        {u"//evil.example/x.png"_s, true, false},
        {u"figures\\..\\..\\x.png"_s, true, false},
        {u"figures/a.png"_s, true, true},
        {u"a..b.png"_s, true, true},
        {u"file:///etc/passwd"_s, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exportSafety::isSafeLinkDestination(c.address), c.link) << c.address.toStdString();
        EXPECT_EQ(exportSafety::isSafeImageSource(c.address), c.picture) << c.address.toStdString();
    }
}

TEST(ExportSafetyRules, MediaNames)
{
    for (const QString& name : {u"a.png"_s, u"fig 1 (final).png"_s, u"ü.png"_s, u".hidden.png"_s})
        EXPECT_TRUE(exportSafety::isExportableMediaName(name)) << name.toStdString();
    // The _s literal carries its length, so the last name really contains a null character and
    // isn't cut off at it.
    for (const QString& name : {u""_s, u"."_s, u".."_s, u"a/b.png"_s, u"a\\b.png"_s, u"a\0b.png"_s})
        EXPECT_FALSE(exportSafety::isExportableMediaName(name)) << name.toStdString();
    const QMap<QString, QByteArray> media{{u"a.png"_s, "A"}, {u"b\\c.png"_s, "B"}};
    EXPECT_EQ(exportSafety::exportableMedia(media), (QMap<QString, QByteArray>{{u"a.png"_s, "A"}}));
}

} // namespace
