/*
 * Pins how BibTeXReader turns .bib text into references: which values land in their own members
 * and which in the field map, how LaTeX is decoded, and how reading recovers after damage. Several
 * tests walk a table of cases, building an entry from each row and naming the row in the failure
 * message. The entry count is asserted before first() is called, because first() needs a list that
 * is not empty.
 */
#include "references/BibTeXReader.h"

#include "model/AuthorNames.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

QString bibtexFixture(const QString& name)
{
    // The macro must be a string literal, as it is joined with "/" at compile time. An unreadable
    // file gives an empty string, so a test that depends on the content has to check for that
    // itself.
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Keeps reading order and duplicates, so comparing the result checks the sequence and the number
// of entries as well as their keys.
QStringList keysOf(const QList<Reference>& references)
{
    QStringList keys;
    for (const Reference& reference : references)
        keys.append(reference.key);
    return keys;
}

} // namespace

TEST(BibTeXReaderTest, ReadsAnEntry)
{
    // C++ escaping hides the input: `B{\\\"e}ta` here is `B{\"e}ta` in the entry, and `A\\_B` is
    // `A\_B`.
    const QList<Reference> read = BibTeXReader::references(
        u"@Article{Key1, Author = {Alpha, B{\\\"e}ta and {Example Research Agency}}, Year = 2020,\n"
        "  Title = {The {DNA} of --- things}, Journal = \"J. Ex.\", DOI = {10.1000/A\\_B}, Note = {}}"_s);
    ASSERT_EQ(read.size(), 1);
    const Reference& reference = read.first();
    EXPECT_EQ(reference.key, u"Key1"_s);
    EXPECT_EQ(reference.entryType, u"article"_s);
    // The braces of the accent group disappear, while those around the agency stay and mark it as
    // a single name.
    EXPECT_EQ(reference.author, u"Alpha, Bëta and {Example Research Agency}"_s);
    EXPECT_EQ(reference.year, 2020);
    EXPECT_EQ(reference.title, u"The DNA of — things"_s);
    // The whole map is compared, so author, title and year must not appear in it a second time.
    // The DOI keeps its backslash undecoded, and the empty note is present with an empty value
    // rather than left out.
    EXPECT_EQ(reference.fields,
        (QMap<QString, QString>{{u"journal"_s, u"J. Ex."_s}, {u"doi"_s, u"10.1000/A\\_B"_s}, {u"note"_s, u""_s}}));
    // The id is not pinned to a value; two entries from separate reads just must not share one.
    EXPECT_NE(reference.id, BibTeXReader::references(u"@misc{k, title={x}}"_s).first().id);
}

