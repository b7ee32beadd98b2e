/*
 * Checks how the attributes of styled text are named, stored, read and carried through a document.
 * The first tests pin the attribute keys with their property ids, then the typed readers, which
 * give nothing for a value of the wrong type. The next ones cover the fonts, underlines and
 * block-element test derived from those attributes. The last three build a StyledText from runs
 * and follow it into a QTextDocument and back, looking at paragraph formats, attachments, run
 * merging, truncation and line breaks. Each test builds its own formats and texts, so they can run
 * in any order.
 */
#include "richtext/TextAttributes.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/InlineChip.h"
#include "richtext/InlineStyle.h"
#include "richtext/ListKind.h"
#include "richtext/PictureAttachment.h"
#include "richtext/StyledFont.h"
#include "richtext/StyledText.h"
#include "theme/SystemFonts.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;

// The names are compared as one ordered list, so renaming, adding, dropping or moving a key fails
// here.
TEST(TextAttributesTest, KeysKeepTheirNamesAndOrder)
{
    const QStringList expected{u"paperHeadingLevel"_s, u"paperInlineStyle"_s, u"paperCitationKey"_s,
        u"paperCitationYearSuffix"_s, u"paperListKind"_s, u"paperListStart"_s, u"paperQuote"_s,
        u"paperAbstractLanguage"_s, u"paperAbstractContent"_s, u"paperPresentationOnly"_s, u"paperImagePath"_s,
        u"paperImageAlt"_s, u"paperFigureNumber"_s, u"paperFigureSource"_s, u"paperMathLatex"_s,
        u"paperEquationNumber"_s, u"paperMathCaption"_s, u"paperCodeLanguage"_s, u"paperCodeSource"_s,
        u"paperCodeFile"_s, u"paperValueExpression"_s, u"paperValueLanguage"_s, u"paperValueFormat"_s,
        u"paperTableData"_s, u"paperTableSource"_s, u"paperTableNumber"_s, u"paperTableCaption"_s, u"paperElementID"_s,
        u"paperReferenceID"_s, u"paperReferenceNumber"_s};
    QStringList names;
    // Each key has to survive the trip to its name and back, which fails if two keys share a name.
    for (const TextAttribute key : textAttributeKeys()) {
        names.append(name(key));
        EXPECT_EQ(textAttributeFromName(name(key)), key);
        // An id equal to or below the attachment id could overwrite it when both are set on one
        // format.
        EXPECT_GT(propertyID(key), attachmentIDProperty);
        EXPECT_LT(propertyID(key), QTextFormat::UserProperty + 0x100)
            << "clear of the paragraph style's own properties";
    }
    EXPECT_EQ(names, expected);
    // Lookup by name is case-sensitive and gives nothing for an unknown name instead of some
    // default key.
    EXPECT_FALSE(textAttributeFromName(u"paperheadinglevel"));

    QStringList blockKeys;
    for (const TextAttribute key : blockElementKeys())
        blockKeys.append(name(key));
    EXPECT_EQ(blockKeys,
        (QStringList{u"paperImagePath"_s, u"paperCodeLanguage"_s, u"paperTableData"_s, u"paperAbstractContent"_s}));

    // The list starts with the attachment id, which is a bare property id and no TextAttribute. 25
    // agrees with that id plus the 30 names above less the six keys ruled out below.
    const QList<int>& elementKeys = elementAttributeKeys();
    ASSERT_EQ(elementKeys.size(), 25);
    EXPECT_EQ(elementKeys.first(), attachmentIDProperty);
    EXPECT_EQ(elementKeys[1], propertyID(TextAttribute::paperCitationKey));
    EXPECT_EQ(elementKeys[22], propertyID(TextAttribute::paperPresentationOnly));
    EXPECT_EQ(elementKeys.last(), propertyID(TextAttribute::paperAbstractContent));
    for (const TextAttribute notElement :
        {TextAttribute::paperHeadingLevel, TextAttribute::paperInlineStyle, TextAttribute::paperCitationYearSuffix,
            TextAttribute::paperListKind, TextAttribute::paperListStart, TextAttribute::paperQuote})
        EXPECT_FALSE(elementKeys.contains(propertyID(notElement))) << name(notElement).toStdString();
}

