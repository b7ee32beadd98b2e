/*
 * Checks the import of BibTeX text into a list of references and the loading of such text from a
 * file. The import tests call BibTeXImport directly on a library built in place and compare mainly
 * the sentence the user reads. The loader tests write real files to a temporary folder and wait
 * for the finished signal, which carries either the text or an error message.
 */
#include "bibliography/library/BibTeXImport.h"
#include "bibliography/library/BibTeXFileLoader.h"

#include "FakeLibrary.h"
#include "testing/Waiting.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using librarytest::work;

// A zero count leaves its part out, the noun follows the number, and at most three renames are
// spelled out: four give three pairs and an ellipsis.
TEST(BibTeXImport, SummaryNamesEachNonZeroCountInOrder)
{
    using Outcome = ReferenceDeduplicator::Outcome;
    struct Case {
        Outcome outcome;
        QString summary;
    };
    const Case cases[] = {
        {Outcome{.added = 3, .unchanged = 2}, u"3 added, 2 unchanged."_s},
        {Outcome{.added = 1, .updated = 1, .duplicatesMerged = 2}, u"1 added, 1 updated, 2 duplicates merged."_s},
        {Outcome{.duplicatesMerged = 1}, u"1 duplicate merged."_s},
        {Outcome{.added = 2, .renamed = {{u"a"_s, u"aa"_s}}}, u"2 added, 1 renamed (a \u2192 aa)."_s},
        {Outcome{.added = 4, .renamed = {{u"a"_s, u"a1"_s}, {u"b"_s, u"b1"_s}, {u"c"_s, u"c1"_s}, {u"d"_s, u"d1"_s}}},
            u"4 added, 4 renamed (a \u2192 a1, b \u2192 b1, c \u2192 c1, \u2026)."_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BibTeXImport::summaryText(c.outcome), c.summary);
    EXPECT_EQ(BibTeXImport::alreadyInLibraryMessage(1), u"All 1 entry already in the library."_s);
    EXPECT_EQ(BibTeXImport::alreadyInLibraryMessage(4), u"All 4 entries already in the library."_s);
}

// An Unchanged result brings its own message, while a Changed one is put into words from its
// counts. With any other alternative std::get throws, which fails the test.
QString summaryOf(const BibTeXImport::Result& result)
{
    if (const auto* changed = std::get_if<BibTeXImport::Changed>(&result))
        return BibTeXImport::summaryText(changed->outcome);
    return std::get<BibTeXImport::Unchanged>(result).message;
}

TEST(BibTeXImport, OutcomesAgainstALibrary)
{
    Reference existing = work(u"smith2020"_s, u"Smith, Jane"_s, 2020, u"Rivers"_s);
    existing.fields = {{u"doi"_s, u"10.1/rivers"_s}};
    const QList<Reference> library{existing};
    const Date now = Date::now();
    struct Case {
        const char* name;
        QString bibtex;
        QString summary;
    };
    // The library is const, so no case sees what an earlier one added. An entry smith2020 titled
    // Rivers counts as the same work even without author and year; one titled Mountains by another
    // author does not, and gets the suffix a.
    const Case cases[] = {
        {"two identical new entries",
            u"@article{n1, title={New}, author={N, N}, year=1999}\n"
            u"@article{n1, title={New}, author={N, N}, year=1999}"_s,
            u"1 added, 1 duplicate merged."_s},
        {"same key, same work, a new field", u"@article{smith2020, title={Rivers}, pages={1--9}}"_s, u"1 updated."_s},
        {"another key, same DOI", u"@article{other, doi={https://doi.org/10.1/RIVERS}, note={n}}"_s,
            u"1 duplicate merged."_s},
        {"the same key for another work is renamed, not merged",
            u"@book{smith2020, title={Mountains}, author={Jones, John}, year=1987}"_s,
            u"1 added, 1 renamed (smith2020 \u2192 smith2020a)."_s},
        {"keys differ by case only", u"@article{Smith2020, title={Lakes}, author={L, L}, year=2001}"_s, u"1 added."_s},
        {"nothing new", u"@article{smith2020, title={Rivers}}"_s, u"All 1 entry already in the library."_s},
        {"only comment and string", u"@comment{x}\n@string{s = {t}}"_s, u"No BibTeX entries found."_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summaryOf(BibTeXImport::run(c.bibtex, library, now)), c.summary) << c.name;
}

TEST(BibTeXImport, RenamedEntryKeepsTheLibraryEntryAndAddsUnderTheNewKey)
{
    const Reference existing = work(u"k"_s, u"A, A"_s, 2000, u"One"_s);
    const auto result = BibTeXImport::run(u"@article{k, title={Two}, author={B, B}, year=1990}"_s, {existing}, {});
    const auto& changed = std::get<BibTeXImport::Changed>(result);
    // Stops here on a wrong size, since the indexing below would run past the end.
    ASSERT_EQ(changed.outcome.references.size(), 2);
    EXPECT_EQ(changed.outcome.references[0], existing);
    EXPECT_EQ(changed.outcome.references[1].key, u"ka"_s);
    EXPECT_EQ(changed.outcome.references[1].title, u"Two"_s);
}

class BibTeXFileLoaderTest : public ::testing::Test {
protected:
    // Returns the full path. The local QFile closes on return, so the bytes are written out before
    // a loader opens the file.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Makes the asynchronous load look like a plain call. If no signal comes, the two value(0)
    // calls yield a default result instead of reading past the end, and the failed expectation
    // tells.
    std::expected<QString, QString> load(const QString& path, qint64 limit = BibTeXFileLoader::defaultSizeLimit)
    {
        BibTeXFileLoader loader;
        loader.setSizeLimit(limit);
        // Connected before load(), so a signal sent during that call would be counted too.
        QSignalSpy finished(&loader, &BibTeXFileLoader::finished);
        loader.load(path);
        EXPECT_TRUE(testing::spinUntil([&] { return finished.size() == 1; }));
        EXPECT_FALSE(loader.isLoading());
        return finished.value(0).value(0).value<std::expected<QString, QString>>();
    }

    QTemporaryDir folder;
};

TEST_F(BibTeXFileLoaderTest, ReadsUtf8AndReplacesInvalidBytes)
{
    EXPECT_EQ(load(write(u"good.bib"_s, "@book{k, title={Caf\xc3\xa9}}")), u"@book{k, title={Café}}"_s);
    // A legacy single-byte file still reads, with replacement characters.
    EXPECT_EQ(load(write(u"latin1.bib"_s, "@book{k, title={Caf\xe9}}")), u"@book{k, title={Caf\uFFFD}}"_s);
}

TEST_F(BibTeXFileLoaderTest, RefusesWithAMessage)
{
    const auto missing = load(folder.filePath(u"none.bib"_s));
    EXPECT_EQ(missing, std::unexpected(u"Couldn\u2019t read that file."_s));
    // Holds both an @ and a brace, but a space follows the @, so no entry opens.
    const auto notBibTeX = load(write(u"notes.txt"_s, "Dear reader, email me @ home {soon}."));
    ASSERT_FALSE(notBibTeX.has_value());
    EXPECT_TRUE(notBibTeX.error().startsWith(u"\u201Cnotes.txt\u201D doesn\u2019t look like a BibTeX file"_s))
        << notBibTeX.error().toStdString();
    // The 4096 spaces alone exceed the limit of 1024 given here, so no file of the default limit's
    // size is needed.
    const auto large = load(write(u"large.bib"_s, QByteArray(4096, ' ') + "@misc{k,}"), 1024);
    ASSERT_FALSE(large.has_value());
    EXPECT_TRUE(large.error().contains(u"too large"_s));
}

TEST(BibTeXFileLoader, RecognisesEntriesAsTheReaderOpensThem)
{
    EXPECT_TRUE(BibTeXFileLoader::looksLikeBibTeX(u"% c\n@Article \t{k,"_s));
    EXPECT_FALSE(BibTeXFileLoader::looksLikeBibTeX(u"@ article{k}"_s));
    EXPECT_FALSE(BibTeXFileLoader::looksLikeBibTeX(u"@article(k)"_s));
    EXPECT_FALSE(BibTeXFileLoader::looksLikeBibTeX(u""_s));
}

} // namespace
} // namespace lumivarka