TEST(BibTeXReaderTest, FieldValues)
{
    // Some rows hinge on spaces. The pieces "A " and " B" give "AB" because each is trimmed before
    // joining; trimming only the joined text would leave a space. In `\c c` the space before the
    // letter is swallowed, while in `Stra\ss e` the space after the symbol stays. `\ssx` must not
    // be read as `\ss` followed by x. In the quoted value `"A {"} B"` the inner quote stands in
    // braces and so does not end the value.
    const struct {
        const char* name;
        QString entry;
        QString field;
        QString expected;
    } cases[] = {
        {"concatenated pieces cleaned apart", u"@misc{k, title = \"A \" # \" B\"}"_s, u"title"_s, u"AB"_s},
        {"macro names taken literally", u"@misc{k, month = jan # \" 1\"}"_s, u"month"_s, u"jan1"_s},
        {"number", u"@misc{k, volume = 12}"_s, u"volume"_s, u"12"_s},
        {"quoted braces kept together", u"@misc{k, title = \"A {\"} B\"}"_s, u"title"_s, u"A \" B"_s},
        {"white space collapsed", u"@misc{k, title = {A\n\t  B}}"_s, u"title"_s, u"A B"_s},
        {"url stays verbatim", u"@misc{k, url = {http://x.org/a\\_b}}"_s, u"url"_s, u"http://x.org/a\\_b"_s},
        {"dotless i under acute", u"@misc{k, title = {\\'{\\i}}}"_s, u"title"_s, u"í"_s},
        {"caron with braces", u"@misc{k, title = {\\v{s}}}"_s, u"title"_s, u"š"_s},
        {"cedilla with a space", u"@misc{k, title = {\\c c}}"_s, u"title"_s, u"ç"_s},
        {"named symbol", u"@misc{k, title = {Stra\\ss e}}"_s, u"title"_s, u"Straß e"_s},
        {"unknown command kept as written", u"@misc{k, title = {a\\ssx b}}"_s, u"title"_s, u"a\\ssx b"_s},
        {"command argument keeps its text", u"@misc{k, title = {\\emph{Very} good}}"_s, u"title"_s, u"Very good"_s},
        {"url command argument", u"@misc{k, note = {see \\url{x.org/a}}}"_s, u"note"_s, u"see x.org/a"_s},
        {"superscript argument", u"@misc{k, title = {2\\textsuperscript{nd}}}"_s, u"title"_s, u"2nd"_s},
        {"escaped characters", u"@misc{k, title = {50\\% \\& \\$5 \\#1}}"_s, u"title"_s, u"50% & $5 #1"_s},
        {"dashes", u"@misc{k, pages = {1--2}, title = {a---b}}"_s, u"pages"_s, u"1–2"_s},
        {"TeX quotes", u"@misc{k, title = {``A'' \"`B\"' `c'}}"_s, u"title"_s, u"“A” „B“ ‘c’"_s},
        {"tilde is a space", u"@misc{k, title = {A~B}}"_s, u"title"_s, u"A B"_s},
        {"ligature-like letters", u"@misc{k, title = {\\AE{}sop \\o \\L{}\\'od\\'z}}"_s, u"title"_s, u"Æsop ø Łódź"_s},
        {"name that would split keeps braces", u"@misc{k, author = {{Research and Development Unit}}}"_s, u"author"_s,
            u"{Research and Development Unit}"_s},
        {"field names lower-cased", u"@misc{k, TiTle = {X}, JOURNAL = {Y}}"_s, u"journal"_s, u"Y"_s},
        {"later field replaces earlier", u"@misc{k, note = {a}, note = {b}}"_s, u"note"_s, u"b"_s},
    };
    for (const auto& test : cases) {
        const QList<Reference> read = BibTeXReader::references(test.entry);
        ASSERT_EQ(read.size(), 1) << test.name;
        const Reference& reference = read.first();
        // Title and author are members of the reference, and other fields are looked up in the
        // map. The "<absent>" default makes a missing field differ from one that is present but
        // empty.
        const QString value = test.field == u"title" ? reference.title
            : test.field == u"author"                ? reference.author
                                                     : reference.fields.value(test.field, u"<absent>"_s);
        EXPECT_EQ(value, test.expected) << test.name;
    }
}

