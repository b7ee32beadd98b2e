// Brand folders on disk and the bundle's digest and flat keys.

#include "brands/BrandFolder.h"

#include "BrandTesting.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using brandtest::writeFile;

// A file of `size` zero bytes that takes no room on disk.
void writeSparse(const QString& path, qint64 size)
{
    QFile file(path);
    // An ASSERT that fails here leaves just this helper. The test that called it is marked failed
    // but carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

// The map hands out its keys sorted, whatever the order of insertion, so the expected lists in
// these tests are in sorted order too.
QStringList keys(const BrandBundle& bundle)
{
    return bundle.files.keys();
}

// Covers a link to a file outside the folder, a link to a file inside it, and a link to a whole
// directory. None of the three may add an entry, although the second points at content that is in
// the bundle anyway.
TEST(BrandFolderTest, ReadsEveryRegularFileButNoLinks)
{
    QTemporaryDir outside;
    writeFile(outside.filePath(u"secret.txt"_s), "secret");
    QTemporaryDir dir;
    writeFile(dir.filePath(u"_brand.yml"_s), "meta:\n  name: Lab\n");
    writeFile(dir.filePath(u"fonts/A.ttf"_s), "font");
    writeFile(dir.filePath(u"logos/l.png"_s), "png");
    // Directories without files leave no trace, since a bundle maps file paths to bytes.
    QDir(dir.path()).mkpath(u"empty/inner"_s);
    ASSERT_TRUE(QFile::link(outside.filePath(u"secret.txt"_s), dir.filePath(u"leak.txt"_s)));
    ASSERT_TRUE(QFile::link(dir.filePath(u"fonts/A.ttf"_s), dir.filePath(u"alias.ttf"_s)));
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(u"linked-folder"_s)));

    auto bundle = readBrandFolder(dir.path());
    ASSERT_TRUE(bundle) << bundle.error().description().toStdString();
    EXPECT_EQ(keys(*bundle), (QStringList{u"_brand.yml"_s, u"fonts/A.ttf"_s, u"logos/l.png"_s}));
    EXPECT_EQ(bundle->files.value(u"fonts/A.ttf"_s), "font");

    const QString before = bundle->digest();
    // A hidden file counts as content like any other, so it appears in the bundle and changes the
    // digest.
    writeFile(dir.filePath(u".DS_Store"_s), "hidden");
    auto withHidden = readBrandFolder(dir.path());
    ASSERT_TRUE(withHidden);
    EXPECT_TRUE(withHidden->files.contains(u".DS_Store"_s));
    EXPECT_NE(withHidden->digest(), before);
}

TEST(BrandFolderTest, AFolderWithoutTopLevelBrandFileFailsNamingTheFolder)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"sub/_brand.yml"_s), "meta: {}\n");
    // One folder exists but has its brand file a level too deep, the other doesn't exist. Both
    // give the same error code, and the error's path is the folder that was asked for, not the
    // file missing from it.
    for (const QString& folder : {dir.path(), dir.filePath(u"missing"_s)}) {
        auto bundle = readBrandFolder(folder);
        ASSERT_FALSE(bundle) << folder.toStdString();
        EXPECT_EQ(bundle.error().code, BrandFileError::Code::noSuchFile);
        EXPECT_EQ(bundle.error().path, folder);
    }
}

// The digest depends on paths and bytes but not on the order of insertion. Changing a single byte
// or renaming a file has to change it.
TEST(BrandFolderTest, DigestNamesTheContent)
{
    const BrandBundle bundle{{{u"_brand.yml"_s, "a"}, {u"fonts/x.ttf"_s, "b"}}};
    EXPECT_TRUE(BrandBundle::isDigest(bundle.digest()));

    BrandBundle reordered;
    reordered.files.insert(u"fonts/x.ttf"_s, "b");
    reordered.files.insert(u"_brand.yml"_s, "a");
    EXPECT_EQ(reordered.digest(), bundle.digest());

    BrandBundle changedByte = bundle;
    changedByte.files[u"fonts/x.ttf"_s] = "c";
    EXPECT_NE(changedByte.digest(), bundle.digest());
    const BrandBundle renamed{{{u"_brand.yml"_s, "a"}, {u"fonts/y.ttf"_s, "b"}}};
    EXPECT_NE(renamed.digest(), bundle.digest());
    // The pieces are not separated: moving a byte from a path into its file
    // keeps the digest (as the stored digests of existing papers rely on).
    const BrandBundle shifted{{{u"_brand.ym"_s, "la"}, {u"fonts/x.ttf"_s, "b"}}};
    // "_brand.yml" followed by "a" and "_brand.ym" followed by "la" are the same run of bytes, so
    // the hash can't tell them apart. Putting a separator between the pieces would change the
    // digest of existing bundles.
    EXPECT_EQ(shifted.digest(), bundle.digest());
    EXPECT_EQ(BrandBundle{}.digest(), u"e3b0c44298fc"_s) << "SHA-256 of nothing";
}

