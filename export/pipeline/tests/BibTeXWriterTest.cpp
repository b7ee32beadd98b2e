/*
 * Checks the BibTeX writer in two ways. The first three tests compare its output with exact
 * strings for layout, escaping and the choice of entries. The last one writes a library to a
 * temporary file and has bibtexparser and pandoc read it back, as far as they are installed. The
 * last two tests share awkwardLibrary(), so the text checked here is also the text the other
 * readers get.
 */
#include "export/pipeline/BibTeXWriter.h"

#include "PipelineFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::reference;

namespace {

// Replaces the whole field map of the copy; fields the entry had before are gone, not merged.
Reference withFields(Reference entry, const QMap<QString, QString>& fields)
{
    entry.fields = fields;
    return entry;
}

// Runs a program on the file and returns its standard output, or nothing when
// it fails.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A program that is missing, runs longer than 60 seconds or returns a nonzero code gives the
    // same empty result. One still running at the time limit is killed when the QProcess is
    // destroyed.
    if (!process.waitForStarted() || !process.waitForFinished(60000) || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

const QList<Reference>& awkwardLibrary()
{
    // The first two entries must be written: one has BibTeX's special characters and an unclosed
    // brace, the other stray braces in author and title and punctuation in its key. The last three
    // have a key with a space, a key with a comma and no key; their shared title lets a test
    // search for any that slipped through.
    static const QList<Reference> library{
        withFields(reference(u"costs2020"_s, u"Smith, Ann and {World Health Organization}"_s, 2020,
                       u"Costs & benefits_2 of 50% {DNA} #1 $x$"_s),
            {{u"url"_s, u"https://example.org/a_b%20c"_s}, {u"journal"_s, u"J. {Open"_s},
                {u"date"_s, u"2020-05-01"_s}}),
        reference(u"stray.braces:2021"_s, u"Doe}, Jane"_s, 2021, u"A } then { then }{"_s),
        reference(u"bad key"_s, u"X"_s, 2000, u"Never written"_s),
        reference(u"comma,key"_s, u"X"_s, 2000, u"Never written"_s),
        reference(QString(), u"X"_s, 2000, u"Never written"_s),
    };
    return library;
}

} // namespace

TEST(BibTeXWriterTest, EntryLayout)
{
    struct Case {
        const char* name;
        Reference entry;
        QString expected;
    };
    // The year line goes only when the date begins with the year: for 2021, "2021" replaces it and
    // "03/2021" does not. Other fields follow by code point, so "ISSN" comes before "doi". The
    // underscore in the doi stays bare, unlike one in a title.
    const QList<Case> cases{
        {"no fields ends with the year line", reference(u"k"_s, u"A"_s, 2001, u"T"_s),
            u"@article{k,\n  author = {A},\n  title = {T},\n  year = {2001}\n}"_s},
        {"year 0 without date keeps the year line", reference(u"k"_s, QString(), 0, QString()),
            u"@article{k,\n  author = {},\n  title = {},\n  year = {0}\n}"_s},
        {"a date starting with the year replaces the year line",
            withFields(reference(u"k"_s, u"A"_s, 2021, u"T"_s), {{u"date"_s, u"2021"_s}}),
            u"@article{k,\n  author = {A},\n  title = {T},\n  date = {2021}\n}"_s},
        {"any other date keeps both", withFields(reference(u"k"_s, u"A"_s, 2021, u"T"_s), {{u"date"_s, u"03/2021"_s}}),
            u"@article{k,\n  author = {A},\n  title = {T},\n  year = {2021},\n  date = {03/2021}\n}"_s},
        {"fields in scalar order, capitals first",
            withFields(reference(u"k"_s, u"A"_s, 1, u"T"_s),
                {{u"journal"_s, u"J"_s}, {u"doi"_s, u"10.1/x_y"_s}, {u"ISSN"_s, u"1"_s}}),
            u"@article{k,\n  author = {A},\n  title = {T},\n  year = {1},\n  ISSN = {1},\n  doi = {10.1/x_y},\n"
            u"  journal = {J}\n}"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentExporter::bibTeXEntry(c.entry), c.expected) << c.name;
}

TEST(BibTeXWriterTest, Escaping)
{
    // Braces count as paired by position, not by number: "}{" has one of each, yet both are stray.
    // In "{{x}" the inner pair stays and the outer brace is replaced. A url keeps "_" and "%" as
    // they are, and its stray brace is percent-encoded, since a LaTeX command would change the
    // address.
    const QList<std::tuple<QString, QString, QString>> cases{
        {u"Costs & benefits_2"_s, u"title"_s, u"Costs \\& benefits\\_2"_s},
        {u"50% #1 $x$"_s, u"note"_s, u"50\\% \\#1 \\$x\\$"_s},
        {u"https://x.org/a_b%20c"_s, u"url"_s, u"https://x.org/a_b%20c"_s},
        {u"{DNA} and {RNA}"_s, u"title"_s, u"{DNA} and {RNA}"_s},
        {u"a } b { c"_s, u"title"_s, u"a \\textbraceright{} b \\textbraceleft{} c"_s},
        {u"}{"_s, u"title"_s, u"\\textbraceright{}\\textbraceleft{}"_s},
        {u"{{x}"_s, u"title"_s, u"\\textbraceleft{}{x}"_s},
        {u"https://x.org/{a"_s, u"url"_s, u"https://x.org/%7Ba"_s},
        {u"~^\\"_s, u"title"_s, u"~^\\"_s},
    };
    for (const auto& [value, field, expected] : cases)
        EXPECT_EQ(DocumentExporter::bibTeXEscaped(value, field), expected) << value.toStdString();
}

TEST(BibTeXWriterTest, WritesOnlyReadableKeys)
{
    EXPECT_TRUE(DocumentExporter::bibTeX({}).isEmpty());
    // An empty key and a blank one are both left out, and with no entry remaining the result is
    // empty.
    EXPECT_TRUE(
        DocumentExporter::bibTeX({reference(QString(), u"A"_s, 1, u"T"_s), reference(u" "_s, u"A"_s, 1, u"T"_s)})
            .isEmpty());
    const QString text = DocumentExporter::bibTeX(awkwardLibrary());
    EXPECT_TRUE(text.startsWith(u"@article{costs2020,\n"_s));
    // One blank line separates the entries, and the check below shows that no line break follows
    // the last one.
    EXPECT_TRUE(text.contains(u"}\n\n@article{stray.braces:2021,\n"_s));
    EXPECT_FALSE(text.contains(u"Never written"_s));
    EXPECT_FALSE(text.endsWith(u'\n'));
}

// The file must read back, in other tools, as the same entries.
TEST(BibTeXWriterTest, OtherReadersParseTheSameEntries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"references.bib"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(DocumentExporter::bibTeX(awkwardLibrary()).toUtf8());
    // Closing flushes the buffered text; the programs started below open the file by its path and
    // could otherwise find it incomplete.
    file.close();

    const QStringList expectedKeys{u"costs2020"_s, u"stray.braces:2021"_s};
    bool checkedAny = false;

    // Prints the entries as JSON in file order. The defaults in get() matter because the second
    // entry has no url.
    const QString script = u"import bibtexparser, json, sys\n"
                           u"db = bibtexparser.load(open(sys.argv[1], encoding='utf-8'))\n"
                           u"print(json.dumps([{'key': e['ID'], 'title': e.get('title', ''), 'url': e.get('url', '')}"
                           u" for e in db.entries]))\n"_s;
    // The Debian package installs the module for the system's Python, which
    // need not be the one the build found.
    QString python;
    // The first interpreter that can import the module is kept; the empty check comes first so
    // that no other is started after that.
    for (const QString& candidate : {QStringLiteral(LUMIVARKA_PYTHON3), u"/usr/bin/python3"_s}) {
        if (python.isEmpty() && run(candidate, {u"-c"_s, u"import bibtexparser"_s}))
            python = candidate;
    }
    if (!python.isEmpty()) {
        const auto output = run(python, {u"-c"_s, script, path});
        // The module is known to load by now, so a failure here concerns the file and fails the
        // test instead of skipping it.
        ASSERT_TRUE(output.has_value()) << "bibtexparser could not read the file";
        const QJsonArray entries = QJsonDocument::fromJson(*output).array();
        QStringList keys;
        for (const QJsonValue& entry : entries)
            keys.append(entry[u"key"_s].toString());
        EXPECT_EQ(keys, expectedKeys);
        // Stops the test before the entries are indexed below.
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[0][u"url"_s].toString(), u"https://example.org/a_b%20c"_s);
        // The parser returns the field text without decoding LaTeX, so the backslashes of the
        // escaping are expected here.
        EXPECT_EQ(entries[0][u"title"_s].toString(), u"Costs \\& benefits\\_2 of 50\\% {DNA} \\#1 \\$x\\$"_s);
        checkedAny = true;
    }

    const QString pandoc = QStandardPaths::findExecutable(u"pandoc"_s);
    if (!pandoc.isEmpty()) {
        const auto output = run(pandoc, {u"--from"_s, u"bibtex"_s, u"--to"_s, u"csljson"_s, path});
        ASSERT_TRUE(output.has_value()) << "pandoc could not read the file";
        QStringList keys;
        // CSL JSON holds the citation key under "id". Output that is not valid JSON gives an empty
        // array and so fails the comparison of keys.
        for (const QJsonValue& entry : QJsonDocument::fromJson(*output).array())
            keys.append(entry[u"id"_s].toString());
        EXPECT_EQ(keys, expectedKeys);
        checkedAny = true;
    }
    // One reader is enough for the test to count; it is skipped only when neither could be used.
    if (!checkedAny)
        GTEST_SKIP() << "neither python3-bibtexparser nor pandoc is installed";
}
