/*
 * Checks what a new paper starts out with. The NewPaperDefaults tests hand libraries built in
 * memory straight to newPaperDefaults(), with brand folders written below a temporary directory.
 * The NewPaperFactory tests call newPaperFactory(), which takes no arguments, so they first save
 * the same kind of libraries to the standard preferences and default locations. That state is
 * shared by the whole test process, so each factory test ends by removing what it saved.
 */
#include "people/NewPaperDefaults.h"
#include "brands/BrandLibraryStore.h"
#include "people/AuthorLibrary.h"
#include "people/AuthorLibraryStore.h"
#include "people/NewPaperFactory.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QRegularExpression>
#include <functional>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// Puts the person named by meID second in the list, so code that took the first person would yield
// Charles Babbage and fail the tests.
AuthorLibrary libraryWithMe()
{
    AuthorEntry me;
    me.name = u"Ada Lovelace"_s;
    // The space and tab around the text must not reach the title page, where "Analytical Society,
    // London" is expected.
    me.affiliation = u" Analytical Society\t"_s;
    me.orcid = u"0000-0001-2345-6789"_s;
    // Differs from the author role, which shows that the paper's copy gets its role set and does
    // not inherit it.
    me.role = ContributorRole::collaborator;
    me.fields = {MetadataField{QUuid::createUuid(), u"City"_s, u"London"_s}};
    AuthorEntry other;
    other.name = u"Charles Babbage"_s;
    AuthorLibrary library;
    library.people = {other, me};
    library.meID = me.id;
    return library;
}

TEST(NewPaperDefaults, EmptyLibraryGivesThePlainDefaults)
{
    const NewPaperDefaults first = newPaperDefaults(AuthorLibrary{});
    const NewPaperDefaults second = newPaperDefaults(AuthorLibrary{});

    PaperSettings expected;
    // The id is new on each call, so it is taken over here; everything else must equal a
    // default-constructed PaperSettings.
    expected.id = first.settings.id;
    EXPECT_EQ(first.settings, expected);
    EXPECT_TRUE(first.media.isEmpty());
    EXPECT_TRUE(first.brandFiles.isEmpty());
    EXPECT_NE(first.settings.id, second.settings.id);
}

TEST(NewPaperDefaults, MeBecomesTheOnlyAuthorAsAFreshCopy)
{
    const AuthorLibrary library = libraryWithMe();
    // Can be dereferenced unchecked because libraryWithMe() sets meID to the id of a listed
    // person.
    const AuthorEntry me = *library.me();

    const NewPaperDefaults defaults = newPaperDefaults(library);

    const TitlePage& titlePage = defaults.settings.titlePage;
    EXPECT_EQ(titlePage.authors, u"Ada Lovelace"_s);
    // The trimmed affiliation and the value of the City field, joined by a comma and a space.
    EXPECT_EQ(titlePage.affiliation, u"Analytical Society, London"_s);
    ASSERT_EQ(titlePage.structuredAuthors.size(), 1);
    const AuthorEntry& author = titlePage.structuredAuthors.first();
    // The person and each metadata field get new ids, so the paper's author is a separate entry
    // from the one in the library.
    EXPECT_NE(author.id, me.id);
    EXPECT_EQ(author.role, ContributorRole::author);
    EXPECT_EQ(author.name, me.name);
    EXPECT_EQ(author.orcid, me.orcid);
    ASSERT_EQ(author.fields.size(), 1);
    EXPECT_NE(author.fields.first().id, me.fields.first().id);
    // This library has no logo, so no logo field may appear either.
    EXPECT_TRUE(titlePage.customFields.isEmpty());
}