TEST(TextAttributesTest, ValuesOfAnotherTypeReadAsAbsent)
{
    struct Case {
        const char* name;
        QVariant value;
        // What the integer and the string reader must give; nullopt means the value has to read as
        // absent.
        std::optional<qint64> integer;
        std::optional<QString> text;
    };
    // One property takes values of several types in turn. The value 1 << 40 does not fit in 32
    // bits, so a reader that narrowed to int would lose it. The texts, doubles and booleans are
    // ones QVariant itself could convert to an integer, so the reader has to look at the stored
    // type.
    const QList<Case> cases{
        {"64-bit integer", QVariant::fromValue<qint64>(qint64{1} << 40), qint64{1} << 40, std::nullopt},
        {"int", QVariant(3), 3, std::nullopt},
        {"text", QVariant(u"3"_s), std::nullopt, u"3"_s},
        {"double", QVariant(3.0), std::nullopt, std::nullopt},
        {"boolean", QVariant(true), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        QTextCharFormat format;
        format.setProperty(propertyID(TextAttribute::paperListKind), c.value);
        EXPECT_EQ(intAttribute(format, TextAttribute::paperListKind), c.integer) << c.name;
        EXPECT_EQ(stringAttribute(format, TextAttribute::paperListKind), c.text) << c.name;
        // Presence is independent of type: the double and the boolean count as set although
        // neither reader returns them.
        EXPECT_TRUE(hasAttribute(format, TextAttribute::paperListKind)) << c.name;
    }
}

TEST(TextAttributesTest, ListKindsAndInlineStylesReadOnlyTheirValues)
{
    struct Case {
        const char* name;
        QVariant stored;
        std::optional<ListKind> kind;
    };
    // Only the integers 1 and 2 name a list kind. Their neighbours 0 and 3 give none, and so does
    // the text "1", which is not parsed.
    for (const Case& c : QList<Case>{{"bullet", QVariant::fromValue<qint64>(1), ListKind::bullet},
             {"ordered", QVariant::fromValue<qint64>(2), ListKind::ordered},
             {"zero", QVariant::fromValue<qint64>(0), std::nullopt},
             {"three", QVariant::fromValue<qint64>(3), std::nullopt}, {"text", QVariant(u"1"_s), std::nullopt}}) {
        QTextBlockFormat format;
        format.setProperty(propertyID(TextAttribute::paperListKind), c.stored);
        EXPECT_EQ(listKind(format), c.kind) << c.name;
    }

    QTextCharFormat format;
    format.setProperty(propertyID(TextAttribute::paperInlineStyle), u"1"_s);
    EXPECT_TRUE(inlineStyle(format).isEmpty()) << "a style that is not an integer is the empty style";
    // This replaces the text stored above with an integer; 9 is the two bits 1 and 8 of bold and
    // underline together.
    setInlineStyle(format, InlineStyle::of({InlineStyle::bold(), InlineStyle::underline()}));
    EXPECT_EQ(intAttribute(format, TextAttribute::paperInlineStyle), 9);
    setInlineStyle(format, InlineStyle{});
    EXPECT_FALSE(hasAttribute(format, TextAttribute::paperInlineStyle)) << "the empty style is stored as absence";

    // Bold and italic, plus code, less bold, leaves italic (2) and code (4), so 6. Toggling italic
    // leaves 4, taking code away leaves italic alone, and the intersection with bold is empty.
    InlineStyle style = InlineStyle::of({InlineStyle::bold(), InlineStyle::italic()});
    EXPECT_TRUE(style.contains(InlineStyle::bold()));
    EXPECT_FALSE(style.contains(InlineStyle::code()));
    style.insert(InlineStyle::code());
    style.remove(InlineStyle::bold());
    EXPECT_EQ(style.rawValue, 6);
    EXPECT_EQ((style ^ InlineStyle::italic()).rawValue, 4);
    EXPECT_EQ((style - InlineStyle::code()), InlineStyle::italic());
    EXPECT_EQ((style & InlineStyle::bold()), InlineStyle{});
}

TEST(TextAttributesTest, RunFontRule)
{
    const PaperTheme& theme = PaperTheme::standard();
    struct Case {
        const char* name;
        InlineStyle style;
        // The heading level; nullopt stands for body text.
        std::optional<int> level;
        double size;
        bool bold;
        bool italic;
        bool monospaced;
    };
    // Underline is left out because it is a property of the character format and not of the font;
    // it is checked after the loop.
    const InlineStyle all = InlineStyle::of({InlineStyle::bold(), InlineStyle::italic(), InlineStyle::code()});
    // Levels outside the theme's sizes are clamped: 9 gives 17 and 0 gives 30, the same as level
    // 1. A heading is bold by itself, but code drops that too and keeps only the heading's size.
    const QList<Case> cases{
        {"body", {}, std::nullopt, 17, false, false, false},
        {"bold body", InlineStyle::bold(), std::nullopt, 17, true, false, false},
        {"level 9 takes the last size", {}, 9, 17, true, false, false},
        {"level 0 takes the first size", {}, 0, 30, true, false, false},
        {"italic in a heading is bold and italic", InlineStyle::italic(), 2, 24, true, true, false},
        {"code ignores bold and italic", all, std::nullopt, 17, false, false, true},
        {"code in a heading", InlineStyle::code(), 1, 30, false, false, true},
    };
    for (const Case& c : cases) {
        const QFont font = styledFont(c.style, c.level, theme);
        EXPECT_EQ(font.pointSizeF(), c.size) << c.name;
        EXPECT_EQ(font.bold(), c.bold) << c.name;
        EXPECT_EQ(font.italic(), c.italic) << c.name;
        EXPECT_EQ(font.families() == SystemFonts::monospacedFamilies(), c.monospaced) << c.name;
    }

    QTextCharFormat format;
    applyUnderline(format, InlineStyle::of({InlineStyle::code(), InlineStyle::underline()}));
    EXPECT_EQ(format.underlineStyle(), QTextCharFormat::SingleUnderline) << "underline goes with code too";
    // The same format is reused on purpose: a style without underline must remove the property set
    // just before, not merely leave it alone.
    applyUnderline(format, InlineStyle::bold());
    EXPECT_FALSE(format.hasProperty(QTextFormat::TextUnderlineStyle));
}

// Two conditions have to hold together: the format is that of an attachment, and it carries one of
// the block element keys. The chip fails the second and the keyed text fails the first.
TEST(TextAttributesTest, BlockElementRunsAreAttachmentsWithABlockKey)
{
    QTextCharFormat chip;
    chip.setObjectType(objectType(AttachmentKind::inlineChip));
    setAttribute(chip, TextAttribute::paperCitationKey, u"k"_s);
    EXPECT_FALSE(isBlockElementRun(chip));

    QTextCharFormat code;
    code.setObjectType(objectType(AttachmentKind::codeBlock));
    setAttribute(code, TextAttribute::paperCodeLanguage, u"python"_s);
    EXPECT_TRUE(isBlockElementRun(code));

    QTextCharFormat textWithKey;
    setAttribute(textWithKey, TextAttribute::paperCodeLanguage, u"python"_s);
    EXPECT_FALSE(isBlockElementRun(textWithKey)) << "no attachment";
    EXPECT_FALSE(isBlockElementRun(QTextCharFormat()));

    // Stripping takes away the object type as well as the keys, so text typed with the result is
    // ordinary text and not a second code block.
    const QTextCharFormat stripped = withoutElementAttributes(code);
    EXPECT_FALSE(isAttachmentFormat(stripped));
    EXPECT_FALSE(hasAttribute(stripped, TextAttribute::paperCodeLanguage));
}

TEST(TextAttributesTest, StyledTextWritesParagraphsAndAttachmentsIntoADocument)
{
    QTextCharFormat plain;
    plain.setFontPointSize(12);
    QTextBlockFormat heading;
    setAttribute(heading, TextAttribute::paperHeadingLevel, qint64{2});
    QTextBlockFormat quote;
    setAttribute(quote, TextAttribute::paperQuote, qint64{1});

    // Paragraph formats travel with every run, so runs of one paragraph may disagree. The appends
    // below make them disagree deliberately to show which one wins.
    StyledText text(u"Title"_s, plain, heading);
    text.append(u"\n"_s, plain, heading);
    QTextCharFormat chipFormat;
    setAttribute(chipFormat, TextAttribute::paperCitationKey, u"k"_s);
    auto chip = makeInlineChip(u"K"_s, QFont(), InlineChipTone::accent, QFont());
    // A paragraph takes the paragraph attributes of its first character, here the chip's.
    text.append(StyledText::attachmentCharacter(chip, chipFormat, quote));
    // The heading format is ignored for " quoted", because the chip already opened that paragraph
    // as a quote. It does apply to "next", which starts a paragraph of its own.
    text.append(u" quoted\r\nnext"_s, plain, heading);
    // This break ends "next", which stays a heading; its quote format goes to the empty paragraph
    // after it.
    text.append(u"\n"_s, plain, quote);

    const std::unique_ptr<QTextDocument> document = text.toDocument();
    EXPECT_EQ(document->blockCount(), 4) << "\\r\\n is one break; a final break leaves an empty paragraph";
    QTextBlock block = document->begin();
    EXPECT_EQ(intAttribute(block.blockFormat(), TextAttribute::paperHeadingLevel), 2);
    block = block.next();
    EXPECT_EQ(intAttribute(block.blockFormat(), TextAttribute::paperQuote), 1);
    EXPECT_FALSE(hasAttribute(block.blockFormat(), TextAttribute::paperHeadingLevel));
    block = block.next();
    EXPECT_EQ(block.text(), u"next"_s);
    EXPECT_EQ(intAttribute(block.blockFormat(), TextAttribute::paperHeadingLevel), 2);
    block = block.next();
    EXPECT_TRUE(block.text().isEmpty());
    EXPECT_EQ(intAttribute(block.blockFormat(), TextAttribute::paperQuote), 1) << "from the break before it";

    // Reading back gives one line feed for each break, so the \r\n written above returns as \n.
    const StyledText back = StyledText::fromDocument(*document);
    EXPECT_EQ(back.text(), u"Title\n\uFFFC quoted\nnext\n"_s);
    const AttachmentRegistry* registry = AttachmentRegistry::find(document.get());
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->count(), 1);
    int attachments = 0;
    for (const StyledRun& run : back.runs()) {
        if (run.attachment == nullptr)
            continue;
        ++attachments;
        EXPECT_EQ(run.attachment, chip) << "the document holds the very attachment";
        EXPECT_EQ(stringAttribute(run.format, TextAttribute::paperCitationKey), u"k"_s);
        // The format passed in held only the citation key, so the kind read here was set when the
        // attachment was put into the text.
        EXPECT_EQ(attachmentKind(run.format), AttachmentKind::inlineChip);
    }
    EXPECT_EQ(attachments, 1);

    EXPECT_EQ(paragraphIntAttribute(*document, 999, TextAttribute::paperHeadingLevel), 2)
        << "clamped to the last character, the break that ends \"next\"";
    // Position 6 is the chip: "Title" takes 0 to 4 and its break 5. A negative position is clamped
    // to the first character, in the heading. The empty document below has no character to clamp
    // to and gives nothing.
    EXPECT_EQ(paragraphIntAttribute(*document, 6, TextAttribute::paperQuote), 1);
    EXPECT_EQ(paragraphIntAttribute(*document, -5, TextAttribute::paperHeadingLevel), 2);
    QTextDocument empty;
    EXPECT_FALSE(paragraphIntAttribute(empty, 0, TextAttribute::paperHeadingLevel));
}

