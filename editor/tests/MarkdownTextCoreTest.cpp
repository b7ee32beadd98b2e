/*
 * Checks how Markdown becomes styled text and how citation chips get their year suffixes, working
 * on the core alone without a view. A test hands the core its references and a suffix source,
 * calls renderMarkdown, and then reads the finished document back through its character formats
 * and its attachment registry. The references and the source must be set before the rendering,
 * since the source is asked during it. The core is given the source as a plain pointer, so each
 * test keeps the source in a local of its own.
 */
#include "editor/MarkdownTextCore.h"

#include "editor/StyledRange.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/InlineChip.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/TextAttributes.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// A flat copy of what one chip's character format, attachment and paragraph say, so that a test
// can compare plain values after the walk.
struct Chip {
    QString key;
    QString suffix;
    QString label;
    std::optional<qint64> headingLevel;
};

// The citation chips of the document, in text order.
QList<Chip> citationChips(const QTextDocument& document)
{
    QList<Chip> chips;
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Only citation chips carry this key, so plain text, formulas and cross-references are
            // passed over here.
            const std::optional<QString> key = stringAttribute(format, TextAttribute::paperCitationKey);
            if (!key.has_value())
                continue;
            const auto chip = registry->attachmentAs<InlineChipAttachment>(format);
            // The dash marks a chip without any suffix attribute. An empty string means the
            // attribute is there and empty, which is what a key unknown to the suffix map gets.
            chips.append({*key, stringAttribute(format, TextAttribute::paperCitationYearSuffix).value_or(u"-"_s),
                chip != nullptr ? chip->label : QString(),
                intAttribute(block.blockFormat(), TextAttribute::paperHeadingLevel)});
        }
    }
    return chips;
}

QList<Reference> twoWorksOfOneYear()
{
    Reference first;
    first.key = u"smithA"_s;
    first.author = u"Smith, Jane"_s;
    first.year = 2020;
    first.title = u"Alpha"_s;
    // Copying the first work makes author and year equal, which is what calls for suffixes. The
    // copy also takes over the id, so it needs a fresh one to count as a work of its own.
    Reference second = first;
    second.id = QUuid::createUuid();
    second.key = u"smithB"_s;
    second.title = u"Beta"_s;
    return {first, second};
}

// The references layer's year suffixes: a fixed answer, noting what it was
// asked about.
class FixedSuffixes final : public CitationSuffixSource {
public:
    explicit FixedSuffixes(QMap<QString, QString> suffixes)
        : m_suffixes(std::move(suffixes))
    {
    }
    QMap<QString, QString> citationSuffixes(const QString& markdown, const QList<Reference>& references) const override
    {
        askedFor = markdown;
        askedReferences = int(references.size());
        return m_suffixes;
    }
    // Mutable because the source is asked through a const method and still has to note the
    // question.
    mutable QString askedFor;
    mutable int askedReferences = 0;

private:
    QMap<QString, QString> m_suffixes;
};

TEST(MarkdownTextCoreTest, RenderingEmptyMarkdownEmptiesTheTextAndTheSuffixes)
{
    MarkdownTextCore core;
    const FixedSuffixes suffixes({{u"k"_s, u"a"_s}});
    core.setCitationSuffixSource(&suffixes);
    // The first rendering fills both the text and the suffixes. Without it the checks after the
    // empty rendering would pass on a core that never cleared anything.
    core.renderMarkdown(u"Some text [@k]."_s, true);
    ASSERT_FALSE(core.document().isEmpty());
    ASSERT_FALSE(core.citationSuffixes.isEmpty());

    core.setCitationSuffixSource(nullptr);
    core.renderMarkdown(QString(), true);

    EXPECT_TRUE(core.document().isEmpty());
    EXPECT_TRUE(core.citationSuffixes.isEmpty());
}