// The LaTeX that .bib files carry in titles and names reads as its text; what
// the reader does not know stays as written rather than vanishing.
TEST(BibTeXReaderTest, LaTeXInValuesBecomesText)
{
    // Braces are treated by what they belong to. A known command or a plain group loses them,
    // `\foo{bar}` keeps them as the argument of an unknown command, and `{\weird}` loses the group
    // but keeps the command. In `Gr\"  u n` the spaces between accent and letter vanish and the
    // one after the letter stays, giving "Grü n".
    const struct {
        const char* name;
        QString title;
        QString expected;
    } cases[] = {
        {"logo in braces", u"The {\\TeX}book"_s, u"The TeXbook"_s},
        {"logos", u"\\LaTeX{} and \\BibTeX, \\LaTeXe"_s, u"LaTeX and BibTeX, LaTeX2ε"_s},
        {"accent inside braces", u"G{\\\"o}del"_s, u"Gödel"_s},
        {"accent around the letter", u"G\\\"{o}del"_s, u"Gödel"_s},
        {"bare acute", u"Caf\\'e"_s, u"Café"_s},
        {"cedilla braced", u"Fran\\c{c}ais"_s, u"Français"_s},
        {"caron", u"\\v{S}koda"_s, u"Škoda"_s},
        {"tilde accent", u"Espa\\~na"_s, u"España"_s},
        {"tilde accent braced", u"Espa{\\~n}a"_s, u"España"_s},
        {"accent and letter apart", u"M{\\\" a}chler, Deuxi{\\` e}mes, Gr\\\"  u n"_s, u"Mächler, Deuxièmes, Grü n"_s},
        {"accent and letter across a line", u"Espa{\\~\nn}a"_s, u"España"_s},
        {"ring and slashed o", u"{\\AA}ngstr{\\\"o}m \\o{}re \\aa"_s, u"Ångström øre å"_s},
        {"sharp s", u"Gro{\\ss}e"_s, u"Große"_s},
        {"escaped specials", u"R\\&D at 5\\% for \\$3, a\\_b"_s, u"R&D at 5% for $3, a_b"_s},
        {"dashes", u"1990--2000 --- all"_s, u"1990–2000 — all"_s},
        {"em group", u"On {\\em Drosophila} genes"_s, u"On Drosophila genes"_s},
        {"emph", u"On \\emph{Drosophila} genes"_s, u"On Drosophila genes"_s},
        {"italic and bold", u"\\textit{a} \\textbf{b} {\\bf c}"_s, u"a b c"_s},
        {"nested styling", u"\\textbf{\\emph{Deep}} text"_s, u"Deep text"_s},
        {"control space", u"\\TeX\\ users"_s, u"TeX users"_s},
        {"unknown command with argument", u"The \\foo{bar} effect"_s, u"The \\foo{bar} effect"_s},
        {"unknown command in math", u"The $\\alpha$-helix"_s, u"The $\\alpha$-helix"_s},
        {"unknown command in braces", u"A {\\weird} word"_s, u"A \\weird word"_s},
        {"unknown command, nested arguments", u"\\ensuremath{x^{2}} ok"_s, u"\\ensuremath{x^{2}} ok"_s},
        {"control symbol kept", u"a\\@b"_s, u"a\\@b"_s},
    };
    for (const auto& test : cases) {
        // The row's text goes inside one more pair of braces, so the braces within a row must
        // balance or the entry would end elsewhere.
        const QList<Reference> read = BibTeXReader::references(u"@misc{k, title = {"_s + test.title + u"}}"_s);
        ASSERT_EQ(read.size(), 1) << test.name;
        EXPECT_EQ(read.first().title, test.expected) << test.name;
    }
    // The same decoding inside an author list. `{\TeX} Users Group` loses its braces because they
    // enclose only the first word, not the whole name.
    const QList<Reference> named
        = BibTeXReader::references(u"@misc{k, author = {M{\\\"u}ller, J{\\'e}r{\\^o}me and {\\TeX} Users Group}}"_s);
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named.first().author, u"Müller, Jérôme and TeX Users Group"_s);
    // An argument that never closes keeps what there is of it.
    EXPECT_EQ(BibTeXReader::decodeLaTeX(u"\\foo{open"), u"\\foo{open"_s);
}

TEST(BibTeXReaderTest, YearsAuthorsAndTypes)
{
    const QList<Reference> read
        = BibTeXReader::references(u"@book{y1, year = {c. 1999}}\n"
                                   "@book{y2, year = {n.d.}, date = {2020-04}}\n"
                                   "@book{y3, date = {20x0}}\n"
                                   "@book{y4, year = {99999999999999999999999}}\n"
                                   "@collection{e1, editor = {Gamma, C.}}\n"
                                   "@collection{e2, author = {Alpha, A.}, editor = {Gamma, C.}}\n"
                                   "@ARTICLE{T1}\n"
                                   "@{untyped, title = {x}}\n"_s);
    // Eight entries in and eight out: neither T1, which has no fields, nor the last one, which has
    // no type, is dropped. Keys keep their case, although T1's type is lower-cased below.
    ASSERT_EQ(keysOf(read), (QStringList{u"y1"_s, u"y2"_s, u"y3"_s, u"y4"_s, u"e1"_s, u"e2"_s, u"T1"_s, u"untyped"_s}));
    // The year is found inside other text: "c. 1999" gives 1999.
    EXPECT_EQ(read[0].year, 1999);
    // "n.d." holds no year, so the date supplies 2020. The date also stays in the map unchanged,
    // as the next line checks.
    EXPECT_EQ(read[1].year, 2020);
    EXPECT_EQ(read[1].fields.value(u"date"_s), u"2020-04"_s);
    // "20x0" contains digits but no usable year, and 0 stands for an unknown year.
    EXPECT_EQ(read[2].year, 0);
    // The number has more digits than a 64-bit integer can hold; it must give 0, not a wrapped or
    // cut-off value.
    EXPECT_EQ(read[3].year, 0);
    // Without an author the editor takes that place and leaves the field map, so the name is not
    // stored twice. Entry e2 below has both, and there the editor stays an ordinary field.
    EXPECT_EQ(read[4].author, u"Gamma, C."_s);
    EXPECT_FALSE(read[4].fields.contains(u"editor"_s));
    EXPECT_EQ(read[5].author, u"Alpha, A."_s);
    EXPECT_EQ(read[5].fields.value(u"editor"_s), u"Gamma, C."_s);
    EXPECT_EQ(read[6].entryType, u"article"_s);
    // An entry with nothing between the at sign and the brace is read as an article.
    EXPECT_EQ(read[7].entryType, u"article"_s);
}

