#include "CmarkStructure.h"
#include "RandomManuscript.h"
#include "RichTextTesting.h"
#include "platform/Unicode.h"
#include "richtext/InlineStyle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::richtexttest;

namespace {

struct FixtureCase {
    QString file;
    QString name;
    QString markdown;
};

QList<FixtureCase> fixtureCorpus()
{
    QList<FixtureCase> corpus;
    static const QRegularExpression header(u"^<<< (.*) >>>$"_s, QRegularExpression::MultilineOption);
    for (const QString& file : QDir(QStringLiteral(LUMIVARKA_TEST_FIXTURES)).entryList({u"*.md"_s}, QDir::Files)) {
        QRegularExpressionMatchIterator it = header.globalMatch(fixture(file));
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            corpus.append(FixtureCase{file, name, fixtureCase(file, name)});
        }
    }
    return corpus;
}

// Cases where reading the written Markdown gives another text on purpose.
const QMap<QString, QString>& changedOnPurpose()
{
    static const QMap<QString, QString> cases{
        {u"inlines.md/invalid payload"_s, u"empty inline math is written as ${}$"_s},
    };
    return cases;
}

bool hasEmptyParagraph(const StyledText& text)
{
    const QList<TextPiece> pieces = textPieces(text);
    return withoutEmptyParagraphs(pieces) != pieces;
}

// A bold or italic run that begins or ends with a blank where no neighbour
// shares its emphasis: the dialect writes such blanks outside the markers.
bool hasBlankAtEmphasisEdge(const StyledText& text)
{
    const QList<TextPiece> pieces = textPieces(text);
    const auto emphasis = [](const TextPiece& piece) { return inlineStyle(piece.format).rawValue & 3; };
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    const auto unshared = [&](qsizetype neighbour, qint64 bits) {
        if (neighbour < 0 || neighbour >= pieces.size() || pieces[neighbour].text == u"\n"_s)
            return true;
        return pieces[neighbour].attachment.isEmpty() && (emphasis(pieces[neighbour]) & bits) != bits;
    };
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const TextPiece& piece = pieces[i];
        const qint64 bits = emphasis(piece);
        if (bits == 0 || !piece.attachment.isEmpty() || piece.text.isEmpty() || piece.text == u"\n"_s)
            continue;
        if ((isBlank(piece.text.front()) && unshared(i - 1, bits))
            || (isBlank(piece.text.back()) && unshared(i + 1, bits)))
            return true;
    }
    return false;
}

// Text that reads "[@key]" or "[#id]" (split by HTML when it was read) is
// written as typed, and reading it makes the chip, as typing it would.
bool hasReferenceText(const StyledText& text)
{
    static const QRegularExpression reference(u"\\[[@#][^\\]\\s]+\\]"_s);
    for (const TextPiece& piece : textPieces(text)) {
        if (piece.attachment.isEmpty() && !inlineStyle(piece.format).contains(InlineStyle::code())
            && piece.text.contains(reference))
            return true;
    }
    return false;
}

// The Markdown position of every text position is where the text's
// characters are written, as far as the map can tell: the Markdown ranges
// go forward without overlapping, and a plain segment's Markdown is its text.
void expectConsistentMap(const QString& label, const QTextDocument& document)
{
    const auto written = MarkdownRichText::markdownWithOffsetMap(document);
    EXPECT_EQ(written.markdown, MarkdownRichText::markdown(document)) << label.toStdString();
    const QString text = StyledText::fromDocument(document).text();
    const QList<char32_t> markdown = unicode::scalars(written.markdown);
    qsizetype previousUpper = 0;
    for (const PaperOffsetMap::Segment& segment : written.offsetMap.segments) {
        EXPECT_LE(previousUpper, segment.markdownScalar.lower) << label.toStdString();
        EXPECT_LE(segment.markdownScalar.lower, segment.markdownScalar.upper) << label.toStdString();
        previousUpper = segment.markdownScalar.upper;
        if (segment.isPlainText) {
            const QString piece = text.mid(segment.attributedUTF16.location, segment.attributedUTF16.length);
            EXPECT_EQ(unicode::scalars(piece),
                markdown.mid(segment.markdownScalar.lower, segment.markdownScalar.upper - segment.markdownScalar.lower))
                << label.toStdString();
        }
    }
    EXPECT_LE(previousUpper, markdown.size()) << label.toStdString();
}

