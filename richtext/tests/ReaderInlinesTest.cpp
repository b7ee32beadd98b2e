/*
 * Checks how inline Markdown becomes styled text runs and chips: emphasis, citations, formulas,
 * references, value pills and pictures. A helper reduces a reading to short strings, one per run,
 * so whole paragraphs can be compared at once, while other tests look at labels, fonts, tones and
 * sizes of single attachments. The last tests go further down the path: they draw a document, move
 * styled text into documents and back to see which chips are shared, and write a long text back to
 * Markdown.
 */
#include "RichTextTesting.h"
#include "richtext/AttachmentRendering.h"
#include "richtext/InlineChip.h"
#include "richtext/InlineStyle.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/MathTextAttachment.h"
#include "richtext/PictureAttachment.h"
#include "testing/ImageTesting.h"
#include "theme/SystemFonts.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTextBlock>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::pngBytes;
using lumivarka::testing::withoutResolution;
using richtexttest::fixtureCase;
using richtexttest::read;

namespace {

// "text" for plain runs, "<key>" for chips, with the style bits after "/".
QStringList runSummary(const richtexttest::Reading& reading)
{
    QStringList out;
    // Runs store their length but no position, so the start is summed up along the way. This works
    // because the runs cover the text without gaps and an attachment counts as its object
    // character.
    qsizetype position = 0;
    for (const StyledRun& run : reading.runs()) {
        const QString text = reading.plainText().mid(position, run.length);
        position += run.length;
        QString entry;
        // The kind of chip is told by which attribute is present, not by the attachment's type. An
        // attachment with none of these keys, such as an inline picture, falls through to the last
        // branch.
        if (run.attachment != nullptr) {
            if (const auto key = stringAttribute(run.format, TextAttribute::paperCitationKey))
                entry = u"<@"_s + *key + u'>';
            else if (const auto latex = stringAttribute(run.format, TextAttribute::paperMathLatex))
                entry = u"<$"_s + *latex + u'>';
            else if (const auto id = stringAttribute(run.format, TextAttribute::paperReferenceID))
                entry = u"<#"_s + *id + u'>';
            else if (const auto expression = stringAttribute(run.format, TextAttribute::paperValueExpression))
                entry = u"<value "_s + *expression + u'>';
            else
                entry = u"<object>"_s;
        } else {
            entry = text;
        }
        // Bold is 1, italic 2, code 4 and underline 8, and combined styles add up: bold with
        // underline gives 9. Unstyled runs get no suffix. Chips pass through here as well, so a
        // chip that took on a style would show it.
        const InlineStyle style = inlineStyle(run.format);
        if (!style.isEmpty())
            entry += u'/' + QString::number(style.rawValue);
        out.append(entry);
    }
    return out;
}

} // namespace

