/*
 * Checks the on-disk store of figure variants and the brand and figure files around it. A
 * variant's folder is named after paper, cell and target, while its key follows the context, the
 * code and the images; load() returns a stored set only for the same key and only if it can be
 * read whole. HostFigureWorkspace::brandFiles lays a brand out in a folder named after its digest,
 * taken from a brand source or from the paper's package. readContainedFile then limits reading to
 * files that resolve inside the figure folder and keep to a size limit. Tests that touch the disk
 * each work in their own temporary folder.
 */
#include "compute/figures/HostFigureVariantCache.h"
#include "compute/figures/HostFigureWorkspace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Fixed, so that the expected folder names can be written out in full.
const QUuid figuresPaper = QUuid::fromString(u"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"_s);

// Creates missing parent folders and replaces an existing file. The file closes on return, so the
// bytes are there for the next read. A failed ASSERT leaves only this helper; the calling test
// goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A brand held in memory. Its digest can be overridden to disagree with the bundle, and reading
// the digest does not count as a load.
class Brand : public HostFigureBrandSource {
public:
    explicit Brand(BrandBundle bundle, std::optional<QString> digest = std::nullopt)
        : m_bundle(std::move(bundle))
        , m_digest(digest.value_or(m_bundle.digest()))
    {
    }
    QString digest() const override { return m_digest; }
    std::optional<BrandBundle> bundle() const override
    {
        ++loads;
        return m_bundle;
    }
    // Mutable because bundle() is const; it shows whether the files were fetched or the digest was
    // enough.
    mutable int loads = 0;

private:
    // Must stay ahead of the digest, whose initializer reads the bundle.
    BrandBundle m_bundle;
    QString m_digest;
};

// Only the YAML varies, which is enough to change the digest. The font lies in a subfolder so that
// nested paths are covered too.
BrandBundle bundle(const QByteArray& yaml)
{
    return BrandBundle{{{u"_brand.yml"_s, yaml}, {u"fonts/Body.ttf"_s, "font"}}};
}

} // namespace

TEST(HostFigureVariantCacheTest, VariantFolderNames)
{
    const HostFigureWorkspace workspace(u"/root"_s);
    const QString base = u"/root/3F2504E0-4F89-11D3-9A0C-0305E82C3301/variants/"_s;
    // The hash sign turns into a hyphen: "a1b2#1" for a PDF becomes "a1b2-1-pdf".
    EXPECT_EQ(HostFigureVariantCache::directory(workspace, figuresPaper, u"a1b2#1"_s, {HostFigureOutput::pdf, false}),
        base + u"a1b2-1-pdf"_s);
    // Letters outside ASCII are kept, including one that takes two UTF-16 units, while the space
    // becomes a hyphen. Only interactive variants get the extra ending.
    EXPECT_EQ(HostFigureVariantCache::directory(workspace, figuresPaper, u"Größe 𝔸"_s, {HostFigureOutput::html, true}),
        base + u"Größe-𝔸-html-interactive"_s);
    // Dots and slash each become a hyphen, so the name stays a single folder below variants
    // instead of climbing out of it.
    EXPECT_EQ(HostFigureVariantCache::directory(workspace, figuresPaper, u"../x"_s, {HostFigureOutput::docx, false}),
        base + u"---x-docx"_s);
}

