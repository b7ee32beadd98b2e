#include "RichTextTesting.h"
#include "richtext/PictureAttachment.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include <random>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

// What a document made from `text` must hold, worked out character by
// character: the plain text ("\n" for every break, "\r\n" being one), the
// weight of every character that is not a break, the weight of every break
// (the char format of the paragraph after it), and whether each paragraph is
// a quote.
struct Expected {
    QString plain;
    QList<int> weights;
    QList<int> breakWeights;
    QList<bool> quotes;
};

Expected expectedOf(const StyledText& text)
{
    QList<const StyledRun*> runOf;
    for (const StyledRun& run : text.runs()) {
        for (qsizetype i = 0; i < run.length; ++i)
            runOf.append(&run);
    }
    const QString& chars = text.text();
    const auto isQuote = [](const StyledRun* run) { return hasAttribute(run->paragraph, TextAttribute::paperQuote); };
    Expected expected;
    qsizetype paragraphStart = 0;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (!isBreak(chars[i])) {
            expected.plain += chars[i];
            expected.weights.append(runOf[i]->format.fontWeight());
            continue;
        }
        // A paragraph takes the paragraph attributes of its first character,
        // an empty one those of its break.
        expected.quotes.append(isQuote(runOf[paragraphStart]));
        expected.plain += u'\n';
        expected.breakWeights.append(runOf[i]->format.fontWeight());
        if (chars[i] == u'\r' && i + 1 < chars.size() && chars[i + 1] == u'\n')
            ++i;
        paragraphStart = i + 1;
    }
    if (!runOf.isEmpty())
        expected.quotes.append(isQuote(runOf[std::min(paragraphStart, chars.size() - 1)]));
    return expected;
}

} // namespace

// The document is filled with as few insertions as the formats allow, pieces
// of the text handed over without copies: whatever the runs, breaks and
// attachments, every character must land in its paragraph with its formats.
TEST(StyledTextTest, DocumentHoldsEveryCharacterWithItsFormats)
{
    std::mt19937 random(11);
    const QStringList pieces{u"ab"_s, u"c"_s, u"\n"_s, u"\r\n"_s, u"\r"_s, u"\u2029"_s, u"de f"_s, u"\n\n"_s};
    QList<QTextCharFormat> formats(3);
    formats[0].setFontWeight(QFont::Normal);
    formats[1].setFontWeight(QFont::Bold);
    formats[2].setFontWeight(QFont::Light);
    QList<QTextBlockFormat> paragraphs(2);
    setAttribute(paragraphs[1], TextAttribute::paperQuote, qint64{1});
    const auto pick = [&](qsizetype count) { return static_cast<qsizetype>(random() % count); };

    for (int round = 0; round < 400; ++round) {
        StyledText text;
        QList<std::shared_ptr<TextAttachment>> attachments;
        const int appends = static_cast<int>(random() % 14);
        for (int i = 0; i < appends; ++i) {
            const QTextCharFormat& format = formats[pick(formats.size())];
            const QTextBlockFormat& paragraph = paragraphs[pick(paragraphs.size())];
            if (random() % 6 == 0) {
                attachments.append(std::make_shared<PictureAttachment>(AttachmentImage{}, QRectF()));
                text.appendAttachment(attachments.constLast(), format, paragraph);
            } else {
                text.append(pieces[pick(pieces.size())], format, paragraph);
            }
        }
        const Expected expected = expectedOf(text);
        const std::unique_ptr<QTextDocument> document = text.toDocument();
        const QString context = richtexttest::describe(text);
        ASSERT_EQ(document->toPlainText(), expected.plain) << context.toStdString();

        QList<int> weights;
        QList<int> breakWeights;
        QList<bool> quotes;
        QList<std::shared_ptr<TextAttachment>> found;
        const AttachmentRegistry* registry = AttachmentRegistry::find(document.get());
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            quotes.append(hasAttribute(block.blockFormat(), TextAttribute::paperQuote));
            if (block != document->begin())
                breakWeights.append(block.charFormat().fontWeight());
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                for (qsizetype i = 0; i < fragment.length(); ++i)
                    weights.append(fragment.charFormat().fontWeight());
                if (isAttachmentFormat(fragment.charFormat()) && registry != nullptr)
                    found.append(registry->attachment(fragment.charFormat()));
            }
        }
        EXPECT_EQ(weights, expected.weights) << context.toStdString();
        EXPECT_EQ(breakWeights, expected.breakWeights) << context.toStdString();
        if (!text.isEmpty()) {
            EXPECT_EQ(quotes, expected.quotes) << context.toStdString();
        }
        EXPECT_EQ(found, attachments) << context.toStdString();
    }
}