// A braced name is one author however many words it has, so the citation
// prints all of it: corporate authors and names whose particle belongs to
// the family name.
TEST(BibTeXReaderTest, BracedNamesStayWhole)
{
    // `author` includes the value's own delimiters, so a row can choose braces or quotes. `stored`
    // is the reader's result and `label` what the citation prints from it. Braces around a whole
    // name or a trailing family name survive in `stored`. In `{van Hees}, Karin` they are dropped,
    // since the comma already marks where the family name ends.
    const struct {
        const char* name;
        QString author;
        QString stored;
        QString label;
    } cases[] = {
        {"corporate author in double braces", u"{{Event Horizon Telescope Collaboration}}"_s,
            u"{Event Horizon Telescope Collaboration}"_s, u"Event Horizon Telescope Collaboration"_s},
        {"braced particle name first of three", u"{{van Hees} and Alpha, Beta and Gamma, Delta}"_s,
            u"{van Hees} and Alpha, Beta and Gamma, Delta"_s, u"van Hees et al."_s},
        {"braced family name before the comma", u"{{van Hees}, Karin}"_s, u"van Hees, Karin"_s, u"van Hees"_s},
        {"corporate author beside a person", u"{Alpha, K. and {Research Group of Examples}}"_s,
            u"Alpha, K. and {Research Group of Examples}"_s, u"Alpha & Research Group of Examples"_s},
        {"corporate name holding and", u"{{Research and Development Unit}}"_s, u"{Research and Development Unit}"_s,
            u"Research and Development Unit"_s},
        {"acronym still wins", u"{{World Health Organization (WHO)}}"_s, u"{World Health Organization (WHO)}"_s,
            u"WHO"_s},
        {"accents decoded inside the braces", u"{{Institut f{\\\"u}r Beispiele}}"_s, u"{Institut für Beispiele}"_s,
            u"Institut für Beispiele"_s},
        {"quoted value", u"\"{Event Horizon Telescope Collaboration}\""_s, u"{Event Horizon Telescope Collaboration}"_s,
            u"Event Horizon Telescope Collaboration"_s},
        {"empty braces give no author", u"{{}}"_s, u""_s, u"Anonymous"_s},
        // Published papers: given names before a braced family name, and a
        // body named with its article.
        {"braced family name after given names", u"{Vincent T {van Hees}}"_s, u"Vincent T {van Hees}"_s, u"van Hees"_s},
        {"braced family name with decoded accents", u"{Jos\\'e {de la Fuente} and Alpha, B.}"_s,
            u"José {de la Fuente} and Alpha, B."_s, u"de la Fuente & Alpha"_s},
        {"body named with the", u"{the StarKiller Survey Team and Bishop, Ian}"_s,
            u"the StarKiller Survey Team and Bishop, Ian"_s, u"the StarKiller Survey Team & Bishop"_s},
        {"braced body with the", u"{{the StarKiller Survey Team} and Bishop, Ian}"_s,
            u"{the StarKiller Survey Team} and Bishop, Ian"_s, u"the StarKiller Survey Team & Bishop"_s},
        {"braces inside the last word are not a family name", u"{Karl M{\\\"u}ller}"_s, u"Karl Müller"_s, u"Müller"_s},
    };
    for (const auto& test : cases) {
        const QList<Reference> read
            = BibTeXReader::references(u"@article{k, author = "_s + test.author + u", year = 2019}"_s);
        ASSERT_EQ(read.size(), 1) << test.name;
        EXPECT_EQ(read.first().author, test.stored) << test.name;
        // The label is made from the stored text alone, so the braces kept there have to carry the
        // name's boundary. `Vincent T {van Hees}` prints as "van Hees", whereas "Karl Müller",
        // whose braces only held an accent, prints its last word.
        EXPECT_EQ(CitationFormatter::authorLabel(read.first().author), test.label) << test.name;
    }
}