TEST(HostFigureVariantCacheTest, StoredVariantsLoadUnderTheirKeyOnly)
{
    QTemporaryDir root;
    const QString folder = root.filePath(u"variants/cell-html"_s);
    // Keys are figure indices and may have gaps: 2 is stored as figure-2 although there is no 1.
    // One entry fills every field and the other leaves the optional ones out. The explicit length
    // of 5 keeps the trailing zero byte, which a plain literal would lose.
    const QMap<int, HostFigureFile> files{
        {0, {u"svg"_s, "<svg/>", 80.5, 60.0, u"A curve"_s, u"<figure>é</figure>"_s}},
        {2, {u"png"_s, QByteArray("\x89PNG\0", 5), std::nullopt, std::nullopt, u""_s, std::nullopt}},
    };
    writeBytes(folder + u"/stale.txt"_s, "old");
    ASSERT_TRUE(HostFigureVariantCache::store(files, u"k1"_s, folder));
    EXPECT_FALSE(QFile::exists(folder + u"/stale.txt"_s)) << "a store replaces the folder";
    EXPECT_EQ(HostFigureVariantCache::load(folder, u"k1"_s), (HostFigureVariantSet{u"k1"_s, files}));
    EXPECT_EQ(HostFigureVariantCache::load(folder, u"k2"_s), std::nullopt) << "another key misses";

    QFile::remove(folder + u"/figure-2.png"_s);
    // Figure 0 is still intact, but a partial set is not returned.
    EXPECT_EQ(HostFigureVariantCache::load(folder, u"k1"_s), std::nullopt) << "a missing file misses as a whole";

    ASSERT_TRUE(HostFigureVariantCache::store(files, u"k1"_s, folder));
    // The set was stored again just before, so these bytes are the only thing wrong with it.
    writeBytes(folder + u"/figure-0.interactive.html"_s, "\xff\xfe");
    EXPECT_EQ(HostFigureVariantCache::load(folder, u"k1"_s), std::nullopt) << "an interactive page that is not UTF-8";

    ASSERT_TRUE(HostFigureVariantCache::store({}, u"empty"_s, folder));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"entry.json"_s});
    // A cell that drew nothing is a valid entry: an empty set is returned, unlike the missing
    // value that means nothing usable is stored.
    EXPECT_EQ(HostFigureVariantCache::load(folder, u"empty"_s), (HostFigureVariantSet{u"empty"_s, {}}));

    writeBytes(folder + u"/entry.json"_s, R"j({"key":"k","files":{"x":{"name":"a","format":"png","alt":""}}})j");
    EXPECT_EQ(HostFigureVariantCache::load(folder, u"k"_s), std::nullopt) << "a member name that is no index";
}

TEST(HostFigureVariantCacheTest, KeysFollowEverythingThatShapesTheFigures)
{
    const auto context = HostFigureContext::make({HostFigureOutput::pdf, false}, {}, u"/ws/python"_s, {});
    const auto key = HostFigureVariantCache::key(context, u"plot()"_s, {"img"});
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 24);
    EXPECT_EQ(*key, key->toLower());
    HostFigureContext wider = context;
    wider.widthMM += 1;
    // The three comparisons each change one input: first the context, then the code, then the
    // images.
    EXPECT_NE(HostFigureVariantCache::key(wider, u"plot()"_s, {"img"}), key);
    // The code counts character by character, so even an added space gives another key.
    EXPECT_NE(HostFigureVariantCache::key(context, u"plot( )"_s, {"img"}), key);
    EXPECT_NE(HostFigureVariantCache::key(context, u"plot()"_s, {"img2"}), key);
    EXPECT_EQ(HostFigureVariantCache::key(context, u"plot()"_s, {"img"}), key);
}