// Builds the hash input by hand, so a change to the digest's recipe fails here even if the class
// still agrees with itself.
TEST(BrandFolderTest, DigestMatchesAnIndependentComputation)
{
    // Paths in code-point order, each followed by its bytes.
    const BrandBundle bundle{{{u"logo.png"_s, "\x89PNG"}, {u"_brand.yml"_s, "name: x\n"}}};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // `_brand.yml` comes before `logo.png` because the underscore (0x5F) sorts before the letter l
    // (0x6C), although the bundle lists them the other way round.
    hash.addData("_brand.ymlname: x\nlogo.png\x89PNG");
    // Six bytes of the hash give the twelve hex digits of a digest.
    EXPECT_EQ(bundle.digest(), QString::fromLatin1(hash.result().left(6).toHex()));
}

TEST(BrandFolderTest, DigestFormIsTwelveLowerCaseHexDigits)
{
    struct Case {
        QString text;
        bool isDigest;
    };
    // Digits alone are enough. Upper case, eleven or thirteen characters, and a letter past f are
    // each refused.
    const Case cases[] = {
        {u"012345678901"_s, true},
        {u"3fa0c2e19b7d"_s, true},
        {u"3FA0C2E19B7D"_s, false},
        {u"3fa0c2e19b7"_s, false},
        {u"3fa0c2e19b7d0"_s, false},
        {u"3fa0c2e19b7g"_s, false},
        {u""_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrandBundle::isDigest(c.text), c.isDigest) << c.text.toStdString();
}

TEST(BrandFolderTest, FlatKeysRoundTripAndStayUnderTheirPrefix)
{
    // The third path already looks escaped. It becomes a%252Fb%2Fc%2525d, and decoding has to undo
    // exactly one level: turning %25 back first and then looking for %2F would make a slash out of
    // the literal "%2F".
    const BrandBundle bundle{{
        {u"_brand.yml"_s, "y"},
        {u"fonts/Inter 50%.ttf"_s, "f"},
        {u"a%2Fb/c%25d"_s, "tricky"},
    }};
    const auto flat = bundle.documentFiles(u"3fa0c2e19b7d");
    EXPECT_TRUE(flat.contains(u"3fa0c2e19b7d~fonts%2FInter 50%25.ttf"_s));
    for (const QString& key : flat.keys())
        EXPECT_FALSE(key.contains(u'/')) << key.toStdString();

    // Adds files under another digest, one with the same name as a file of this bundle. Reading
    // back has to go by the prefix, or the other brand's `_brand.yml` would get in.
    auto withOther = flat;
    withOther.insert(u"000000000000~_brand.yml"_s, "other");
    withOther.insert(u"000000000000~other.png"_s, "other");
    EXPECT_EQ(BrandBundle::fromDocumentFiles(withOther, u"3fa0c2e19b7d"), bundle);
}

TEST(BrandFolderTest, WritingSkipsUnsafePathsAndWritesTheRest)
{
    QTemporaryDir parent;
    const QString folder = parent.filePath(u"brand"_s);
    // The rejected paths climb out of the folder, are absolute, start at a home folder, are a URL,
    // contain `..`, are empty, or hold a null character. The `_s` suffix keeps the full length of
    // the last literal, so the null character really is in the key.
    BrandBundle bundle{{
        {u"_brand.yml"_s, "meta: {}\n"},
        {u"fonts/A.ttf"_s, "font"},
        {u"../evil.txt"_s, "x"},
        {u"/etc/x"_s, "x"},
        {u"~/x"_s, "x"},
        {u"http://host/x"_s, "x"},
        {u"a/../b"_s, "x"},
        {u""_s, "x"},
        {u"nul\0name"_s, "x"},
    }};
    // A file already in the target folder and not in the bundle must survive the write.
    writeFile(folder + u"/kept.txt"_s, "old");
    auto written = writeBrandBundle(bundle, folder);
    ASSERT_TRUE(written) << written.error().description().toStdString();
    EXPECT_EQ(*written, folder + u"/_brand.yml"_s);

    auto reread = readBrandFolder(folder);
    ASSERT_TRUE(reread);
    EXPECT_EQ(keys(*reread), (QStringList{u"_brand.yml"_s, u"fonts/A.ttf"_s, u"kept.txt"_s}));
    EXPECT_FALSE(QFile::exists(parent.filePath(u"evil.txt"_s)));
    // `a/../b` would end up inside the folder as `b`, yet it is skipped as well: a `..` part rules
    // a path out wherever it leads.
    EXPECT_FALSE(QFile::exists(folder + u"/b"_s));
}

TEST(BrandFolderTest, WritingIntoAnUnwritablePlaceFails)
{
    QTemporaryDir parent;
    // A regular file stands where a parent folder is needed. This fails for any user, whereas
    // removing write permission wouldn't stop a test that runs as root.
    writeFile(parent.filePath(u"file"_s), "not a folder");
    auto written = writeBrandBundle(BrandBundle{{{u"_brand.yml"_s, "x"}}}, parent.filePath(u"file/brand"_s));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, BrandFileError::Code::writeFailed);
}