// Returns false where the dialect changes the text on purpose.
bool expectRoundTrip(const QString& label, const QString& markdown, bool sameText = true)
{
    const RoundTrip trip = roundTrip(markdown);
    const std::string context
        = label.toStdString() + "\nread:\n" + markdown.toStdString() + "\nwritten:\n" + trip.written.toStdString();
    expectConsistentMap(label, *trip.first.document);
    // An empty paragraph (an empty line of code text) is written as an empty
    // block, which reading drops, blanks at the edge of emphasis go outside
    // it, and reference text becomes a chip: from the second reading on
    // nothing changes.
    const bool emptyParagraphs = hasEmptyParagraph(trip.first.text);
    const bool normalised
        = emptyParagraphs || hasBlankAtEmphasisEdge(trip.first.text) || hasReferenceText(trip.first.text);
    if (sameText && !(normalised && !emptyParagraphs)) {
        EXPECT_TRUE(sameAttributedText(trip.first.text, trip.second.text, emptyParagraphs)) << context;
    }
    if (!normalised) {
        EXPECT_EQ(trip.rewritten, trip.written) << context;
        return true;
    }
    const RoundTrip again = roundTrip(trip.rewritten);
    EXPECT_TRUE(sameAttributedText(again.first.text, again.second.text)) << context;
    EXPECT_EQ(again.rewritten, again.written) << context;
    return false;
}

} // namespace

// Every fixture of the reader's tests and the writer's own: reading, writing
// and reading again gives the same styled text, and writing it again the same
// Markdown.
TEST(WriterRoundTripTest, FixtureCorpusReadsBackTheSame)
{
    const QList<FixtureCase> corpus = fixtureCorpus();
    ASSERT_GT(corpus.size(), 60);
    for (const FixtureCase& c : corpus) {
        const QString label = c.file + u'/' + c.name;
        expectRoundTrip(label, c.markdown, !changedOnPurpose().contains(label));
    }
}

// Print renderings carry the same attributes, so they are written and read
// back the same way.
TEST(WriterRoundTripTest, PrintRenderingsReadBackTheSame)
{
    for (const FixtureCase& c : fixtureCorpus()) {
        const QString label = c.file + u'/' + c.name;
        // In print a hard line break is a line separator, which ends a block.
        if (changedOnPurpose().contains(label) || label == u"blocks.md/paragraph breaks"_s)
            continue;
        const RoundTrip trip = roundTrip(c.markdown, printTheme());
        EXPECT_TRUE(sameAttributedText(trip.first.text, trip.second.text, true))
            << label.toStdString() << "\nwritten:\n"
            << trip.written.toStdString();
    }
}

// The Markdown written has the structure of the Markdown read, as cmark-gfm
// sees it, but for what the dialect drops or changes on purpose.
TEST(WriterRoundTripTest, FixtureCorpusKeepsItsStructure)
{
    if (cmarkProgram().isEmpty())
        GTEST_SKIP() << "the cmark-gfm command line is not installed";
    for (const FixtureCase& c : fixtureCorpus()) {
        const QString label = c.file + u'/' + c.name;
        if (label == u"inlines.md/invalid payload"_s)
            continue; // the reserved payload characters stand for math only inside the reader
        const QString written = MarkdownRichText::markdown(*read(c.markdown).document);
        EXPECT_EQ(cmarkStructure(written), cmarkStructure(c.markdown)) << label.toStdString() << "\nwritten:\n"
                                                                       << written.toStdString();
    }
}

// Seeded random manuscripts of every construct and of Markdown's special
// characters in every combination. LUMIVARKA_WRITER_ROUNDS runs more of them.
TEST(WriterRoundTripTest, RandomManuscriptsReadBackTheSame)
{
    const int count = qEnvironmentVariableIntValue("LUMIVARKA_WRITER_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("LUMIVARKA_WRITER_ROUNDS")
        : 500;
    const bool structure = !cmarkProgram().isEmpty();
    for (int seed = 1; seed <= count; ++seed) {
        const QString markdown = RandomManuscript(quint32(seed)).document();
        const QString label = u"seed "_s + QString::number(seed);
        const bool unchanged = expectRoundTrip(label, markdown);
        if (structure && unchanged && seed % 5 == 0) {
            const QString written = MarkdownRichText::markdown(*read(markdown).document);
            EXPECT_EQ(cmarkStructure(written), cmarkStructure(markdown)) << label.toStdString() << "\nread:\n"
                                                                         << markdown.toStdString() << "\nwritten:\n"
                                                                         << written.toStdString();
        }
        if (HasFailure())
            break; // one failing seed says enough
    }
}