TEST(TextAttributesTest, StyledTextMergesEqualRunsAndTruncates)
{
    QTextCharFormat plain;
    plain.setFontPointSize(12);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    StyledText text(u"ab"_s, plain);
    text.append(u"cd"_s, plain);
    text.append(u"ef"_s, bold);
    EXPECT_EQ(text.runs().size(), 2) << "equal formats extend the last run";
    text.append(
        StyledText::attachmentCharacter(std::make_shared<PictureAttachment>(AttachmentImage{}, QRectF()), plain));
    // The format equals that of "abcd" and of the picture, yet a new run starts, since the picture
    // lies between.
    text.append(u"gh"_s, plain);
    EXPECT_EQ(text.runs().size(), 4) << "attachments are never merged";

    struct Case {
        qsizetype length;
        QString text;
        qsizetype runs;
    };
    // The nine characters lie in runs of 4, 2, 1 and 2. Length 8 shortens the last run, 7 drops it
    // and ends right after the picture, 5 cuts into the bold run, 4 removes that run whole, and 0
    // leaves no run at all.
    for (const Case& c : QList<Case>{{9, u"abcdef\uFFFCgh"_s, 4}, {8, u"abcdef\uFFFCg"_s, 4}, {7, u"abcdef\uFFFC"_s, 3},
             {5, u"abcde"_s, 2}, {4, u"abcd"_s, 1}, {0, u""_s, 0}}) {
        StyledText copy = text;
        copy.truncate(c.length);
        EXPECT_EQ(copy.text(), c.text) << c.length;
        EXPECT_EQ(copy.runs().size(), c.runs) << c.length;
        // Run positions are found by adding up lengths, so a sum that differs from the text's
        // length would shift every later run.
        qsizetype total = 0;
        for (const StyledRun& run : copy.runs())
            total += run.length;
        EXPECT_EQ(total, copy.length()) << c.length;
    }
}

TEST(TextAttributesTest, ALineBreakSplitAcrossRunsIsOneBreak)
{
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // The \r ends one run and the \n begins the next, which has another format so that the two
    // cannot merge. Handling each run on its own would make two breaks with an empty paragraph
    // between "a" and "b". U+2029 counts as a break as well.
    StyledText text(u"a\r"_s, plain);
    text.append(u"\nb\u2029c"_s, bold);
    const std::unique_ptr<QTextDocument> document = text.toDocument();
    EXPECT_EQ(document->toPlainText(), u"a\nb\nc"_s);
}