TEST(ReaderInlinesTest, RunsOfEachInlineConstruct)
{
    struct Case {
        const char* name;
        QStringList expected;
    };
    // Two dollars can pair up unexpectedly: in the dollars case the text between two prices
    // becomes a formula, trailing blank included, and escaping prevents that. An empty formula is
    // still a chip. A code span that names an unknown language, as with ruby, stays a code run
    // with bit 4 instead of turning into a value pill.
    const QList<Case> cases{
        {"styles",
            {u"it/2"_s, u" "_s, u"bold/1"_s, u" "_s, u"both/3"_s, u" "_s, u"code/4"_s, u" "_s, u"under/8"_s,
                u"lined"_s}},
        {"underline ends with emphasis", {u"a /1"_s, u"b/9"_s, u" c"_s}},
        {"links and strikes", {u"[link text](http://example.org) and ~~struck~~ <b>tag</b> <https://auto.example>"_s}},
        // A citation group, which the dialect has no chip for, keeps the
        // paragraph as it stands.
        {"citations", {u"See [@smith2020][@jones2021] and [@smith2020; @jones2021] and **bold [@smith2020] text**."_s}},
        {"escaped citation", {u"Typed "_s, u"<@smith2020>"_s, u" and $5."_s}},
        {"math", {u"a "_s, u"<$x_1>"_s, u" and "_s, u"<$y^2>"_s, u" b"_s}},
        {"math over lines", {u"a "_s, u"<$x_1 + y^2>"_s, u" b"_s}},
        {"math over lines in a quote", {u"a "_s, u"<$\\{x\\} + y_1>"_s, u" b "_s, u"c/2"_s}},
        {"dollars", {u"Costs "_s, u"<$5 and >"_s, u"6"_s}},
        {"escaped dollars", {u"$5 and $6"_s}},
        {"invalid payload", {u"a "_s, u"<$>"_s, u" b"_s}},
        {"value pills",
            {u"Mean "_s, u"<value mean(x)>"_s, u" and "_s, u"<value nrow(d)>"_s, u" and "_s, u"{ruby} x/4"_s, u"."_s}},
        {"smart punctuation", {u"It\u2019s \u201Cquoted\u201D \u2013 and \u2014 \u2026"_s}},
        {"emphasis beside chips",
            // Strikethrough keeps the paragraph as it stands.
            {u"**see.**[@key] and [@key]**.bold** and *a.*$x$ and $y$_b._ and ~~s.~~[#fig1]"_s}},
        {"escaped backslash before math", {u"a\\"_s, u"<$x>"_s, u" and \\$5 and \\\\"_s, u"<$y>"_s, u" b"_s}},
    };
    for (const Case& c : cases) {
        const auto reading = read(fixtureCase(u"inlines.md"_s, QString::fromLatin1(c.name)));
        EXPECT_EQ(runSummary(reading), c.expected) << c.name;
    }
}

// A formula wrapped onto the next line once stayed raw text with its dollars;
// read as one formula, it is written back on one line.
TEST(ReaderInlinesTest, MathOverLinesIsWrittenOnOneLine)
{
    const struct {
        const char* name;
        QString written;
    } cases[] = {
        {"math over lines", u"a $x_1 + y^2$ b"_s},
        {"math over lines in a quote", u"> a $\\{x\\} + y_1$ b *c*"_s},
    };
    for (const auto& c : cases) {
        const auto reading = read(fixtureCase(u"inlines.md"_s, QString::fromLatin1(c.name)));
        // Once edited: untouched, the text is written as it was read.
        richtexttest::forgetReadSources(*reading.document);
        // In the quote the formula's second line had a quote mark of its own; joined into one
        // line, a single mark at the start is left. Trimming removes just the surrounding white
        // space from the comparison.
        EXPECT_EQ(MarkdownRichText::markdown(*reading.document).trimmed(), c.written) << c.name;
    }
}

// Compares a citation whose key is in the reference list with one whose key is not. The second
// must still show something and be marked as a problem.
TEST(ReaderInlinesTest, CitationChipsAreLabelledFromTheReferences)
{
    Reference smith;
    smith.key = u"smith2020"_s;
    smith.author = u"Smith, Jane and Roe, Richard"_s;
    smith.year = 2020;
    // Without the citation group, which keeps its paragraph as source.
    const QString markdown = fixtureCase(u"inlines.md"_s, u"citations"_s).remove(u" and [@smith2020; @jones2021]"_s);
    const auto reading = read(markdown, PaperTheme::standard(), {smith});
    const auto chips = reading.attachmentsOf<InlineChipAttachment>();
    // The two single citations and the one inside the bold text. The count also confirms that the
    // paragraph was parsed once the group was removed.
    ASSERT_EQ(chips.size(), 3);
    // The label is the first author's family name and the year, even with two authors.
    EXPECT_EQ(chips[0]->label, u"Smith 2020"_s);
    EXPECT_EQ(chips[0]->tone, InlineChipTone::accent);
    EXPECT_EQ(chips[1]->label, u"@jones2021"_s) << "a key without a reference";
    EXPECT_EQ(chips[1]->tone, InlineChipTone::alert);
    // The label is drawn at 0.9 of the text size, 15.3 points for 17-point text, while the
    // character itself keeps 17 points.
    EXPECT_EQ(chips[0]->labelFont.pointSizeF(), 17 * 0.9);

    const StyledRun& run = reading.attachments()[0];
    // The attribute must be present and empty. An absent one would be an empty optional, which
    // does not equal a string.
    EXPECT_EQ(stringAttribute(run.format, TextAttribute::paperCitationYearSuffix), QString());
    EXPECT_EQ(run.format.font().pointSizeF(), 17);
    EXPECT_FALSE(run.format.font().bold()) << "chips ignore the style bits";
    // The third chip stands within bold text, so this is the place where a style could leak onto a
    // chip.
    EXPECT_FALSE(hasAttribute(reading.attachments()[2].format, TextAttribute::paperInlineStyle));
}

