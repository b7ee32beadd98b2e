/*
 * Checks how a paper's supplements come out in an export: as labels, references, Markdown
 * paragraphs, HTML list items and files. The helpers build PaperSettings, from which
 * SupplementExport derives entries that the Markdown and HTML functions then turn into text. A
 * supplement's number is its position in the settings, and label, link and file name have to agree
 * on it. Most tests compare exact strings, while two pipe the result through cmark-gfm or Python
 * to see what a parser makes of it.
 */
#include "model/SupplementExport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Stands between word and number in a label, so that no line break can part them. It differs from
// a plain space in comparisons, so expected texts have to be put together with it.
const QString nbsp(QChar(0x00A0));

// The stored name is the same for all entries made here. A test that looks up files by stored name
// has to set its own, as the one for exportFiles does.
Supplement supplement(
    const QString& slug, const QString& title, const QString& caption, const QString& fileName, qint64 byteCount)
{
    Supplement entry;
    entry.slug = slug;
    entry.title = title;
    entry.caption = caption;
    entry.fileName = fileName;
    entry.storedName = u"0a1b2c3d"_s;
    entry.byteCount = byteCount;
    return entry;
}

PaperSettings paper(QList<Supplement> supplements, CitationStyle style = CitationStyle::apa,
    DocumentLanguage language = DocumentLanguage::english)
{
    PaperSettings settings;
    settings.supplements = std::move(supplements);
    settings.citationStyle = style;
    settings.language = language;
    return settings;
}

// The first caption has white space around it that has to be trimmed; the second is blank without
// being empty and has to count as no caption. Their order makes them S1 and S2.
PaperSettings twoSupplements()
{
    return paper({supplement(u"raw-data"_s, u"Raw data"_s, u"  All measurements.\n"_s, u"data.csv"_s, 1500),
        supplement(u"code"_s, u"Code listing"_s, u" \t "_s, u"analysis.py"_s, 999)});
}

// The pattern is a regular expression, so a literal dot or bracket in it has to be escaped.
int count(const QString& text, const QString& pattern)
{
    return static_cast<int>(text.count(QRegularExpression(pattern)));
}

// Feeds the input to the program's standard input and returns its standard output. The checks are
// EXPECT and not ASSERT because ASSERT works only in functions that return void; after a failure
// the caller therefore goes on with whatever output there is.
QString runTool(const QString& program, const QStringList& arguments, const QString& input)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes Python use UTF-8 for its standard streams whatever the locale, since the texts hold
    // accented letters and non-breaking spaces.
    environment.insert(u"PYTHONIOENCODING"_s, u"utf-8"_s);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted()) << program.toStdString();
    process.write(input.toUtf8());
    // The child reads its input to the end, so without this it would keep waiting and the 30
    // second limit below would run out.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    // The message is evaluated only when the check fails, and then shows the tool's own error
    // output.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// Two settings act together: the citation style decides on the S before the number, and the
