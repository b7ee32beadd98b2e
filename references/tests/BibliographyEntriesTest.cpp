/*
 * Pins the exact text that CitationFormatter prints for bibliography entries by comparing whole
 * strings. Each test holds a table of rows, sends a Reference built by make() through entry() and
 * compares the result with the row's expected text. The first table varies kind and style, the
 * second the language, the third odd dates, links, names and missing values, followed by direct
 * calls of the formatter's helpers. Many expected texts start with the shared openings head and
 * numbered, which are right only while make() keeps its default author, year and title.
 */
#include "references/BibliographyEntries.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Styles that put the date in parentheses after the authors and print no entry number. The first
// test loops over the array, so a style added here must print exactly like the other four.
const CitationStyle authorDateStyles[]
    = {CitationStyle::apa, CitationStyle::chicago, CitationStyle::harvard, CitationStyle::mla};
// Styles that start with the entry number and move the date towards the end of the entry.
const CitationStyle numericStyles[] = {CitationStyle::ama, CitationStyle::vancouver};

// Builds a reference whose defaults match the openings head and numbered below. Authors are one
// string joined by " and ", as in BibTeX, and year 0 stands for no year. QMap hands out its keys
// sorted, so the order in which a row writes its fields is lost; the order of the parts in an
// expected text therefore comes from the formatter.
Reference make(ReferenceType type, const QMap<QString, QString>& fields,
    const QString& author = u"Alpha, A. and Beta, B."_s, qint64 year = 2020, const QString& title = u"Title"_s)
{
    Reference reference;
    // The kind is set here and not through the fields, so a row can still carry a "type" field
    // with free text, such as the report's "Technical report".
    reference.setType(ReferenceTypeChoice::known(type));
    reference.author = author;
    reference.year = year;
    reference.title = title;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        reference.fields.insert(it.key(), it.value());
    return reference;
}

// Sets the language alone; the other members keep the values of a default DocumentLabels, so the
// expected texts depend on those defaults.
DocumentLabels labels(DocumentLanguage language)
{
    DocumentLabels result;
    result.language = language;
    return result;
}

// Formats one entry under the fixed number 1, which is why numeric texts open with "1. " while
// author-date texts show no number. A call that names only the reference and the style gets
// English and no year suffix.
QString entry(const Reference& reference, CitationStyle style, DocumentLanguage language = DocumentLanguage::english,
    const QString& suffix = QString())
{
    return CitationFormatter::bibliographyEntry(reference, style, 1, labels(language), suffix);
}

// Both openings stop without a period after the title, because what follows differs: a label such
// as " [Preprint]" continues the sentence, while a journal name needs ". " before it.
const QString head = u"Alpha, A., & Beta, B. (2020). Title"_s;
// Holds no year, since numeric styles print it later; an expected text built on it has to add 2020
// or the full date itself.
const QString numbered = u"1. Alpha, A., & Beta, B. Title"_s;

} // namespace

