/*
 * Pins down the text of the preview's content security policy and the place where its meta element
 * is put into a page. The policy is compared as a whole string, so any change to a directive must
 * be made here as well. Placement is tested with a table of pages, each carrying a marker from
 * which both the input and the expected output are built.
 */
#include "exportsheet/preview/PreviewPolicy.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

TEST(PreviewPolicyTest, PolicyAdmitsOnlyThePageItselfAndTheMathCdn)
{
    EXPECT_EQ(previewContentSecurityPolicy(),
        QStringLiteral("default-src 'none'; img-src data: blob:; media-src data: blob:; "
                       "font-src data: https://cdn.jsdelivr.net; style-src 'unsafe-inline'; "
                       "script-src 'unsafe-inline' https://cdn.jsdelivr.net; frame-src data: blob:; "
                       "object-src data: blob:; connect-src 'none'; form-action 'none'"));
    EXPECT_EQ(previewPolicyElement(),
        QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") + previewContentSecurityPolicy()
            + QStringLiteral("\">"));
}

// "@" marks where the policy element must land: the page with the element
// there, a line feed on the side towards the page's earlier text.
struct InjectionCase {
    const char* name;
    const char* page;
};

class PreviewPolicyInjectionTest : public ::testing::TestWithParam<InjectionCase> { };

TEST_P(PreviewPolicyInjectionTest, ElementGoesInsideTheHead)
{
    const QString marked = QString::fromUtf8(GetParam().page);
    // The first "@" is the marker and is taken out before the call, so a page in the table must
    // not contain another one ahead of it.
    const qsizetype at = marked.indexOf(u'@');
    ASSERT_GE(at, 0);
    QString page = marked;
    page.remove(at, 1);
    QString expected = page;
    // With the marker at position 0 there is no earlier text, so the line feed follows the
    // element: "@<p>Only a paragraph</p>" becomes the element, a line feed and the paragraph.
    // Anywhere else the line feed comes first.
    expected.insert(at, at == 0 ? previewPolicyElement() + u'\n' : u'\n' + previewPolicyElement());
    EXPECT_EQ(injectPreviewPolicy(page), expected);
}

// Without a head tag that counts, the element goes right after the html tag, else after the
// doctype, else at the very start. A "<head>" inside a comment or a script does not count, nor
// does one that follows content, and a ">" inside a quoted attribute does not end the head tag.
INSTANTIATE_TEST_SUITE_P(Pages, PreviewPolicyInjectionTest,
    ::testing::Values(InjectionCase{"doctypeAndHead",
                          "<!DOCTYPE html>\n<html lang=\"en\">\n<head>@<title>T</title></head><body></body></html>"},
        InjectionCase{"upperCaseTags", "<!DOCTYPE HTML><HTML><HEAD>@<TITLE>T</TITLE></HEAD><BODY>x</BODY></HTML>"},
        InjectionCase{"headWithAttributes",
            "<!doctype html><html><head profile=\"a>b\" data-x='>'>@<title>T</title></head></html>"},
        InjectionCase{"onlyFirstHead", "<html><head>@</head><body><pre>&lt;head&gt;</pre><head></head></body></html>"},
        InjectionCase{"commentBeforeHtml", "<!-- <head> in a comment -->\n<!DOCTYPE html><html><head>@</head></html>"},
        InjectionCase{"commentBetweenTags", "<!DOCTYPE html><html><!-- x --><head>@</head></html>"},
        InjectionCase{"noHeadTag", "<!DOCTYPE html><html lang=\"de\">@<body><p>Hallo</p></body></html>"},
        InjectionCase{"noHtmlTag", "<!DOCTYPE html>@<title>T</title><p>Text</p>"},
        InjectionCase{"headlessBodyMentioningHead",
            "<!DOCTYPE html><html>@<body><script>var h = '<head>';</script></body></html>"},
        InjectionCase{"headTagAfterContent", "<!DOCTYPE html>@<p>early</p><head></head>"},
        InjectionCase{"headerIsNotHead", "<!DOCTYPE html><html>@<header>Top</header></html>"},
        InjectionCase{"bareFragment", "@<p>Only a paragraph</p>"},
        InjectionCase{"leadingWhitespaceAndBom", "\xEF\xBB\xBF  \n<!DOCTYPE html><head>@</head>"},
        InjectionCase{"unclosedComment", "@<!-- never closed <head>"}, InjectionCase{"empty", "@"}),
    [](const ::testing::TestParamInfo<InjectionCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace lumivarka