// biblatex writes the journal as "journaltitle" and the year inside "date".
TEST(BibTeXReaderTest, BiblatexJournalAndDate)
{
    // `keptFields` must be listed alphabetically, because QMap returns its keys in ascending
    // order. A journaltitle that becomes the journal leaves no field of its own name; when a
    // journal with text is already there, both stay.
    const struct {
        const char* name;
        QString fields;
        QString journal;
        qint64 year;
        QStringList keptFields;
    } cases[] = {
        {"journaltitle and date", u"journaltitle = {Astrophysical Journal Letters}, date = {2019-04-10}"_s,
            u"Astrophysical Journal Letters"_s, 2019, {u"date"_s, u"journal"_s}},
        {"journal wins over journaltitle", u"journal = {J. A}, journaltitle = {Journal B}, year = 2018"_s, u"J. A"_s,
            2018, {u"journal"_s, u"journaltitle"_s}},
        {"empty journal gives way", u"journal = {}, journaltitle = {Journal B}, date = {2017}"_s, u"Journal B"_s, 2017,
            {u"date"_s, u"journal"_s}},
        {"year wins over date", u"journaltitle = {J}, year = {2016}, date = {2015-01}"_s, u"J"_s, 2016,
            {u"date"_s, u"journal"_s}},
        {"decoded like any field", u"journaltitle = {Zeitschrift f{\\\"u}r Tests}"_s, u"Zeitschrift für Tests"_s, 0,
            {u"journal"_s}},
    };
    for (const auto& test : cases) {
        const QList<Reference> read = BibTeXReader::references(u"@article{k, "_s + test.fields + u"}"_s);
        ASSERT_EQ(read.size(), 1) << test.name;
        EXPECT_EQ(read.first().fields.value(u"journal"_s), test.journal) << test.name;
        // The row with neither year nor date expects 0.
        EXPECT_EQ(read.first().year, test.year) << test.name;
        EXPECT_EQ(read.first().fields.keys(), test.keptFields) << test.name;
    }
}

// Input a hand-edited or machine-damaged file can hold: none of it may crash
// the reader, and what is readable must still come through.
TEST(BibTeXReaderTest, PathologicalInput)
{
    // An entry cut short keeps its key, and reading resumes at the next one: after `title = {never
    // closed` the following `@misc{` starts entry b although a brace is still open. The at sign in
    // `mail me @ home` must not be taken for such a start. Inside a `@comment{` that never closes
    // there is no such recovery, so the `@misc{b}` in it is not read.
    const struct {
        const char* name;
        QString text;
        QStringList keys;
    } cases[] = {
        {"empty", u""_s, {}},
        {"only comments and strings", u"% a comment\n@string{jx = \"J. X.\"}\n@comment{ {nested} }\n"_s, {}},
        {"preamble skipped", u"@preamble{ \"\\newcommand{\\x}{y}\" }\n@misc{a, title={T}}"_s, {u"a"_s}},
        {"string macro not expanded", u"@string{jx = \"J\"}\n@misc{a, journal = jx}"_s, {u"a"_s}},
        {"parenthesised entry not read", u"@book(key, title={T})"_s, {}},
        {"no key", u"@misc{, title = {T}}\n@misc{b}"_s, {u"b"_s}},
        {"unclosed value recovers at the next entry", u"@misc{a, title = {never closed\n@misc{b, title={B}}"_s,
            {u"a"_s, u"b"_s}},
        {"unclosed quote recovers", u"@misc{a, title = \"open\n@misc{b}"_s, {u"a"_s, u"b"_s}},
        {"unclosed entry at the end", u"@misc{a, title = {x"_s, {u"a"_s}},
        {"unclosed skipped block", u"@comment{ never closed @misc{b}"_s, {}},
        {"stray closing braces", u"}}}@misc{a, title = {x}}}}}"_s, {u"a"_s}},
        {"garbage between fields", u"@misc{a, ??? !!, title = {x}, = {y}, 12 = 3}"_s, {u"a"_s}},
        {"at sign inside a value", u"@misc{a, note = {mail me @ home}, title = {x}}"_s, {u"a"_s}},
        {"lone at sign and letters", u"@ @@ @x @y {"_s, {}},
        {"dangling hash", u"@misc{a, title = {x} # }"_s, {u"a"_s}},
        {"backslash at the end", u"@misc{a, title = {x\\}}"_s, {u"a"_s}},
        {"unclosed url command", u"@misc{a, note = {\\url{abc}}"_s, {u"a"_s}},
        {"windows line ends", u"@misc{a,\r\n title = {x}}\r\n@misc{b}\r\n"_s, {u"a"_s, u"b"_s}},
    };
    // Only the keys are compared, so these rows say nothing about the values read from damaged
    // entries. EXPECT lets the remaining rows run after a failure.
    for (const auto& test : cases)
        EXPECT_EQ(keysOf(BibTeXReader::references(test.text)), test.keys) << test.name;
}