TEST(StyledTextTest, ParagraphSeparators)
{
    const struct {
        QString text;
        qsizetype index;
        qsizetype length;
    } cases[] = {
        {u"a\nb"_s, 1, 1},
        {u"a\u2029b"_s, 1, 1},
        {u"a\r\nb"_s, 1, 2},
        {u"a\r"_s, 1, 1},
        {u"a\r\n"_s, 2, 1}, // the line feed of a pair, looked at alone
        {u"a\u2028b"_s, 1, 0}, // a line separator stays inside its paragraph
        {u"ab"_s, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StyledText::paragraphSeparatorLength(c.text, c.index), c.length) << c.text.toStdString();
}

// Appending an attachment character in place is what appending a one-character
// text made for it does.
TEST(StyledTextTest, AppendingAnAttachmentInPlace)
{
    QTextCharFormat format;
    format.setFontItalic(true);
    QTextBlockFormat paragraph;
    setAttribute(paragraph, TextAttribute::paperHeadingLevel, qint64{1});
    const auto picture = std::make_shared<PictureAttachment>(AttachmentImage{}, QRectF());

    StyledText inPlace(u"a"_s, format, paragraph);
    inPlace.appendAttachment(picture, format, paragraph);
    StyledText appended(u"a"_s, format, paragraph);
    appended.append(StyledText::attachmentCharacter(picture, format, paragraph));

    EXPECT_EQ(inPlace.text(), appended.text());
    ASSERT_EQ(inPlace.runs().size(), 2) << "an attachment is never merged into the run before it";
    ASSERT_EQ(appended.runs().size(), 2);
    const StyledRun& run = inPlace.runs().constLast();
    EXPECT_EQ(run.length, 1);
    EXPECT_EQ(run.attachment, picture);
    EXPECT_EQ(run.format, appended.runs().constLast().format);
    EXPECT_EQ(run.paragraph, paragraph);
    EXPECT_EQ(attachmentKind(run.format), AttachmentKind::picture);
}

// A paragraph of many chips goes into the document in stretches; at every
// stretch's edge each chip must still get its own format and attachment, and
// the text between keep its own, whether the text gives its formats away or
// is copied.
TEST(StyledTextTest, LongParagraphOfChipsKeepsEachChipsFormat)
{
    QTextCharFormat between;
    between.setFontWeight(QFont::Light);
    const QTextBlockFormat paragraph;
    QTextCharFormat chipFormat;
    chipFormat.setFontWeight(QFont::Bold);
    const auto build = [&](QList<std::shared_ptr<TextAttachment>>& attachments) {
        StyledText text;
        for (int i = 0; i < 700; ++i) {
            QTextCharFormat format = chipFormat;
            setAttribute(format, TextAttribute::paperMathLatex, QString::number(i));
            attachments.append(std::make_shared<PictureAttachment>(AttachmentImage{}, QRectF()));
            text.appendAttachment(attachments.constLast(), format, paragraph);
            // Now and then two chips in a row, with no text between.
            if (i % 97 != 0)
                text.append(u"a "_s, between, paragraph);
        }
        return text;
    };

    for (const bool giveAway : {false, true}) {
        QList<std::shared_ptr<TextAttachment>> attachments;
        StyledText text = build(attachments);
        const QString plain = text.text();
        const std::unique_ptr<QTextDocument> document
            = giveAway ? std::move(text).toDocument() : std::as_const(text).toDocument();
        ASSERT_EQ(document->toPlainText(), plain);
        ASSERT_EQ(document->blockCount(), 1);
        const AttachmentRegistry* registry = AttachmentRegistry::find(document.get());
        ASSERT_NE(registry, nullptr);
        EXPECT_EQ(registry->count(), attachments.size());

        qsizetype chip = 0;
        QTextCursor cursor(document.get());
        for (qsizetype at = 0; at < plain.size(); ++at) {
            cursor.setPosition(int(at + 1));
            const QTextCharFormat format = cursor.charFormat();
            if (plain.at(at) != QChar::ObjectReplacementCharacter) {
                ASSERT_EQ(format.fontWeight(), QFont::Light) << "at " << at << (giveAway ? " given away" : "");
                ASSERT_FALSE(isAttachmentFormat(format)) << "at " << at;
                continue;
            }
            ASSERT_EQ(stringAttribute(format, TextAttribute::paperMathLatex), QString::number(chip))
                << "at " << at << (giveAway ? " given away" : "");
            ASSERT_EQ(format.fontWeight(), QFont::Bold) << "at " << at;
            ASSERT_EQ(registry->attachment(format), attachments.at(chip)) << "chip " << chip;
            ++chip;
        }
        EXPECT_EQ(chip, attachments.size());
    }
}

// Replacing a chip in place keeps its character and paragraph, gives the
// format the new kind's object type, and leaves text runs alone.
TEST(StyledTextTest, ReplacingAnAttachmentInPlace)
{
    QTextBlockFormat paragraph;
    setAttribute(paragraph, TextAttribute::paperHeadingLevel, qint64{2});
    StyledText text(u"a"_s, QTextCharFormat(), paragraph);
    text.appendAttachment(std::make_shared<PictureAttachment>(AttachmentImage{}, QRectF()), {}, paragraph);
    const QString before = text.text();

    QTextCharFormat format;
    setAttribute(format, TextAttribute::paperReferenceID, u"fig1"_s);
    const auto chip = makeInlineChip(u"Figure 1"_s, QFont(), InlineChipTone::accent, QFont());
    text.replaceAttachment(0, chip, format); // a text run: unchanged
    EXPECT_EQ(text.runs().constFirst().attachment, nullptr);
    text.replaceAttachment(1, chip, format);

    EXPECT_EQ(text.text(), before);
    ASSERT_EQ(text.runs().size(), 2);
    const StyledRun& run = text.runs().constLast();
    EXPECT_EQ(run.attachment, chip);
    EXPECT_EQ(run.length, 1);
    EXPECT_EQ(run.paragraph, paragraph);
    EXPECT_EQ(attachmentKind(run.format), AttachmentKind::inlineChip);
    EXPECT_EQ(stringAttribute(run.format, TextAttribute::paperReferenceID), u"fig1"_s);
}