TEST(HostFigureVariantCacheTest, BrandsAreLaidOutUnderTheirDigest)
{
    QTemporaryDir root;
    const HostFigureWorkspace workspace(root.path());
    const QString brandFolder = workspace.directory(figuresPaper) + u"/brand"_s;

    const Brand first(bundle("color: red\n"));
    // Only the path of the YAML file is returned; the font is laid out beside it, where relative
    // paths in the YAML can find it.
    const auto laidOut = workspace.brandFiles(figuresPaper, &first, std::nullopt);
    ASSERT_TRUE(laidOut);
    EXPECT_EQ(*laidOut, QStringList{brandFolder + u'/' + first.digest() + u"/_brand.yml"_s});
    EXPECT_TRUE(QFile::exists(brandFolder + u'/' + first.digest() + u"/fonts/Body.ttf"_s));
    EXPECT_EQ(workspace.brandFiles(figuresPaper, &first, std::nullopt), laidOut);
    EXPECT_EQ(first.loads, 1) << "a brand already laid out is not loaded again";

    const Brand second(bundle("color: blue\n"));
    ASSERT_TRUE(workspace.brandFiles(figuresPaper, &second, std::nullopt));
    // Laying out a second brand removes the first, so the brand folder holds one digest at a time.
    EXPECT_EQ(QDir(brandFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{second.digest()})
        << "the earlier brand is gone, no staging folder is left";

    // The digest becomes a folder name, so one in upper case, too short or too long is turned down
    // before the bundle is even loaded.
    for (const QString& digest : {first.digest().toUpper(), first.digest().left(11), first.digest() + u'0'}) {
        const Brand odd(bundle("color: red\n"), digest);
        EXPECT_EQ(workspace.brandFiles(figuresPaper, &odd, std::nullopt), QStringList{}) << digest.toStdString();
        EXPECT_EQ(odd.loads, 0);
    }
    // Here the digest is well formed but belongs to the red bundle. The green files do not match
    // it, and the result is an empty list, as for a paper without a brand, rather than an error.
    const Brand mismatched(bundle("color: green\n"), first.digest());
    EXPECT_EQ(workspace.brandFiles(figuresPaper, &mismatched, std::nullopt), QStringList{});
    EXPECT_EQ(workspace.brandFiles(figuresPaper, nullptr, std::nullopt), QStringList{});
}

TEST(HostFigureVariantCacheTest, APackageBrandComesFromItsBrandFolder)
{
    QTemporaryDir root;
    const HostFigureWorkspace workspace(root.filePath(u"figures"_s));
    const QString package = root.filePath(u"Paper.lumivarka"_s);
    // Placed one level too high on purpose; a brand is looked for only in the package's brand
    // folder.
    writeBytes(package + u"/_brand.yml"_s, "color: stray\n");
    EXPECT_EQ(workspace.brandFiles(figuresPaper, nullptr, package), QStringList{})
        << "a brand file at the package root is not the paper's brand";

    const BrandBundle brand = bundle("color: teal\n");
    // The same kind of files now go below brand, while the stray one stays in place.
    for (const auto& [key, bytes] : brand.documentFiles(brand.digest()).asKeyValueRange())
        writeBytes(package + u"/brand/"_s + key, bytes);
    const auto files = workspace.brandFiles(figuresPaper, nullptr, package);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1);
    QFile laidOut(files->constFirst());
    ASSERT_TRUE(laidOut.open(QIODevice::ReadOnly));
    // Teal rather than stray shows which of the two YAML files was used.
    EXPECT_EQ(laidOut.readAll(), "color: teal\n");
    EXPECT_TRUE(QFile::exists(QFileInfo(files->constFirst()).path() + u"/fonts/Body.ttf"_s));
}

TEST(HostFigureVariantCacheTest, OnlyFilesInsideTheFigureFolderAreRead)
{
    QTemporaryDir root;
    const QString figures = root.filePath(u"ws/python"_s);
    writeBytes(figures + u"/f.svg"_s, "<svg/>");
    writeBytes(root.filePath(u"secret.txt"_s), "secret");
    // The link itself lies inside the folder but its target does not.
    QFile::link(root.filePath(u"secret.txt"_s), figures + u"/link.svg"_s);

    EXPECT_EQ(HostFigureWorkspace::readContainedFile(figures + u"/f.svg"_s, figures), QByteArray("<svg/>"));
    // The path leaves the folder and comes back. It is accepted because the resolved location
    // counts, not the spelling.
    EXPECT_EQ(HostFigureWorkspace::readContainedFile(figures + u"/../python/f.svg"_s, figures), QByteArray("<svg/>"));
    const auto outside = HostFigureWorkspace::readContainedFile(figures + u"/link.svg"_s, figures);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().kind, HostFigureFileError::Kind::outsideFolder);
    // The error carries the path that was asked for, not the link's target.
    EXPECT_EQ(outside.error().path, figures + u"/link.svg"_s);
    EXPECT_FALSE(HostFigureWorkspace::readContainedFile(figures + u"/../../secret.txt"_s, figures));
    EXPECT_FALSE(HostFigureWorkspace::readContainedFile(figures + u"/missing.svg"_s, figures));

    QFile large(figures + u"/large.png"_s);
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // Resizing sets the length without writing the content, since only the size matters here.
    ASSERT_TRUE(large.resize(HostFigureWorkspace::largestFigureFile));
    large.close();
    EXPECT_EQ(HostFigureWorkspace::readContainedFile(large.fileName(), figures)->size(),
        HostFigureWorkspace::largestFigureFile)
        << "exactly 64 MiB is read";
    // One byte over the limit is refused, so the limit itself is still allowed.
    ASSERT_TRUE(large.resize(HostFigureWorkspace::largestFigureFile + 1));
    const auto tooLarge = HostFigureWorkspace::readContainedFile(large.fileName(), figures);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().kind, HostFigureFileError::Kind::tooLarge);
}