TEST(NewPaperDefaults, LibraryLogoGoesIntoMediaWithALogoField)
{
    struct Case {
        const char* name;
        QString fileExtension;
        QString suffix;
    };
    // The extension loses its dots and is lower-cased, so ".JPG" becomes ".jpg". When nothing is
    // left, as with "" and "..", it falls back to ".png".
    const Case cases[] = {
        {"leading dot, upper case", u".JPG"_s, u".jpg"_s},
        {"no extension", u""_s, u".png"_s},
        {"only dots", u".."_s, u".png"_s},
        {"plain", u"tiff"_s, u".tiff"_s},
    };
    // Eight upper-case hexadecimal digits, a dot and a lower-case extension, such as
    // "0A1B2C3D.tiff".
    static const QRegularExpression mediaName(u"^[0-9A-F]{8}\\.[a-z]+$"_s);
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, as all rows share the same assertion lines.
        SCOPED_TRACE(c.name);
        AuthorLibrary library;
        library.logo = LibraryLogo{c.fileExtension, "image bytes"};

        const NewPaperDefaults defaults = newPaperDefaults(library);

        ASSERT_EQ(defaults.media.size(), 1);
        // Media is keyed by file name. The name is generated, so the test reads it back and can
        // only check its shape.
        const QString name = defaults.media.firstKey();
        EXPECT_TRUE(mediaName.match(name).hasMatch()) << name.toStdString();
        EXPECT_TRUE(name.endsWith(c.suffix)) << name.toStdString();
        EXPECT_EQ(defaults.media.first(), "image bytes");
        ASSERT_EQ(defaults.settings.titlePage.customFields.size(), 1);
        const MetadataField& field = defaults.settings.titlePage.customFields.first();
        EXPECT_EQ(field.label, u"Logo"_s);
        // The field points at the media entry by path, so its value must use the very key the
        // bytes are stored under.
        EXPECT_EQ(field.value, u"media/"_s + name);
    }

    AuthorLibrary withoutBytes;
    // A logo that is set but has no bytes counts as no logo: it adds neither a media entry nor a
    // field.
    withoutBytes.logo = LibraryLogo{u"png"_s, {}};
    const NewPaperDefaults defaults = newPaperDefaults(withoutBytes);
    EXPECT_TRUE(defaults.media.isEmpty());
    EXPECT_TRUE(defaults.settings.titlePage.customFields.isEmpty());
}

// A brand library whose default brand has an accent, a serif body family and
// a logo, in a folder below `root`.
BrandLibrary libraryWithDefaultBrand(const QString& root)
{
    // The id must exist before any file is written, because brandFolder() derives the folder from
    // it.
    const BrandLibraryEntry entry{QUuid::createUuid(), u"House"_s, Date::now(), std::nullopt, std::nullopt};
    const QDir folder(BrandLibrary::brandFolder(root, entry.id));
    // EXPECT is used here since the ASSERT macros return without a value, which a function
    // returning a library cannot do. The call also creates the brand folder above "logos".
    EXPECT_TRUE(folder.mkpath(u"logos"_s));
    QFile yaml(folder.filePath(u"_brand.yml"_s));
    EXPECT_TRUE(yaml.open(QIODevice::WriteOnly));
    // The logo path is relative to the brand folder and must match the file written below.
    yaml.write("color:\n  primary: '#2f6fde'\ntypography:\n  base: Tiempos Text\nlogo:\n  medium: logos/mark.png\n");
    yaml.close();
    QFile logo(folder.filePath(u"logos/mark.png"_s));
    EXPECT_TRUE(logo.open(QIODevice::WriteOnly));
    // The file is flushed and closed by its destructor on return, before a caller reads the
    // folder.
    logo.write("brand logo");
    BrandLibrary library;
    library.brands = {entry};
    library.defaultBrandID = entry.id;
    return library;
}

TEST(NewPaperDefaults, DefaultBrandGivesItsLookAndFiles)
{
    QTemporaryDir root;
    const BrandLibrary brands = libraryWithDefaultBrand(root.path());
    const BrandLibraryEntry& entry = brands.brands.first();
    AuthorLibrary people;
    // A second logo with other bytes, so the test can tell which of the two the title page shows.
    people.logo = LibraryLogo{u"png"_s, "people logo"};

    const NewPaperDefaults defaults = newPaperDefaults(people, brands, root.path());

    // Reads the same folder independently to get the digest and files that the defaults must
    // carry.
    const std::expected<BrandBundle, BrandFileError> bundle
        = readBrandFolder(BrandLibrary::brandFolder(root.path(), entry.id));
    ASSERT_TRUE(bundle);
    const QString digest = bundle->digest();
    EXPECT_EQ(defaults.brandFiles, bundle->documentFiles(digest));
    // One for _brand.yml and one for logos/mark.png.
    EXPECT_EQ(defaults.brandFiles.size(), 2);
    EXPECT_EQ(defaults.settings.brand, (DocumentBrand{entry.id, u"House"_s, digest}));
    // The brand's colour replaces the preset accent: accent is empty and '#2f6fde' arrives as
    // upper-case hex.
    EXPECT_EQ(defaults.settings.accent, std::nullopt);
    EXPECT_EQ(defaults.settings.customAccentHex, u"#2F6FDE"_s);
    EXPECT_EQ(defaults.settings.typeface, EditorTypeface::serif);

    // Both logos are in media; the title page's logo field shows the brand's.
    ASSERT_EQ(defaults.media.size(), 2);
    // Looks the name up by content, since the generated names do not tell which logo is which.
    const QStringList names = defaults.media.keys(QByteArray("brand logo"));
    ASSERT_EQ(names.size(), 1);
    const QList<MetadataField>& fields = defaults.settings.titlePage.customFields;
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields.first().value, u"media/"_s + names.first());
}