// Every kind in both families; the four author-date styles print alike, and so
// do the two numeric ones.
TEST(BibliographyEntriesTest, EveryKindInEveryStyle)
{
    using enum ReferenceType;
    // The numeric text usually appends the year as its last sentence. The exceptions are the
    // journal article, which folds it into "2020;12(3):45-67", the magazine article with "March 5,
    // 2020;22", and the web page, where the year stands before the link. Outside journal and
    // magazine articles, one page gives "p. 12" and a range "pp. 12-15". The software row carries
    // a "type" that must not appear in the text, whereas the report prints its own in brackets.
    const struct {
        ReferenceType type;
        QMap<QString, QString> fields;
        QString authorDate;
        QString numeric;
    } cases[] = {
        {journalArticle,
            {{u"journal"_s, u"Journal"_s}, {u"volume"_s, u"12"_s}, {u"number"_s, u"3"_s}, {u"pages"_s, u"45-67"_s},
                {u"doi"_s, u"10.1000/x"_s}},
            head + u". Journal, 12(3), 45-67. https://doi.org/10.1000/x."_s,
            numbered + u". Journal. 2020;12(3):45-67. doi:10.1000/x."_s},
        {preprint, {{u"publisher"_s, u"bioRxiv"_s}, {u"eprint"_s, u"2020.01.01.1"_s}, {u"version"_s, u"2"_s}},
            head + u" [Preprint]. bioRxiv:2020.01.01.1. Version 2."_s,
            numbered + u" [Preprint]. bioRxiv:2020.01.01.1. Version 2. 2020."_s},
        {magazineArticle, {{u"journal"_s, u"Magazine"_s}, {u"pages"_s, u"22"_s}, {u"date"_s, u"2020-03-05"_s}},
            u"Alpha, A., & Beta, B. (March 5, 2020). Title. Magazine, 22."_s,
            numbered + u". Magazine. March 5, 2020;22."_s},
        {newspaperArticle, {{u"journal"_s, u"Paper"_s}}, head + u". Paper."_s, numbered + u". Paper. 2020."_s},
        {book,
            {{u"editor"_s, u"Gamma, C."_s}, {u"edition"_s, u"2"_s}, {u"series"_s, u"Series"_s},
                {u"address"_s, u"Berlin"_s}, {u"publisher"_s, u"Press"_s}},
            head + u". Gamma, C. (ed.). 2nd ed. Series. Berlin: Press."_s,
            numbered + u". Gamma, C. (ed.). 2nd ed. Series. Berlin: Press. 2020."_s},
        {bookChapter,
            {{u"booktitle"_s, u"Book"_s}, {u"editor"_s, u"Gamma, C. and Delta, D."_s}, {u"publisher"_s, u"Press"_s},
                {u"pages"_s, u"12-15"_s}},
            head + u". In: Gamma, C., & Delta, D. (eds.), Book. Press. pp. 12-15."_s,
            numbered + u". In: Gamma, C., & Delta, D. (eds.), Book. Press. pp. 12-15. 2020."_s},
        {referenceEntry, {{u"booktitle"_s, u"Encyclopedia"_s}, {u"pages"_s, u"12"_s}},
            head + u". In: Encyclopedia. p. 12."_s, numbered + u". In: Encyclopedia. p. 12. 2020."_s},
        {conferencePaper, {{u"eventtitle"_s, u"Conf 2020"_s}, {u"address"_s, u"Berlin"_s}},
            head + u". In: Conf 2020. Berlin."_s, numbered + u". In: Conf 2020. Berlin. 2020."_s},
        {presentation, {{u"eventtitle"_s, u"Congress"_s}, {u"address"_s, u"Hamburg"_s}},
            head + u" [Presentation]. Congress. Hamburg."_s, numbered + u" [Presentation]. Congress. Hamburg. 2020."_s},
        {report, {{u"institution"_s, u"Institute"_s}, {u"number"_s, u"R-1"_s}, {u"type"_s, u"Technical report"_s}},
            head + u" [Technical report]. Institute. Report No. R-1."_s,
            numbered + u" [Technical report]. Institute. Report No. R-1. 2020."_s},
        {guideline, {{u"institution"_s, u"EXA"_s}, {u"number"_s, u"187-023"_s}, {u"version"_s, u"3.0"_s}},
            head + u". EXA. Register No. 187-023. Version 3.0."_s,
            numbered + u". EXA. Register No. 187-023. Version 3.0. 2020."_s},
        {thesis, {{u"school"_s, u"Uni"_s}, {u"address"_s, u"Berlin"_s}}, head + u" [Thesis]. Uni. Berlin."_s,
            numbered + u" [Thesis]. Uni. Berlin. 2020."_s},
        {standard, {{u"organization"_s, u"ISO"_s}, {u"number"_s, u"9001"_s}}, head + u". ISO. Standard No. 9001."_s,
            numbered + u". ISO. Standard No. 9001. 2020."_s},
        {patent, {{u"number"_s, u"US 1"_s}, {u"holder"_s, u"Firm"_s}, {u"address"_s, u"United States"_s}},
            head + u". Patent No. US 1. Firm. United States."_s,
            numbered + u". Patent No. US 1. Firm. United States. 2020."_s},
        {legislation, {{u"number"_s, u"Reg 1"_s}, {u"journal"_s, u"OJ L 117"_s}, {u"pages"_s, u"1-175"_s}},
            head + u". Reg 1. OJ L 117, pp. 1-175."_s, numbered + u". Reg 1. OJ L 117, pp. 1-175. 2020."_s},
        {legalCase,
            {{u"institution"_s, u"Court"_s}, {u"number"_s, u"VI 1"_s}, {u"journal"_s, u"NJW"_s}, {u"pages"_s, u"12"_s}},
            head + u". Court. VI 1. NJW, p. 12."_s, numbered + u". Court. VI 1. NJW, p. 12. 2020."_s},
        {dataset, {{u"publisher"_s, u"Zenodo"_s}, {u"version"_s, u"1.2"_s}},
            head + u" [Data set]. Zenodo. Version 1.2."_s, numbered + u" [Data set]. Zenodo. Version 1.2. 2020."_s},
        {software,
            {{u"organization"_s, u"Team"_s}, {u"publisher"_s, u"Host"_s}, {u"version"_s, u"4"_s},
                {u"type"_s, u"Ignored"_s}},
            head + u" [Computer software]. Team. Host. Version 4."_s,
            numbered + u" [Computer software]. Team. Host. Version 4. 2020."_s},
        {manual, {{u"organization"_s, u"Firm"_s}, {u"version"_s, u"6"_s}, {u"address"_s, u"Berlin"_s}},
            head + u". Firm. Version 6. Berlin."_s, numbered + u". Firm. Version 6. Berlin. 2020."_s},
        {webpage, {{u"organization"_s, u"Org"_s}, {u"url"_s, u"https://x.org"_s}, {u"urldate"_s, u"2021-01-02"_s}},
            head + u". Org. https://x.org (accessed January 2, 2021)."_s,
            numbered + u". Org. 2020. https://x.org (accessed January 2, 2021)."_s},
        {blogPost, {{u"organization"_s, u"Blog"_s}}, head + u". Blog."_s, numbered + u". Blog. 2020."_s},
        {trialRegistration, {{u"organization"_s, u"Registry"_s}, {u"number"_s, u"NCT1"_s}},
            head + u". Registry. Registration No. NCT1."_s, numbered + u". Registry. Registration No. NCT1. 2020."_s},
        {video, {{u"organization"_s, u"Channel"_s}}, head + u" [Video]. Channel."_s,
            numbered + u" [Video]. Channel. 2020."_s},
        {audio, {{u"organization"_s, u"Podcast"_s}, {u"number"_s, u"12"_s}}, head + u" [Audio]. Podcast. Episode 12."_s,
            numbered + u" [Audio]. Podcast. Episode 12. 2020."_s},
        {personalCommunication, {{u"type"_s, u"Email"_s}}, head + u" [Email]."_s, numbered + u" [Email]. 2020."_s},
        {unpublished, {{u"institution"_s, u"Hospital"_s}}, head + u" [Unpublished]. Hospital."_s,
            numbered + u" [Unpublished]. Hospital. 2020."_s},
        {other, {{u"howpublished"_s, u"CD-ROM"_s}}, head + u". CD-ROM."_s, numbered + u". CD-ROM. 2020."_s},
    };
    // Stops the build when a row is dropped or added by accident. The number is written by hand
    // and has to change together with the table.
    static_assert(std::size(cases) == 27);
    for (const auto& test : cases) {
        const Reference reference = make(test.type, test.fields);
        // A wrong kind would make the text comparisons below misleading, so it is checked first.
        // ASSERT ends the whole test at once, whereas a failed EXPECT lets the remaining styles
        // and rows run.
        ASSERT_EQ(reference.referenceType(), test.type);
        // One assertion serves all rows, so its line number cannot tell them apart; the kind's raw
        // value in the message does.
        for (const CitationStyle style : authorDateStyles)
            EXPECT_EQ(entry(reference, style), test.authorDate) << rawValue(test.type).toStdString();
        for (const CitationStyle style : numericStyles)
            EXPECT_EQ(entry(reference, style), test.numeric) << rawValue(test.type).toStdString();
    }
}