// cross-reference style on the full or short word. With the automatic form, mla still abbreviates,
// whereas apa and ama write the word out.
TEST(SupplementExportTest, SupplementLabels)
{
    struct Case {
        const char* name;
        DocumentLanguage language;
        CitationStyle style;
        CrossReferenceStyle crossReferences;
        // nullopt stands for a reference whose supplement was not found; the label then shows a
        // question mark.
        std::optional<int> number;
        QString expected;
    };
    using L = DocumentLanguage;
    using C = CitationStyle;
    using X = CrossReferenceStyle;
    const QList<Case> cases{
        {"apa, automatic", L::english, C::apa, X::automatic, 2, u"Supplement"_s + nbsp + u"S2"_s},
        {"ama has no prefix", L::english, C::ama, X::automatic, 2, u"Supplement"_s + nbsp + u"2"_s},
        {"short uses the abbreviation", L::english, C::apa, X::shortForm, 2, u"Suppl."_s + nbsp + u"S2"_s},
        {"mla abbreviates by itself", L::spanish, C::mla, X::automatic, 12, u"Supl."_s + nbsp + u"S12"_s},
        {"unknown number", L::french, C::ama, X::full, std::nullopt, u"Supplément"_s + nbsp + u"?"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperSettings settings = paper({}, c.style, c.language);
        settings.crossReferenceStyle = c.crossReferences;
        EXPECT_EQ(documentLabels(settings).supplementLabel(c.number, nbsp), c.expected);
    }
    // The caller chooses the separator, so a plain space works as well as the non-breaking one.
    EXPECT_EQ(DocumentLabels::standard().supplementLabel(1, u" "), u"Supplement S1"_s);
}

// The facts are the upper-cased last extension and the size, or the size alone if there is no
// extension. Sizes count in thousands: 1500 bytes are 1.5 KB, written 1,5 KB in a German paper.
TEST(SupplementExportTest, EntriesCarryTrimmedTextsAndFileFacts)
{
    struct Case {
        const char* name;
        QString fileName;
        qint64 bytes;
        DocumentLanguage language;
        QString facts;
    };
    const QList<Case> cases{
        {"extension upper-cased", u"data.csv"_s, 1500, DocumentLanguage::english, u"CSV, 1.5 KB"_s},
        {"size in the paper's language", u"data.csv"_s, 1500, DocumentLanguage::german, u"CSV, 1,5 KB"_s},
        {"last extension only", u"archive.tar.gz"_s, 2000000, DocumentLanguage::english, u"GZ, 2 MB"_s},
        {"no extension", u"README"_s, 999, DocumentLanguage::english, u"999 B"_s},
        {"a leading dot starts no extension", u".profile"_s, 10, DocumentLanguage::english, u"10 B"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaperSettings settings
            = paper({supplement(u"raw-data"_s, u"\n Raw data\t"_s, u"  All measurements.\n"_s, c.fileName, c.bytes)},
                CitationStyle::apa, c.language);
        const QList<SupplementExport::Entry> entries = SupplementExport::entries(settings);
        // entries[0] may be read only once the list is known to hold an entry.
        ASSERT_EQ(entries.size(), 1);
        // The German case expects the word "Supplement" too, so one label serves all cases.
        EXPECT_EQ(entries[0],
            (SupplementExport::Entry{.id = u"supp-raw-data"_s,
                .label = u"Supplement"_s + nbsp + u"S1"_s,
                .title = u"Raw data"_s,
                .caption = u"All measurements."_s,
                .fileFacts = c.facts}));
    }
}

TEST(SupplementExportTest, ReferencesToAnchors)
{
    const PaperSettings settings = twoSupplements();
    const QString second = u"Supplement"_s + nbsp + u"S2"_s;
    EXPECT_EQ(SupplementExport::reference(u"supp-code", settings, false), second);
    // The path is built from number, title and the file's extension: S2, "Code listing" and
    // analysis.py become S2_Code_listing.py.
    EXPECT_EQ(SupplementExport::reference(u"supp-code", settings, true),
        u'[' + second + u"](supplements/S2_Code_listing.py)"_s);
    // An anchor that names no supplement is never a link.
    for (const bool linkFiles : {false, true})
        EXPECT_EQ(SupplementExport::reference(u"supp-missing", settings, linkFiles), u"Supplement"_s + nbsp + u'?');
}

TEST(SupplementExportTest, MarkdownParagraphsAndSection)
{
    const PaperSettings settings = twoSupplements();
    const QList<SupplementExport::Entry> entries = SupplementExport::entries(settings);
    const QString first = u"**Supplement"_s + nbsp + u"S1.** "_s;
    const QString second = u"**Supplement"_s + nbsp + u"S2.** "_s;
    // The first argument is a position counted from 0, so 0 goes with S1 and 1 with S2.
    EXPECT_EQ(SupplementExport::markdownLine(0, entries[0], false, settings),
        first + u"Raw data. All measurements. (CSV, 1.5 KB)"_s);
    EXPECT_EQ(SupplementExport::markdownLine(0, entries[0], true, settings),
        first + u"[Raw data](supplements/S1_Raw_data.csv). All measurements. (CSV, 1.5 KB)"_s);
    // A caption that is blank adds nothing.
    EXPECT_EQ(SupplementExport::markdownLine(1, entries[1], false, settings), second + u"Code listing (PY, 999 B)"_s);

    // Heading and paragraphs are separated by blank lines, and no newline follows the last
    // paragraph; whoever appends more text has to add the separator.
    EXPECT_EQ(SupplementExport::section(settings, false),
        u"## Supplementary material\n\n"_s + first + u"Raw data. All measurements. (CSV, 1.5 KB)\n\n"_s + second
            + u"Code listing (PY, 999 B)"_s);
    // Without supplements there is no section at all, not a heading with nothing below it, even
    // when links are asked for.
    EXPECT_EQ(SupplementExport::section(paper({}), true), QString());

    PaperSettings german = settings;
    german.language = DocumentLanguage::german;
    EXPECT_TRUE(SupplementExport::section(german, false).startsWith(u"## Zusatzmaterial\n\n"_s));
}

// What a Markdown renderer makes of the section: only the labels are strong,
// nothing is emphasised, and links appear only for the files.
TEST(SupplementExportTest, SectionRendersWithoutStrayMarkup)
{
    const QString cmark = QStandardPaths::findExecutable(u"cmark-gfm"_s);
    // A missing tool fails the test instead of skipping it, and stops it before an empty program
    // name is started.
    ASSERT_FALSE(cmark.isEmpty()) << "cmark-gfm is installed by scripts/install-deps.sh";

    // Titles and captions hold what Markdown reads as emphasis, code, links, images, headings,
    // fences, autolinks and list items. The last entry puts such characters into the extension,
    // because an extension can reach both the file facts and the link target.
    const PaperSettings settings = paper({
        supplement(u"a"_s, u"*Bold* and __strong__ with `code`"_s, u"See [this](http://example.com)"_s, u"a.csv"_s, 10),
        supplement(u"b"_s, u"# Heading <b>tag</b> ![img](x.png)"_s, u"_under_ \\*escaped\\*"_s, u"b.txt"_s, 10),
        supplement(u"c"_s, u"Fence\n~~~\nand\n===\nlines"_s, u"<http://autolink.example>\n- item"_s, u"c.r"_s, 10),
        supplement(u"d"_s, u"Odd extension"_s, QString(), u"d.[x](y)*z*"_s, 10),
    });
    for (const bool linkFiles : {false, true}) {
        SCOPED_TRACE(linkFiles ? "with file links" : "without file links");
        const QString html = runTool(cmark, {}, SupplementExport::section(settings, linkFiles));
        EXPECT_EQ(count(html, u"<h2>"_s), 1) << html.toStdString();
        // Together with the count above this means one h2 and no other heading, so neither the #
        // nor the === in the texts may start one.
        EXPECT_EQ(count(html, u"<h[1-6]>"_s), 1) << html.toStdString();
        // One paragraph for each of the four supplements: the line breaks inside the third one's
        // title and caption must not split it.
        EXPECT_EQ(count(html, u"<p>"_s), 4) << html.toStdString();
        EXPECT_EQ(count(html, u"<strong>Supplement\u00a0S\\d\\.</strong>"_s), 4) << html.toStdString();
        // The total equals the number of labels, so __strong__ in the first title has to stay
        // plain text.
        EXPECT_EQ(count(html, u"<strong>"_s), 4) << html.toStdString();
        // The space or > after the name keeps b from matching longer tags such as br.
        EXPECT_EQ(count(html, u"<(em|code|pre|ul|li|img|b)[ >]"_s), 0) << html.toStdString();
        EXPECT_EQ(count(html, u"<a "_s), linkFiles ? 4 : 0) << html.toStdString();
        // As many as there are links in total, so the addresses inside titles and captions must
        // not have become links.
        EXPECT_EQ(count(html, u"<a href=\"supplements/S\\d_"_s), linkFiles ? 4 : 0) << html.toStdString();
    }
}

TEST(SupplementExportTest, HtmlItems)
{
    PaperSettings settings = twoSupplements();
    settings.supplements[0].title = u"Fish & \"chips\" <raw>"_s;
    settings.supplements[0].caption = u"a < b > c"_s;
    const QList<SupplementExport::Entry> entries = SupplementExport::entries(settings);
    // Holds anchors, not slugs or stored names. An item found here links to its own anchor; the
    // other gets a plain title and a note.
    const QSet<QString> included{u"supp-raw-data"_s};

    EXPECT_EQ(SupplementExport::htmlItem(entries[0], included, settings),
        u"<li id=\"supp-raw-data\"><strong>Supplement"_s + nbsp
            + u"S1.</strong> <a class=\"supp-open\" href=\"#supp-raw-data\">Fish &amp; &quot;chips&quot; "
              u"&lt;raw&gt;</a>. a &lt; b &gt; c <span class=\"supplement-file\">(CSV, 1.5 KB)</span></li>"_s);
    // Not included: no link, the note after the facts, no caption part for a blank caption.
    EXPECT_EQ(SupplementExport::htmlItem(entries[1], included, settings),
        u"<li id=\"supp-code\"><strong>Supplement"_s + nbsp
            + u"S2.</strong> Code listing <span class=\"supplement-file\">(PY, 999 B, provided separately)</span></li>"_s);
}

// Every item parses as well-formed markup and gives back exactly the texts
// that went in, whatever characters they hold.
TEST(SupplementExportTest, HtmlItemsParseAndKeepTheirTexts)
{
    // The quotation mark in the first slug ends up in the id and href attributes, where it would
    // end the value early if it were not escaped. The caption's &amp; has to come back as those
    // five characters, so its ampersand needs escaping as well.
    PaperSettings settings = paper({
        supplement(u"a\"b"_s, u"Fish & \"chips\" <raw> 'quoted'"_s, u"&amp; stays text </li>"_s, u"x.csv"_s, 1),
        supplement(u"plain"_s, u"Plain"_s, u"<script>alert(1)</script>"_s, u"y"_s, 2),
    });
    settings.language = DocumentLanguage::french;
    const QList<SupplementExport::Entry> entries = SupplementExport::entries(settings);
    // Leaves out the second supplement, so that one run covers both the linked item and the one
    // provided separately.
    const QSet<QString> included{u"supp-a\"b"_s};
    // An XML document has a single root element, so the items need a common parent to be parsed
    // together.
    QString list = u"<ul>"_s;
    for (const SupplementExport::Entry& entry : entries)
        list += SupplementExport::htmlItem(entry, included, settings);
    list += u"</ul>"_s;

    // Prints the id, the joined text and the link targets of each item, separated by bars. Markup
    // that is not well-formed raises an exception in the parser, which runTool reports through the
    // exit code.
    const QString script = uR"(import sys, xml.etree.ElementTree as ET
root = ET.fromstring(sys.stdin.read())
for li in root:
    links = li.findall("a")
    print(li.get("id") + "|" + "".join(li.itertext()) + "|" + ",".join(a.get("href") for a in links))
)"_s;
    const QString output = runTool(QString::fromUtf8(LUMIVARKA_PYTHON3), {u"-c"_s, script}, list);
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << output.toStdString();
    EXPECT_EQ(lines[0],
        u"supp-a\"b|Supplément"_s + nbsp
            + u"S1. Fish & \"chips\" <raw> 'quoted'. &amp; stays text </li> (CSV, 1 B)|#supp-a\"b"_s);
    // Nothing follows the last bar because this item has no link. The script element of the
    // caption comes back as text.
    EXPECT_EQ(lines[1],
        u"supp-plain|Supplément"_s + nbsp + u"S2. Plain. <script>alert(1)</script> (2 B, fourni séparément)|"_s);
}

TEST(SupplementExportTest, ExportFilesKeepTheirNumbersWhenOneIsMissing)
{
    PaperSettings settings = twoSupplements();
    // supplement() gave both entries the same stored name; a different one here lets the contents
    // below match the second entry only.
    settings.supplements[1].storedName = u"ffee"_s;
    // The first supplement's file is missing: the second stays S2, the number
    // its references link to.
    EXPECT_EQ(SupplementExport::exportFiles(settings, {{u"ffee"_s, "print(1)"}, {u"other"_s, "x"}}),
        (QMap<QString, QByteArray>{{u"supplements/S2_Code_listing.py"_s, "print(1)"}}));
    EXPECT_TRUE(SupplementExport::exportFiles(paper({}), {{u"ffee"_s, "x"}}).isEmpty());
}