TEST(ReaderInlinesTest, ChipsInHeadingsTakeTheHeadingSize)
{
    const auto reading = read(u"## Results $R^2$ and [@k] [#fig1]"_s);
    const QList<StyledRun> chips = reading.attachments();
    ASSERT_EQ(chips.size(), 3);
    for (const StyledRun& chip : chips) {
        // Formula, citation and reference all take the heading's font, 24 points and bold, and
        // their paragraph records level 2.
        EXPECT_EQ(chip.format.font().pointSizeF(), 24);
        EXPECT_TRUE(chip.format.font().bold());
        EXPECT_EQ(intAttribute(chip.paragraph, TextAttribute::paperHeadingLevel), 2);
    }
    ASSERT_NE(std::dynamic_pointer_cast<MathTextAttachment>(chips[0].attachment), nullptr);
    EXPECT_TRUE(std::static_pointer_cast<MathTextAttachment>(chips[0].attachment)->labelModeIsText);
    // The factor of 0.9 applies to the heading size too, which gives 21.6 points.
    EXPECT_EQ(std::static_pointer_cast<InlineChipAttachment>(chips[1].attachment)->labelFont.pointSizeF(), 24 * 0.9);

    // A heading that begins with a chip is still a heading.
    const auto led = read(u"# [@k] first"_s);
    EXPECT_EQ(intAttribute(led.document->begin().blockFormat(), TextAttribute::paperHeadingLevel), 1);
}

// Reads the same pills twice, first without computed values and then with a cache, and checks that
// the change of label leaves the stored expression and format alone.
TEST(ReaderInlinesTest, ValuePillsShowTheExpressionUntilTheValuePass)
{
    const auto reading = read(fixtureCase(u"inlines.md"_s, u"value pills"_s));
    const auto pills = reading.attachmentsOf<InlineChipAttachment>();
    ASSERT_EQ(pills.size(), 2);
    EXPECT_EQ(pills[0]->label, u"mean(x)"_s);
    EXPECT_EQ(pills[0]->tone, InlineChipTone::neutral);
    EXPECT_EQ(pills[0]->labelFont.families(), SystemFonts::monospacedFamilies());
    // Pills use a smaller factor than other chips: 0.88 of 17 is 14.96 points.
    EXPECT_DOUBLE_EQ(pills[0]->labelFont.pointSizeF(), 17 * 0.88);
    EXPECT_EQ(stringAttribute(reading.attachments()[0].format, TextAttribute::paperValueFormat), u".2f"_s);
    // A pill without a format has no format attribute at all, rather than an empty one.
    EXPECT_FALSE(hasAttribute(reading.attachments()[1].format, TextAttribute::paperValueFormat));

    ComputeCache cache;
    // Values are looked up by language and expression together, so an entry under the wrong
    // language would leave the pill showing its expression.
    cache.values.insert(ComputeCache::valueKey(ComputeLanguage::python, u"mean(x)"), u"3.14159"_s);
    cache.values.insert(ComputeCache::valueKey(ComputeLanguage::r, u"nrow(d)"), QString());
    const auto valued = read(fixtureCase(u"inlines.md"_s, u"value pills"_s), PaperTheme::standard(), {}, {}, cache);
    const auto shown = valued.attachmentsOf<InlineChipAttachment>();
    ASSERT_EQ(shown.size(), 2);
    // The cached 3.14159 with the format .2f is shown as 3.14.
    EXPECT_EQ(shown[0]->label, u"3.14"_s) << "formatted as the display says";
    EXPECT_EQ(shown[0]->tone, InlineChipTone::accent);
    EXPECT_EQ(shown[1]->label, u"nrow(d)"_s) << "an empty value shows the expression";
    EXPECT_EQ(shown[1]->tone, InlineChipTone::neutral);
    // The value exists in the label alone. The attributes still hold what was typed, which is what
    // a writer needs to restore the pill.
    EXPECT_EQ(stringAttribute(valued.attachments()[0].format, TextAttribute::paperValueExpression), u"mean(x)"_s);
    EXPECT_EQ(stringAttribute(valued.attachments()[0].format, TextAttribute::paperValueFormat), u".2f"_s);
    EXPECT_EQ(stringAttribute(valued.attachments()[1].format, TextAttribute::paperValueLanguage), u"r"_s);
}