// Checks the words that change with the language while names and title stay as they are. Even the
// "&" between the authors is kept in all four languages. The web page rows spell out their own
// opening, because the month inside the parentheses is translated too.
TEST(BibliographyEntriesTest, WordsInEveryLanguage)
{
    using enum DocumentLanguage;
    // The kind alone prints "[Thesis]", as the first test shows; the entryType "phdthesis" narrows
    // it to the doctoral wording. It is assigned after make(), so nothing done there can overwrite
    // it. The lambda is called on the spot, which lets a constant be filled in several steps.
    const Reference doctoral = [] {
        Reference reference = make(ReferenceType::thesis, {{u"school"_s, u"Uni"_s}});
        reference.entryType = u"phdthesis"_s;
        return reference;
    }();
    // Has no school, so the entry must end right after the label: "Title [Master's thesis]."
    const Reference masters = [] {
        Reference reference = make(ReferenceType::thesis, {});
        reference.entryType = u"mastersthesis"_s;
        return reference;
    }();
    // One editor and a bare number as edition. The number becomes an ordinal with the word for
    // edition: "2nd ed." in English, "2. Aufl." in German, "2e éd." in French.
    const Reference edited = make(ReferenceType::book, {{u"editor"_s, u"Gamma, C."_s}, {u"edition"_s, u"2"_s}});
    // Two editors call for a plural where the abbreviation has one: "(eds.)" in English and
    // Spanish, while "(Hrsg.)" and "(dir.)" look the same as for the single editor above. The
    // single page gives "p. 12", or "S. 12" in German.
    const Reference chapter = make(ReferenceType::bookChapter,
        {{u"booktitle"_s, u"Book"_s}, {u"editor"_s, u"Gamma, C. and Delta, D."_s}, {u"pages"_s, u"12"_s}});
    // The publication date has no day, so it prints as month and year, "March 2020", in place of
    // the plain year. The access date is complete and follows the word order of the language, as
    // in "abgerufen am 2. Januar 2021".
    const Reference web = make(ReferenceType::webpage,
        {{u"url"_s, u"https://x.org"_s}, {u"urldate"_s, u"2021-01-02"_s}, {u"date"_s, u"2020-03"_s}});
    // With only a number given, the text shows nothing but the translated words for it after the
    // title, such as "Report No. 7" or "Bericht Nr. 7".
    const Reference numberedReport = make(ReferenceType::report, {{u"number"_s, u"7"_s}});
    // Six references in four languages make 24 rows.
    const struct {
        const char* name;
        // Refers to one of the constants above instead of copying it, so they have to stay alive
        // until the loop has ended.
        const Reference& reference;
        DocumentLanguage language;
        QString expected;
    } cases[] = {
        {"doctoral thesis", doctoral, english, head + u" [PhD thesis]. Uni."_s},
        {"doctoral thesis", doctoral, german, head + u" [Dissertation]. Uni."_s},
        {"doctoral thesis", doctoral, french, head + u" [Thèse de doctorat]. Uni."_s},
        {"doctoral thesis", doctoral, spanish, head + u" [Tesis doctoral]. Uni."_s},
        {"master's thesis", masters, english, head + u" [Master's thesis]."_s},
        {"master's thesis", masters, german, head + u" [Masterarbeit]."_s},
        {"master's thesis", masters, french, head + u" [Mémoire de master]."_s},
        {"master's thesis", masters, spanish, head + u" [Tesis de máster]."_s},
        {"edited book", edited, english, head + u". Gamma, C. (ed.). 2nd ed."_s},
        {"edited book", edited, german, head + u". Gamma, C. (Hrsg.). 2. Aufl."_s},
        {"edited book", edited, french, head + u". Gamma, C. (dir.). 2e éd."_s},
        {"edited book", edited, spanish, head + u". Gamma, C. (ed.). 2.º ed."_s},
        {"chapter", chapter, english, head + u". In: Gamma, C., & Delta, D. (eds.), Book. p. 12."_s},
        {"chapter", chapter, german, head + u". In: Gamma, C., & Delta, D. (Hrsg.), Book. S. 12."_s},
        {"chapter", chapter, french, head + u". Dans: Gamma, C., & Delta, D. (dir.), Book. p. 12."_s},
        {"chapter", chapter, spanish, head + u". En: Gamma, C., & Delta, D. (eds.), Book. p. 12."_s},
        {"web page", web, english,
            u"Alpha, A., & Beta, B. (March 2020). Title. https://x.org (accessed January 2, 2021)."_s},
        {"web page", web, german,
            u"Alpha, A., & Beta, B. (März 2020). Title. https://x.org (abgerufen am 2. Januar 2021)."_s},
        {"web page", web, french,
            u"Alpha, A., & Beta, B. (mars 2020). Title. https://x.org (consulté le 2 janvier 2021)."_s},
        {"web page", web, spanish,
            u"Alpha, A., & Beta, B. (marzo de 2020). Title. https://x.org (consultado el 2 de enero de 2021)."_s},
        {"report number", numberedReport, english, head + u". Report No. 7."_s},
        {"report number", numberedReport, german, head + u". Bericht Nr. 7."_s},
        {"report number", numberedReport, french, head + u". Rapport n° 7."_s},
        {"report number", numberedReport, spanish, head + u". Informe n.º 7."_s},
    };
    for (const auto& test : cases) {
        // One author-date style is enough, as the test above already holds all four to the same
        // English text. The name repeats in four rows, so the language is added to the message.
        EXPECT_EQ(entry(test.reference, CitationStyle::apa, test.language), test.expected)
            << test.name << " in " << rawValue(test.language).toStdString();
    }
}