TEST(BibTeXReaderTest, DeepNestingAndHugeInput)
{
    // Braces nest far deeper than any stack would allow a recursive reader.
    const qsizetype depth = 200000;
    // The value is 200000 opening braces, an x and as many closing ones, inside the entry's own
    // pair. Every level has to be stripped to leave just "x".
    const QString deep = u"@misc{a, title = "_s + QString(depth, u'{') + u"x"_s + QString(depth, u'}') + u"}"_s;
    const QList<Reference> nested = BibTeXReader::references(deep);
    ASSERT_EQ(nested.size(), 1);
    EXPECT_EQ(nested.first().title, u"x"_s);

    const QString many = bibtexFixture(u"entries.bib"_s);
    // An unreadable fixture would make the huge text empty as well, so the test stops here.
    ASSERT_FALSE(many.isEmpty());
    QString huge;
    for (int i = 0; i < 400; ++i)
        huge += many;
    const QList<Reference> read = BibTeXReader::references(huge);
    // The expected number comes from reading the fixture once, so the test need not change when
    // entries are added to the file. It also requires that repeated keys are neither merged nor
    // dropped, since each key occurs 400 times.
    EXPECT_EQ(read.size(), 400 * BibTeXReader::references(many).size());
    // The comparison above would also hold as 0 == 0 if nothing were read at all.
    EXPECT_GT(read.size(), 0);
}

TEST(BibTeXReaderTest, FixtureFile)
{
    // The expectations below depend on the order and content of entries.bib, so the file and this
    // test have to change together.
    const QList<Reference> read = BibTeXReader::references(bibtexFixture(u"entries.bib"_s));
    // The broken entry keeps what it had before the next entry began.
    ASSERT_EQ(keysOf(read), (QStringList{u"alpha2020"_s, u"beta2019"_s, u"broken"_s, u"gamma2021"_s, u"delta2018"_s}));
    EXPECT_EQ(read[0].author, u"Ålpha, Ánna and Ñeta, Ö."_s);
    EXPECT_EQ(read[0].fields.value(u"journal"_s), u"Journal of Tests"_s);
    EXPECT_EQ(read[1].entryType, u"inproceedings"_s);
    EXPECT_EQ(read[1].fields.value(u"booktitle"_s), u"Proceedings of Examples"_s);
    // The open brace swallows the rest of its entry, so the text of the year field ends up in the
    // title. The next entry must still be read normally, which the following line checks.
    EXPECT_EQ(read[2].title, u"This value never closes, year = 2000"_s);
    EXPECT_EQ(read[3].title, u"Recovered after a broken entry"_s);
    // The braces stay because the name contains "and"; without them it would read as two authors.
    EXPECT_EQ(read[4].author, u"{Alpha and Beta Institute}"_s);
}