TEST(ReaderInlinesTest, InlinePicturesAreScaledOrShowAPlaceholder)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QSizeF size;
    };
    // Without a recorded resolution a pixel counts as a point. The wide picture is cut from 1000
    // to 480, a factor of 0.48, so 500 becomes 240; the small one is not enlarged. At 11811 dots
    // per metre, about 300 per inch, 600 pixels are 2 inches or 144 points.
    const QList<Case> cases{
        {"wide picture", withoutResolution(pngBytes(QSize(1000, 500), Qt::darkCyan)), QSizeF(480, 240)},
        {"small picture", withoutResolution(pngBytes(QSize(300, 200), Qt::darkCyan)), QSizeF(300, 200)},
        {"300 dpi", pngBytes(QSize(600, 300), Qt::darkCyan, 11811), QSizeF(144, 72)},
    };
    for (const Case& c : cases) {
        const QMap<QString, QByteArray> media{{u"pic.png"_s, c.bytes}};
        const auto reading = read(u"Look ![a picture](media/pic.png) here"_s, PaperTheme::standard(), {}, media);
        const auto pictures = reading.attachmentsOf<PictureAttachment>();
        ASSERT_EQ(pictures.size(), 1) << c.name;
        // A PNG records its resolution per metre, so 300 dots per inch is close, not exact.
        EXPECT_EQ(pictures[0]->bounds.topLeft(), QPointF(0, 0)) << c.name;
        EXPECT_NEAR(pictures[0]->bounds.width(), c.size.width(), 0.01) << c.name;
        EXPECT_NEAR(pictures[0]->bounds.height(), c.size.height(), 0.01) << c.name;
        const StyledRun& run = reading.attachments()[0];
        EXPECT_EQ(stringAttribute(run.format, TextAttribute::paperImagePath), u"media/pic.png"_s) << c.name;
        EXPECT_EQ(stringAttribute(run.format, TextAttribute::paperImageAlt), u"a picture"_s) << c.name;
        // A picture inside a line of text is not a figure and must not use up a figure number.
        EXPECT_FALSE(hasAttribute(run.format, TextAttribute::paperFigureNumber)) << c.name;
    }

    // Missing or broken bytes: a pill labelled with the description, else the file name.
    for (const QString& markdown : {u"a ![](media/gone.png) b"_s, u"a ![Described](media/broken.png) b"_s}) {
        // One name is absent from the map and the other has bytes that can't be decoded, so both
        // ways of failing are covered.
        const QMap<QString, QByteArray> media{{u"broken.png"_s, QByteArray("not a picture")}};
        const auto reading = read(markdown, PaperTheme::standard(), {}, media);
        const auto pictures = reading.attachmentsOf<PictureAttachment>();
        ASSERT_EQ(pictures.size(), 1);
        EXPECT_GE(pictures[0]->bounds.height(), 27) << "the pill is at least 15 + 12 high";
        // The placeholder still takes one object character, so the surrounding text does not
        // shift.
        EXPECT_EQ(reading.plainText(), u"a \uFFFC b"_s);
    }
}