TEST(MarkdownTextCoreTest, ChipsTakeTheYearSuffixesOfTheirKeysAndKeepTheirHeading)
{
    MarkdownTextCore core;
    core.references = twoWorksOfOneYear();
    const FixedSuffixes suffixes({{u"smithA"_s, u"a"_s}, {u"smithB"_s, u"b"_s}});
    core.setCitationSuffixSource(&suffixes);
    // The heading's chip tests that relabelling keeps the paragraph's level, and the last key is
    // in neither the references nor the suffix map.
    const QString markdown = u"## Results [@smithA]\n\nBody [@smithB] and [@other]."_s;

    core.renderMarkdown(markdown, true);

    EXPECT_EQ(suffixes.askedFor, markdown);
    EXPECT_EQ(suffixes.askedReferences, 2);
    const QList<Chip> chips = citationChips(core.document());
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0].suffix, u"a"_s);
    EXPECT_EQ(chips[0].label, u"Smith 2020a"_s);
    EXPECT_EQ(chips[0].headingLevel, 2) << "the chip stays in its heading";
    EXPECT_EQ(chips[1].suffix, u"b"_s);
    EXPECT_EQ(chips[1].label, u"Smith 2020b"_s);
    // The value is an empty string and not the dash of citationChips, so the attribute was written
    // for this chip too.
    EXPECT_EQ(chips[2].suffix, QString()) << "a key without an entry has the empty suffix";
    EXPECT_EQ(core.citationSuffixes.value(u"smithB"_s), u"b"_s);
}

TEST(MarkdownTextCoreTest, AChipWhoseSuffixIsRightIsLeftInPlace)
{
    const QList<Reference> references = twoWorksOfOneYear();
    const QMap<QString, QString> suffixes{{u"smithA"_s, u"a"_s}};
    StyledText text = MarkdownRichText::styledText(u"See [@smithA]."_s, PaperTheme::standard(), references, {}, {}, {});
    // The first pass replaces the chip that was made without a suffix. The second pass below finds
    // the suffix already right and must not build another.
    applyCitationSuffixes(text, suffixes, references, PaperTheme::standard());
    // Holding the attachment here keeps it alive through the second pass, so an equal pointer
    // afterwards really means the same object and not a new one at a reused address.
    std::shared_ptr<TextAttachment> relabelled;
    for (const StyledRun& run : text.runs()) {
        if (run.attachment != nullptr)
            relabelled = run.attachment;
    }
    ASSERT_NE(relabelled, nullptr);

    applyCitationSuffixes(text, suffixes, references, PaperTheme::standard());

    bool same = false;
    for (const StyledRun& run : text.runs())
        same = same || run.attachment == relabelled;
    EXPECT_TRUE(same);
}

TEST(MarkdownTextCoreTest, EveryAbstractGetsTheSuffixesOfTheMainText)
{
    MarkdownTextCore core;
    const QMap<QString, QString> suffixes{{u"smithA"_s, u"a"_s}};
    const FixedSuffixes source(suffixes);
    core.setCitationSuffixSource(&source);

    // The second abstract cites nothing and must still get the whole map, so the suffixes are
    // handed over as they are and not picked by what an abstract cites.
    core.renderMarkdown(u"<!-- lumivarka-abstract: de -->\n## Zusammenfassung\n\nEin Text [@smithA].\n\n"
                        "<!-- lumivarka-abstract: fr -->\n## Résumé\n\nUn texte.\n\n# Introduction"_s,
        true);

    int abstracts = 0;
    const AttachmentRegistry* registry = AttachmentRegistry::find(&core.document());
    ASSERT_NE(registry, nullptr);
    for (QTextBlock block = core.document().begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (auto abstract = registry->attachmentAs<AbstractTextAttachment>(it.fragment().charFormat())) {
                ++abstracts;
                // Each abstract is one attachment in the main text. It carries the map with it
                // because its own text is not part of this document.
                EXPECT_EQ(abstract->citationSuffixes, suffixes);
            }
        }
    }
    EXPECT_EQ(abstracts, 2);
}