TEST(BibliographyEntriesTest, DatesLinksAndJoining)
{
    // Shared by two rows with the same suffix "b", one harvard and one vancouver, so only the
    // style can explain why one prints "2020b" and the other "2020".
    const Reference article = make(ReferenceType::journalArticle, {{u"journal"_s, u"J"_s}});
    // Year and date work together. Year 0 with the date 2020-03-05 prints "March 5, 2020", but
    // with the bare date "2020" it prints "n.d."; year 2021 beats a date from 2020. When both
    // agree, the web page and the magazine article print the full date. An editor or organisation
    // equal to the author is not printed a second time, and the braces around a name such as
    // "{Example Agency}" do not reach the text.
    const struct {
        const char* name;
        // Held by value, because most rows build their reference in place.
        Reference reference;
        CitationStyle style;
        // Goes straight after the year and inside the parentheses: "b" gives "(2020b)", and "a"
        // after a full date gives "(March 5, 2020a)". Empty braces mean no suffix.
        QString suffix;
        // The edition "2nd ed." gains no second period, and " Revised " loses its spaces without
        // gaining an "ed.". A DOI keeps the URL out of the text. With an empty title, the label
        // "[Data set]" stands as a sentence of its own. A comma or an en dash in the pages means
        // several pages, hence "pp.".
        QString expected;
    } cases[] = {
        {"no authors", make(ReferenceType::journalArticle, {{u"journal"_s, u"J"_s}}, QString()), CitationStyle::apa, {},
            u"(2020). Title. J."_s},
        {"no authors, numeric", make(ReferenceType::journalArticle, {{u"journal"_s, u"J"_s}}, QString()),
            CitationStyle::ama, {}, u"1. Title. J. 2020."_s},
        {"no year, no date", make(ReferenceType::journalArticle, {}, u"A"_s, 0), CitationStyle::apa, {},
            u"A (n.d.). Title."_s},
        {"year 0 with a full date", make(ReferenceType::journalArticle, {{u"date"_s, u"2020-03-05"_s}}, u"A"_s, 0),
            CitationStyle::apa, {}, u"A (March 5, 2020). Title."_s},
        {"year 0 with a bare year date", make(ReferenceType::journalArticle, {{u"date"_s, u"2020"_s}}, u"A"_s, 0),
            CitationStyle::apa, {}, u"A (n.d.). Title."_s},
        {"date of another year", make(ReferenceType::journalArticle, {{u"date"_s, u"2020-03-05"_s}}, u"A"_s, 2021),
            CitationStyle::apa, {}, u"A (2021). Title."_s},
        {"year suffix", article, CitationStyle::harvard, u"b"_s, u"Alpha, A., & Beta, B. (2020b). Title. J."_s},
        {"year suffix after a full date", make(ReferenceType::magazineArticle, {{u"date"_s, u"2020-03-05"_s}}, u"A"_s),
            CitationStyle::mla, u"a"_s, u"A (March 5, 2020a). Title."_s},
        // A biblatex date on a kind cited by its year (a journal article, or an
        // unknown kind read like one) prints the year.
        {"full date of a journal article", make(ReferenceType::journalArticle, {{u"date"_s, u"2020-03-05"_s}}, u"A"_s),
            CitationStyle::apa, {}, u"A (2020). Title."_s},
        {"full date of a journal article, numeric",
            make(ReferenceType::journalArticle, {{u"date"_s, u"2020-03-05"_s}}, u"A"_s), CitationStyle::vancouver, {},
            u"1. A. Title. 2020."_s},
        {"full date of a web page", make(ReferenceType::webpage, {{u"date"_s, u"2020-03-05"_s}}, u"A"_s),
            CitationStyle::apa, {}, u"A (March 5, 2020). Title."_s},
        {"numeric ignores the suffix", article, CitationStyle::vancouver, u"b"_s, numbered + u". J. 2020."_s},
        {"DOI wins over URL",
            make(ReferenceType::journalArticle, {{u"doi"_s, u"10.1/x"_s}, {u"url"_s, u"https://x.org"_s}}, u"A"_s),
            CitationStyle::apa, {}, u"A (2020). Title. https://doi.org/10.1/x."_s},
        {"URL without access date", make(ReferenceType::journalArticle, {{u"url"_s, u"https://x.org"_s}}, u"A"_s),
            CitationStyle::apa, {}, u"A (2020). Title. https://x.org."_s},
        {"unreadable access date printed as written",
            make(ReferenceType::journalArticle, {{u"url"_s, u"https://x.org"_s}, {u"urldate"_s, u"last week"_s}},
                u"A"_s),
            CitationStyle::apa, {}, u"A (2020). Title. https://x.org (accessed last week)."_s},
        {"edition text with its own period",
            make(ReferenceType::book, {{u"edition"_s, u"2nd ed."_s}, {u"series"_s, u"Series"_s}}, u"A"_s),
            CitationStyle::apa, {}, u"A (2020). Title. 2nd ed. Series."_s},
        {"edition text without the word", make(ReferenceType::book, {{u"edition"_s, u" Revised "_s}}, u"A"_s),
            CitationStyle::apa, {}, u"A (2020). Title. Revised."_s},
        {"thesis type field", make(ReferenceType::thesis, {{u"type"_s, u"Habilitation"_s}}, u"A"_s), CitationStyle::apa,
            {}, u"A (2020). Title [Habilitation]."_s},
        {"editor equal to the author",
            make(ReferenceType::book, {{u"editor"_s, u"{Example Agency}"_s}}, u"{Example Agency}"_s),
            CitationStyle::apa, {}, u"Example Agency (2020). Title."_s},
        {"pages with a comma", make(ReferenceType::bookChapter, {{u"pages"_s, u"3, 7"_s}}, u"A"_s), CitationStyle::apa,
            {}, u"A (2020). Title. pp. 3, 7."_s},
        {"pages with an en dash", make(ReferenceType::bookChapter, {{u"pages"_s, u"3\u20137"_s}}, u"A"_s),
            CitationStyle::apa, {}, u"A (2020). Title. pp. 3\u20137."_s},
        {"standard by its own organisation",
            make(ReferenceType::standard, {{u"organization"_s, u"ISO"_s}, {u"number"_s, u"1"_s}}, u"{ISO}"_s),
            CitationStyle::apa, {}, u"ISO (2020). Title. Standard No. 1."_s},
        {"empty title with a label", make(ReferenceType::dataset, {}, u"A"_s, 2020, QString()), CitationStyle::apa, {},
            u"A (2020). [Data set]."_s},
        {"unrecognised type is a periodical",
            [] {
                // The entryType is replaced after make() has set the kind, which leaves a word
                // that names no known type. The expected text has no label in brackets and prints
                // the publisher after the title.
                Reference reference = make(ReferenceType::journalArticle, {{u"publisher"_s, u"P"_s}}, u"A"_s);
                reference.entryType = u"strange"_s;
                return reference;
            }(),
            CitationStyle::apa, {}, u"A (2020). Title. P."_s},
    };
    // English throughout, as the translated words have their own test above.
    for (const auto& test : cases)
        EXPECT_EQ(entry(test.reference, test.style, DocumentLanguage::english, test.suffix), test.expected)
            << test.name;

    // Each part loses its outer spaces and trailing periods before it is joined: " a.. " becomes
    // "a", while the empty text, the tab and "..." leave nothing and are skipped. One period then
    // closes each remaining part.
    EXPECT_EQ(CitationFormatter::joinedSentences({u" a.. "_s, u""_s, u"\t"_s, u"b"_s, u"..."_s}), u"a. b."_s);
    // No parts must give no text, not a lone period. QString treats null and empty as equal, so
    // either result passes.
    EXPECT_EQ(CitationFormatter::joinedSentences({}), u""_s);
    // Three names show the comma before "&", which the two authors used elsewhere have as well.
    EXPECT_EQ(CitationFormatter::nameList(u"A and B and C"), u"A, B, & C"_s);
    // Outer spaces are ignored, slashes work like hyphens, and the day loses its leading zero.
    EXPECT_EQ(CitationFormatter::formattedDate(u" 2020/03/05 ", DocumentLanguage::english), u"March 5, 2020"_s);
    // There is no month 13, so the text comes back unchanged instead of being dropped or
    // corrected.
    EXPECT_EQ(CitationFormatter::formattedDate(u"2020-13-05", DocumentLanguage::english), u"2020-13-05"_s);
    EXPECT_EQ(CitationFormatter::formattedDate(u"  ", DocumentLanguage::english), u""_s);
    // With neither volume nor number there is nothing to separate, so the ":" must not appear
    // before the page.
    EXPECT_EQ(
        CitationFormatter::volumeIssuePages(make(ReferenceType::journalArticle, {{u"pages"_s, u"5"_s}}), u":"), u"5"_s);
    // A number without a volume keeps its parentheses, and the separator follows because something
    // now stands before the pages.
    EXPECT_EQ(CitationFormatter::volumeIssuePages(
                  make(ReferenceType::journalArticle, {{u"number"_s, u"2"_s}, {u"pages"_s, u"5"_s}}), u":"),
        u"(2):5"_s);
}