TEST(ReaderInlinesTest, AttachmentsDrawThroughTheirHandlers)
{
    const QMap<QString, QByteArray> media{{u"pic.png"_s, withoutResolution(pngBytes(QSize(40, 20), Qt::darkCyan))}};
    const auto reading = read(u"x [@k] $y$ ![p](media/pic.png) `{python} a`"_s, PaperTheme::standard(), {}, media);
    // Qt measures and paints custom inline objects through handlers registered with the document's
    // layout, so they have to be installed before the document is laid out and drawn.
    installAttachmentHandlers(*reading.document);
    reading.document->setTextWidth(600);
    // Wider than the 600 points of text, so that nothing at the right edge is cut off.
    QImage canvas(700, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    reading.document->drawContents(&painter);
    // Painting has to be finished before the pixels of the image are read.
    painter.end();
    // Something was drawn where the picture is: its dark cyan.
    bool cyan = false;
    for (int y = 0; y < canvas.height() && !cyan; ++y) {
        for (int x = 0; x < canvas.width() && !cyan; ++x)
            cyan = canvas.pixelColor(x, y) == QColor(Qt::darkCyan);
    }
    EXPECT_TRUE(cyan);

    AttachmentObjectHandler handler;
    const QList<StyledRun> chips = reading.attachments();
    ASSERT_EQ(chips.size(), 4);
    std::optional<QTextCharFormat> registered;
    for (auto block = reading.document->begin(); block.isValid(); block = block.next()) {
        // Takes the format of the first attachment as the document itself holds it, since that is
        // the format the handler is called with. It belongs to the citation chip, the first
        // attachment in the text.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (isAttachmentFormat(it.fragment().charFormat()) && !registered)
                registered = it.fragment().charFormat();
        }
    }
    ASSERT_TRUE(registered);
    const auto chip = std::dynamic_pointer_cast<InlineChipAttachment>(chips[0].attachment);
    ASSERT_NE(chip, nullptr);
    // The part below the baseline is drawn into the line's descent.
    EXPECT_EQ(handler.intrinsicSize(reading.document.get(), 0, *registered),
        QSizeF(chip->bounds.width(), chip->bounds.height() + chip->bounds.y()));
}