TEST(BrandFolderTest, ImportTakesTheNamedFilesThatPassEveryLimit)
{
    QTemporaryDir root;
    const QString dir = root.filePath(u"brand"_s);
    writeFile(root.filePath(u"outside.png"_s), "outside");
    // Beside the good files, the YAML names one outside the folder, an absolute path, one over the
    // size limit, one that doesn't exist and a link. Each of these is left out without failing the
    // import.
    writeFile(dir + u"/_brand.yml"_s,
        "logo:\n  images:\n    out: ../outside.png\n    abs: /etc/hostname\n  small: logos/l.png\n"
        "typography:\n  fonts:\n    - family: A\n      files: [fonts/a.ttf, fonts/b.ttf, fonts/c.ttf, fonts/d.ttf,\n"
        "        fonts/e.ttf, fonts/huge.ttf, fonts/missing.ttf, fonts/link.ttf]\n");
    writeFile(dir + u"/logos/l.png"_s, "png");
    // `writeSparse` opens the file but doesn't create folders, so this one has to exist first.
    QDir().mkpath(dir + u"/fonts"_s);
    // a, b and c take 96 MiB; d would pass 128 MiB in all and is left out,
    // while e, after it in sorted order, still fits.
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
        writeSparse(dir + u"/fonts/"_s + name + u".ttf"_s, brandlimits::fileBytes);
    writeFile(dir + u"/fonts/e.ttf"_s, "small");
    // 40 MiB is over the 32 MiB limit for one file, whereas a, b and c, exactly at the limit, are
    // accepted.
    writeSparse(dir + u"/fonts/huge.ttf"_s, 40 << 20);
    ASSERT_TRUE(QFile::link(root.filePath(u"outside.png"_s), dir + u"/fonts/link.ttf"_s));
    // Importing follows the names in the YAML, unlike `readBrandFolder`, which takes regular files
    // whether they are named or not.
    writeFile(dir + u"/unnamed.txt"_s, "not referenced");

    auto bundle = importBrandFile(dir + u"/_brand.yml"_s);
    ASSERT_TRUE(bundle) << describe(bundle.error()).toStdString();
    EXPECT_EQ(keys(*bundle),
        (QStringList{u"_brand.yml"_s, u"fonts/a.ttf"_s, u"fonts/b.ttf"_s, u"fonts/c.ttf"_s, u"fonts/e.ttf"_s,
            u"logos/l.png"_s}));
}

TEST(BrandFolderTest, ImportFailures)
{
    QTemporaryDir dir;
    // 2 MiB is too much for the brand file itself, though a font of that size would be well within
    // its limit.
    writeSparse(dir.filePath(u"big.yml"_s), 2 << 20);
    auto tooLarge = importBrandFile(dir.filePath(u"big.yml"_s));
    ASSERT_FALSE(tooLarge);
    // `std::get` throws if the error is of the other type, so this line also checks that the
    // failure came from the file and not from the parser.
    EXPECT_EQ(std::get<BrandFileError>(tooLarge.error()).code, BrandFileError::Code::tooLarge);

    // The byte 0xFF can't occur anywhere in UTF-8 text.
    writeFile(dir.filePath(u"bad.yml"_s), "name: \xff\n");
    auto notUtf8 = importBrandFile(dir.filePath(u"bad.yml"_s));
    ASSERT_FALSE(notUtf8);
    EXPECT_EQ(std::get<BrandFileError>(notUtf8.error()).code, BrandFileError::Code::notUtf8);

    // Valid YAML, but a list at the top level, so the failure is a parse error and no longer a
    // file error.
    writeFile(dir.filePath(u"list.yml"_s), "- a\n");
    auto notBrand = importBrandFile(dir.filePath(u"list.yml"_s));
    ASSERT_FALSE(notBrand);
    EXPECT_EQ(std::get<BrandParseError>(notBrand.error()).kind, BrandParseError::Kind::notAMapping);
    EXPECT_EQ(describe(notBrand.error()), u"The file isn't a brand.yml: its top level is not a set of sections."_s);

    auto missing = importBrandFile(dir.filePath(u"none.yml"_s));
    ASSERT_FALSE(missing);
    EXPECT_EQ(std::get<BrandFileError>(missing.error()).code, BrandFileError::Code::noSuchFile);
}

} // namespace
} // namespace lumivarka