// Whatever is wrong with the default brand, the paper must come out as if there were none, with
// the logo from the people library kept.
TEST(NewPaperDefaults, AnUnreadableOrMissingDefaultBrandIsSkipped)
{
    QTemporaryDir root;
    AuthorLibrary people;
    people.logo = LibraryLogo{u"png"_s, "people logo"};
    struct Case {
        const char* name;
        std::function<void(BrandLibrary&)> damage;
    };
    const Case cases[] = {
        {"folder deleted",
            [&root](BrandLibrary& l) {
                // The library still lists the entry and names it as default; only its files are
                // gone.
                QDir(BrandLibrary::brandFolder(root.path(), l.brands.first().id)).removeRecursively();
            }},
        {"brand file is not a brand",
            [&root](BrandLibrary& l) {
                QFile yaml(BrandLibrary::brandFolder(root.path(), l.brands.first().id) + u"/_brand.yml"_s);
                // ASSERT_TRUE leaves only the lambda, not the test around it.
                ASSERT_TRUE(yaml.open(QIODevice::WriteOnly | QIODevice::Truncate));
                // Valid YAML, but a list at the top level where a brand needs keys.
                yaml.write("- a list\n");
            }},
        {"default names no entry", [](BrandLibrary& l) { l.defaultBrandID = QUuid::createUuid(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row under a new id, so the damage done by one row does not reach the
        // next.
        BrandLibrary brands = libraryWithDefaultBrand(root.path());
        c.damage(brands);
        const NewPaperDefaults defaults = newPaperDefaults(people, brands, root.path());
        EXPECT_EQ(defaults.settings.brand, std::nullopt);
        EXPECT_EQ(defaults.settings.customAccentHex, std::nullopt);
        EXPECT_TRUE(defaults.brandFiles.isEmpty());
        ASSERT_EQ(defaults.media.size(), 1);
        EXPECT_EQ(defaults.media.first(), "people logo");
    }
}

// The factory reads the standard preferences and the logo file afresh for
// every paper.
TEST(NewPaperFactory, ReadsTheLibraryAsLastSaved)
{
    PreferencesStore& defaults = PreferencesStore::standard();
    const QString logoPath = AuthorLibraryStore::logoFileURL();
    // Clears any saved library first, so the plain paper below is built from an empty one.
    defaults.remove(AuthorLibrary::preferenceKey);

    const std::unique_ptr<PaperDocument> plain = newPaperFactory();
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->manuscript().isEmpty());
    EXPECT_TRUE(plain->settings().titlePage.structuredAuthors.isEmpty());
    EXPECT_TRUE(plain->media().isEmpty());

    AuthorLibrary library = libraryWithMe();
    library.logo = LibraryLogo{u"png"_s, "logo"};
    ASSERT_TRUE(library.save(defaults, logoPath, true));
    // Two papers from one saved library must share its content but no ids, which the checks below
    // compare.
    const std::unique_ptr<PaperDocument> first = newPaperFactory();
    const std::unique_ptr<PaperDocument> second = newPaperFactory();

    for (const PaperDocument* paper : {first.get(), second.get()}) {
        EXPECT_EQ(paper->settings().titlePage.authors, u"Ada Lovelace"_s);
        ASSERT_EQ(paper->media().size(), 1);
        EXPECT_EQ(paper->media().first(), "logo");
    }
    EXPECT_NE(first->settings().id, second->settings().id);
    EXPECT_NE(first->settings().titlePage.structuredAuthors.first().id,
        second->settings().titlePage.structuredAuthors.first().id);

    // The library and its logo are stored apart, so both are removed; otherwise a later test would
    // find Ada as the author.
    defaults.remove(AuthorLibrary::preferenceKey);
    QFile::remove(logoPath);
}

TEST(NewPaperFactory, TakesTheSavedDefaultBrandFromTheLibraryFolder)
{
    PreferencesStore& defaults = PreferencesStore::standard();
    // The factory looks for brand folders here, so the fixture cannot live in a temporary
    // directory.
    const QString root = BrandLibraryStore::defaultRoot();
    const BrandLibrary brands = libraryWithDefaultBrand(root);
    // Saves the list and the default id to the preferences; the brand's files were already written
    // by the helper.
    ASSERT_TRUE(brands.save(defaults));

    const std::unique_ptr<PaperDocument> paper = newPaperFactory();
    ASSERT_TRUE(paper);
    // Must hold before the brand is dereferenced on the next line.
    ASSERT_TRUE(paper->settings().brand);
    EXPECT_EQ(paper->settings().brand->id, brands.brands.first().id);
    const std::expected<BrandBundle, BrandFileError> bundle
        = readBrandFolder(BrandLibrary::brandFolder(root, brands.brands.first().id));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(paper->brandFiles(), bundle->documentFiles(bundle->digest()));

    defaults.remove(BrandLibrary::preferenceKey);
    QDir(root).removeRecursively();
}

} // namespace
