/*
 * Checks how a brand's files are rebuilt from a paper's flat map of document files. Keys have the
 * form digest, "~", percent-encoded path; fromDocumentFiles() picks those of one digest and
 * decodes their paths, and yamlText() decodes the bytes of _brand.yml.
 */
#include "model/BrandBundle.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(BrandBundleTest, DocumentFilesOfOneDigestComeBackUnderTheirPaths)
{
    // Paths are decoded exactly once: "odd%252Fname" becomes "odd%2Fname" and not "odd/name". The
    // last two keys must be left out, one for its other digest, one for lacking the "~".
    const QMap<QString, QByteArray> documentFiles{
        {u"3fa0c2e19b7d~_brand.yml"_s, "color: {}"},
        {u"3fa0c2e19b7d~fonts%2FInter 50%25.ttf"_s, "font"},
        {u"3fa0c2e19b7d~odd%252Fname"_s, "literal"},
        {u"000000000000~_brand.yml"_s, "another brand"},
        {u"3fa0c2e19b7d_brand.yml"_s, "no marker"},
    };
    const auto bundle = BrandBundle::fromDocumentFiles(documentFiles, u"3fa0c2e19b7d");
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->files,
        (QMap<QString, QByteArray>{
            {u"_brand.yml"_s, "color: {}"},
            {u"fonts/Inter 50%.ttf"_s, "font"},
            {u"odd%2Fname"_s, "literal"},
        }));
    EXPECT_EQ(bundle->yamlText(), u"color: {}"_s);

    // Files without a _brand.yml make no bundle, even when the digest matches.
    EXPECT_FALSE(BrandBundle::fromDocumentFiles({{u"3fa0c2e19b7d~logo.png"_s, "png"}}, u"3fa0c2e19b7d"));
    EXPECT_FALSE(BrandBundle::fromDocumentFiles({}, u"3fa0c2e19b7d"));
}

TEST(BrandBundleTest, KeysWhosePathsLeaveTheFolderAreRefused)
{
    struct Case {
        const char* name;
        QString key;
        bool kept;
    };
    // The check must see the decoded path, since "..%2F" shows its slash only then. It goes by
    // whole components, so "logo..png" is kept.
    const Case cases[] = {
        {"a parent component", u"d~..%2F..%2Fetc%2Fpasswd"_s, false},
        {"a parent component inside", u"d~fonts%2F..%2F..%2Fx"_s, false},
        {"only the parent", u"d~.."_s, false},
        {"an absolute path", u"d~%2Fetc%2Fpasswd"_s, false},
        {"an empty path", u"d~"_s, false},
        {"a NUL", u"d~logo.png\0.txt"_s, false},
        {"dots inside a name", u"d~logo..png"_s, true},
        {"a hidden file", u"d~.hidden"_s, true},
        {"a nested path", u"d~a%2Fb%2Fc.txt"_s, true},
    };
    for (const Case& c : cases) {
        // The valid _brand.yml keeps the bundle itself alive, so a refused key shows as one file
        // instead of two.
        const auto bundle = BrandBundle::fromDocumentFiles({{u"d~_brand.yml"_s, "name: x"}, {c.key, "payload"}}, u"d");
        ASSERT_TRUE(bundle.has_value()) << c.name;
        EXPECT_EQ(bundle->files.size(), c.kept ? 2 : 1) << c.name;
    }
}

TEST(BrandBundleTest, YamlTextReplacesInvalidBytes)
{
    // The two bytes c3 a9 are valid UTF-8 for "é"; the lone ff is not and becomes U+FFFD instead
    // of failing the text.
    const BrandBundle bundle{{{u"_brand.yml"_s, "name: caf\xc3\xa9 \xff"}}};
    EXPECT_EQ(bundle.yamlText(), u"name: café \uFFFD"_s);
    EXPECT_EQ(BrandBundle{}.yamlText(), u""_s);
}
