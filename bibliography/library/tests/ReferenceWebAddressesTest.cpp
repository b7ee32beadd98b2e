/*
 * Checks the two conversions from stored text to an address that can be opened: a DOI becomes a
 * path at doi.org, and a URL field becomes an http or https address. Both trim surrounding
 * whitespace and return no value when nothing can be opened, which the case tables write as
 * nullopt.
 */
#include "bibliography/library/ReferenceWebAddresses.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using namespace ReferenceWebAddresses;

TEST(ReferenceWebAddressesTest, ADoiIsPercentEncodedAtTheResolver)
{
    struct Case {
        const char* name;
        QString doi;
        std::optional<QString> expected;
    };
    // Characters with a meaning in addresses are encoded as part of the DOI. A percent sign
    // becomes %25, so "100%25" turns into "100%2525" and decodes to the stored text again.
    const Case cases[] = {
        {"plain, trailing space trimmed", u"10.1038/171737a0 "_s, u"https://doi.org/10.1038/171737a0"_s},
        {"tab-trimmed", u"\t10.1000/xyz\t"_s, u"https://doi.org/10.1000/xyz"_s},
        {"fragment and query characters stay in the path", u"10.1002/(SICI)1097#x?y"_s,
            u"https://doi.org/10.1002/%28SICI%291097%23x%3Fy"_s},
        {"a percent sign is not an escape", u"10.1000/100%25"_s, u"https://doi.org/10.1000/100%2525"_s},
        {"angle brackets and spaces", u"10.1000/<a b>"_s, u"https://doi.org/10.1000/%3Ca%20b%3E"_s},
        {"blank", u"   "_s, std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = doiURL(c.doi);
        // Stops the test on a mismatch, so the expected value is read below only when it exists.
        ASSERT_EQ(url.has_value(), c.expected.has_value()) << c.name;
        if (url) {
            // The fully encoded form is needed because the default text form of a QUrl shows some
            // escapes decoded.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), *c.expected) << c.name;
            EXPECT_EQ(url->host(), u"doi.org"_s) << c.name;
        }
    }
}

TEST(ReferenceWebAddressesTest, AUrlFieldOpensOnlyAsAWebAddress)
{
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"full address", u" https://example.org/a?b=1 \n"_s, u"https://example.org/a?b=1"_s},
        {"no scheme", u"example.org/page"_s, u"https://example.org/page"_s},
        {"plain http in capitals", u"HTTP://Example.org"_s, u"http://example.org"_s},
        {"another scheme", u"ftp://example.org/file"_s, std::nullopt},
        {"a script", u"javascript://x/%0Aalert(1)"_s, std::nullopt},
        {"a local file", u"file:///etc/passwd"_s, std::nullopt},
        {"blank", u" \n "_s, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = webURL(c.text);
        ASSERT_EQ(url.has_value(), c.expected.has_value()) << c.name;
        if (url) {
            EXPECT_EQ(url->toString(), *c.expected) << c.name;
        }
    }
}

} // namespace
} // namespace lumivarka