// Equal chips share one attachment and so one id and one character format
// (a long paper repeats its citations and symbols thousands of times; a
// chip's look and place go by its character), whether the text is written
// into a document as a copy or handed over. Chips of a heading have the
// heading's style; value pills keep one each.
TEST(ReaderInlinesTest, EqualChipsShareTheirAttachment)
{
    const QString markdown = u"$x$ $x$ [@k] [@k] [#fig1] [#fig1] `{r} a` `{r} a`\n\n# $x$ [@k]"_s;
    const QStringList expected{u"<$x>"_s, u"<$x>"_s, u"<@k>"_s, u"<@k>"_s, u"<#fig1>"_s, u"<#fig1>"_s, u"<value a>"_s,
        u"<value a>"_s, u"<$x>"_s, u"<@k>"_s};
    // Which chips are one: the index of the first equal one.
    const QList<int> sharing{0, 0, 2, 2, 4, 4, 6, 7, 8, 9};
    const StyledText styled = MarkdownRichText::styledText(markdown, PaperTheme::standard(), {}, {}, {}, {});
    std::vector<std::unique_ptr<QTextDocument>> documents;
    // Three routes into a document: from a text that is kept, from a temporary copy that may still
    // share data with it, and from a freshly read temporary that nobody else holds.
    documents.push_back(styled.toDocument());
    documents.push_back(StyledText(styled).toDocument());
    documents.push_back(MarkdownRichText::styledText(markdown, PaperTheme::standard(), {}, {}, {}, {}).toDocument());
    for (const std::unique_ptr<QTextDocument>& document : documents) {
        richtexttest::Reading reading;
        reading.text = StyledText::fromDocument(*document);
        const QList<StyledRun> chips = reading.attachments();
        ASSERT_EQ(chips.size(), expected.size());
        QSet<AttachmentID> ids;
        QSet<const TextAttachment*> objects;
        for (qsizetype i = 0; i < chips.size(); ++i) {
            const StyledRun& run = chips[i];
            ASSERT_TRUE(attachmentID(run.format));
            ids.insert(*attachmentID(run.format));
            objects.insert(run.attachment.get());
            EXPECT_EQ(run.format.objectType(), objectType(run.attachment->kind()));
            // Compares pointers, so two chips with equal contents but separate objects would fail.
            EXPECT_EQ(run.attachment, chips[sharing[i]].attachment) << i;
            EXPECT_TRUE(run.format == chips[sharing[i]].format) << i;
        }
        // The filter drops the blanks and other plain runs between the chips.
        EXPECT_EQ(runSummary(reading).filter(u"<"_s), expected);
        // Seven distinct indices appear in the sharing list: 0, 2, 4, 6, 7, 8 and 9. Ids, objects
        // and registry entries must all come to that number, so sharing too much fails as surely
        // as sharing too little.
        EXPECT_EQ(ids.size(), 7);
        EXPECT_EQ(objects.size(), 7);
        EXPECT_EQ(AttachmentRegistry::of(*document).count(), 7);
    }
    // The text handed over was its own: the one kept still names its chips.
    const auto kept = std::count_if(
        styled.runs().begin(), styled.runs().end(), [](const StyledRun& run) { return run.attachment != nullptr; });
    EXPECT_EQ(kept, expected.size());
}

// Chips of one source share what the reader makes for it, up to a bound: a
// text of more sources than that, each now and then seen again after the
// sharing started afresh, must still give every chip its own source, and
// write back as it was read.
TEST(ReaderInlinesTest, ChipsOfManySourcesKeepTheirOwnSources)
{
    QString markdown;
    QStringList expected;
    for (int i = 0; i < 6200; ++i) {
        // Indices 0 to 5 give the numbers 0, 1, 1, 3, 4 and 2, so repeats fall at growing
        // distances. The two thirds that keep their own index make 4134 distinct sources of each
        // kind. Should the reader's bound be raised above what is made here, this loop must grow
        // with it to still cross it.
        const QString n = QString::number(i % 3 == 2 ? i / 2 : i); // every third seen before
        markdown += u"$x_{"_s + n + u"}$ [@k"_s + n + u"] [#fig"_s + n + u"] "_s;
        expected << u"<$x_{"_s + n + u"}>"_s << u"<@k"_s + n + u'>' << u"<#fig"_s + n + u'>';
    }
    // Removes the blank after the last chip, so the text can be compared exactly with what is
    // written back.
    markdown.chop(1);
    const std::unique_ptr<QTextDocument> document
        = MarkdownRichText::attributedString(markdown, PaperTheme::standard(), {}, {}, {}, {});
    richtexttest::Reading reading;
    reading.text = StyledText::fromDocument(*document);
    EXPECT_EQ(runSummary(reading).filter(u"<"_s), expected);
    for (const StyledRun& run : reading.attachments()) {
        if (const auto* math = dynamic_cast<const MathTextAttachment*>(run.attachment.get())) {
            // The attribute alone could be right while the shared object belongs to another
            // formula, so the object's own source is compared with it.
            EXPECT_EQ(math->latex, stringAttribute(run.format, TextAttribute::paperMathLatex));
        }
    }
    EXPECT_EQ(MarkdownRichText::markdown(*document), markdown);
}
