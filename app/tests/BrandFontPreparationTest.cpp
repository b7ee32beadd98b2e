// Preparing a paper's brand fonts: nothing without a brand or its files, and
// the brand's own font files only for a trusted paper.

#include "app/window/BrandFontPreparation.h"
#include "brands/BrandFontLibrary.h"
#include "document/PaperContent.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <sys/xattr.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// Gives the answer set at construction and counts how often it was asked. The counter is mutable
// because the question is a const method and the tests hold const objects.
class FixedTrust final : public PaperFileTrust {
public:
    explicit FixedTrust(bool trusted)
        : m_trusted(trusted)
    {
    }
    bool isTrusted(const std::optional<QString>&, const QUuid&) const override
    {
        ++asked;
        return m_trusted;
    }
    mutable int asked = 0;

private:
    bool m_trusted;
};

// Each call makes a new brand id, so two results share only the digest and the name.
PaperSettings following(const QString& digest)
{
    PaperSettings settings;
    settings.brand = DocumentBrand{.id = QUuid::createUuid(), .name = u"Brand"_s, .digest = digest};
    return settings;
}

TEST(BrandFontPreparationTest, RegistersOnlyWhatThePaperHolds)
{
    const BrandBundle bundle{{{u"_brand.yml"_s, "typography:\n  base: Liberation Serif\n"}}};
    const QString digest = bundle.digest();
    BrandFontLibrary library;
    const FixedTrust trusted(true);

    PaperContent withoutBrand;
    prepareBrandFonts(withoutBrand, std::nullopt, trusted, library);
    PaperContent withoutFiles(QString(), following(digest), {}, {}, {});
    prepareBrandFonts(withoutFiles, std::nullopt, trusted, library);
    // Neither paper gets as far as the question of trust: one has no brand, the other names a
    // digest but holds no files for it.
    EXPECT_EQ(trusted.asked, 0);
    EXPECT_EQ(library.typefaces(following(digest)), std::nullopt);

    PaperContent paper(QString(), following(digest), {}, {}, bundle.documentFiles(digest));
    const FixedTrust untrusted(false);
    prepareBrandFonts(paper, u"/papers/a.lumivarka"_s, untrusted, library);
    // Asked once and refused, yet the library has typefaces for the paper: refusal does not stop
    // the brand's description from being read.
    EXPECT_EQ(untrusted.asked, 1);
    const std::optional<BrandTypefaces> faces = library.typefaces(paper.settings());
    ASSERT_TRUE(faces);
    // The family's name can be checked only where the font is installed; elsewhere the test ends
    // with the entry's existence.
    if (QFontDatabase::families().contains(u"Liberation Serif"_s)) {
        ASSERT_TRUE(faces->body) << "installed families are found without the paper's files";
        EXPECT_EQ(faces->body->family, u"Liberation Serif"_s);
    }
}

TEST(BrandFontPreparationTest, APackageFromElsewhereIsNotTrusted)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    QDir().mkpath(package);
    QFile manuscript(package + u"/manuscript.md"_s);
    ASSERT_TRUE(manuscript.open(QIODevice::WriteOnly));
    manuscript.close();

    const OriginFileTrust trust;
    EXPECT_TRUE(trust.isTrusted(std::nullopt, QUuid())) << "a paper never saved is the user's own";
    EXPECT_TRUE(trust.isTrusted(package, QUuid()));
    const QByteArray origin = "https://example.org/paper.zip";
    // The mark goes on the manuscript inside the package, not on the package folder. Some file
    // systems refuse user attributes, and then the rest is skipped, after the checks above have
    // run.
    if (::setxattr(QFile::encodeName(package + u"/manuscript.md"_s).constData(), "user.xdg.origin.url",
            origin.constData(), static_cast<size_t>(origin.size()), 0)
        != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    // The same object and path now give the other answer, so the attribute is read on each
    // question.
    EXPECT_FALSE(trust.isTrusted(package, QUuid()));
}

} // namespace
} // namespace lumivarka