// A long paper cites the same works and repeats the same symbols thousands
// of times: equal chips share one attachment and one character format, so
// that the text holds as many formats whether a chip comes once or often.
// Chips differ by source, year suffix and paragraph kind.
TEST(MarkdownTextCoreTest, EqualChipsShareOneAttachmentAndOneFormat)
{
    // Each repeated paragraph brings six chips: three citations, two formulas and one
    // cross-reference. The heading adds one citation, and the figure at the end gives the
    // reference its target.
    const auto paper = [](int times) {
        QString markdown = u"## Results [@smithA]\n\n"_s;
        for (int i = 0; i < times; ++i)
            markdown += u"Text [@smithA], [@smithB] and [@other] with $x_1$ and $x_2$ (see [#fig1]).\n\n"_s;
        return markdown + u"<!-- lumivarka-id: fig1 -->\n![A plot](media/plot.png)\n"_s;
    };
    // Declared before both cores, so the source they point to is still there when they are
    // destroyed.
    const FixedSuffixes suffixes({{u"smithA"_s, u"a"_s}, {u"smithB"_s, u"b"_s}});
    const auto render = [&](MarkdownTextCore& core, int times) {
        core.references = twoWorksOfOneYear();
        core.setCitationSuffixSource(&suffixes);
        core.renderMarkdown(paper(times), true);
    };
    MarkdownTextCore once;
    render(once, 1);
    MarkdownTextCore often;
    render(often, 40);

    QHash<QString, QSet<AttachmentID>> idsBySource;
    QSet<const TextAttachment*> chips;
    int characters = 0;
    forEachAttachment(often.document(),
        [&](int, const QTextCharFormat& format, const QTextBlockFormat& paragraph,
            const std::shared_ptr<TextAttachment>& attachment) {
            // The figure is an attachment too, but the counts below are of chips only.
            if (attachment->kind() == AttachmentKind::figure)
                return;
            ++characters;
            chips.insert(attachment.get());
            // The source string starts with the heading level, so the same citation counts apart
            // by paragraph: smithA gives "2|smithA||" in the heading and "0|smithA||" in the body.
            QString source = QString::number(intAttribute(paragraph, TextAttribute::paperHeadingLevel).value_or(0));
            for (const TextAttribute key :
                {TextAttribute::paperCitationKey, TextAttribute::paperMathLatex, TextAttribute::paperReferenceID})
                source += u'|' + stringAttribute(format, key).value_or(QString());
            idsBySource[source].insert(*attachmentID(format));
        });
    // One chip in the heading and forty paragraphs of six make 241 chip characters, which must
    // come down to seven attachments.
    EXPECT_EQ(characters, 1 + 40 * 6);
    // The heading's chip has the heading's style: a chip of its own.
    EXPECT_EQ(chips.size(), 7);
    ASSERT_EQ(idsBySource.size(), 7);
    for (auto it = idsBySource.cbegin(); it != idsBySource.cend(); ++it)
        EXPECT_EQ(it->size(), 1) << it.key().toStdString();
    // One paragraph and forty must need equally many formats. A format made per chip would let
    // this number grow with the length of the paper.
    EXPECT_EQ(often.document().allFormats().size(), once.document().allFormats().size());

    const QList<Chip> labelled = citationChips(often.document());
    ASSERT_FALSE(labelled.isEmpty());
    EXPECT_EQ(labelled.first().label, u"Smith 2020a"_s);
    EXPECT_EQ(labelled.first().headingLevel, 2);
    // The last citation in text order is the unknown key, which has no author or year to show and
    // so reads as the key itself.
    EXPECT_EQ(labelled.last().label, u"@other"_s);
}

TEST(MarkdownTextCoreTest, TextRangesMustLieInTheText)
{
    MarkdownTextCore core;
    core.renderMarkdown(u"Twelve chars"_s, true);
    ASSERT_EQ(textLength(core.document()), 12);

    // "chars" starts at 7 and 7 + 5 = 12 is the text's length, so a range may end exactly at the
    // end. One character more, or a negative start, gives no range.
    const std::optional<QTextCursor> range = core.textRange(7, 5);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->selectedText(), u"chars"_s);
    EXPECT_FALSE(core.textRange(7, 6).has_value());
    EXPECT_FALSE(core.textRange(-1, 2).has_value());
}

} // namespace
} // namespace lumivarka
