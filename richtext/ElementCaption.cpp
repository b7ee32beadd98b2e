/*
 * Sets captions as styled text and joins them with their pictures. A plain caption becomes a
 * single title run with its formulas protected; a table caption is parsed as Markdown into runs by
 * emphasis, and is set as a plain one when there is no parse. Both end in elementCaption(), which
 * puts lead, separator and title together and has appendTitleRun() typeset the protected formulas.
 * The finished caption can be realigned for the margin or drawn above or below an image.
 */
#include "richtext/ElementCaption.h"

#include "manuscript/InlineCaption.h"
#include "manuscript/ProtectedSpans.h"
#include "markdown/QtText.h"
#include "platform/Unicode.h"
#include "richtext/MathChip.h"
#include "richtext/MathTextAttachment.h"
#include "richtext/StyledTextBox.h"
#include "richtext/TextAttributes.h"
#include "theme/ParagraphStyle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// A piece of a caption's title and how it is set.
struct TitleRun {
    // May still hold formulas as payloads between their open and close marks; appendTitleRun()
    // resolves them.
    QString text;
    bool bold = false;
    bool italic = false;
};

// The words of a parsed caption with their emphasis, in order. A walk with
// its own stack: the nesting of emphasis is the caption writer's.
QList<TitleRun> titleRuns(const markdown::Document& parsed, bool italic)
{
    using markdown::NodeKind;
    struct Frame {
        // The sibling to visit next on this level; a null node means the level is done. The two
        // flags hold for the whole level.
        markdown::Node next;
        bool bold = false;
        bool italic = false;
    };
    QList<TitleRun> runs;
    QList<Frame> stack{Frame{InlineCaption::paragraph(parsed).firstChild(), false, italic}};
    while (!stack.isEmpty()) {
        const markdown::Node node = stack.last().next;
        if (node.isNull()) {
            stack.removeLast();
            continue;
        }
        // The frame moves on before a child level is pushed, so the walk resumes behind this node
        // later. For "a *b **c*** d" the runs are "a ", "b " in italic, "c" in bold italic and "
        // d".
        stack.last().next = node.next();
        const Frame current = stack.last();
        switch (node.kind()) {
        case NodeKind::text:
            // Payloads stay: elementCaption() sets the formulas among them.
            runs.append(TitleRun{markdown::toQString(node.literal()), current.bold, current.italic});
            break;
        case NodeKind::code:
            // Restored here already, so a formula inside a code span prints as written:
            // appendTitleRun() finds no payload in it to typeset.
            runs.append(
                TitleRun{internal::restorePayloads(markdown::toQString(node.literal())), current.bold, current.italic});
            break;
        case NodeKind::softBreak:
        case NodeKind::lineBreak:
            runs.append(TitleRun{u" "_s, current.bold, current.italic});
            break;
        case NodeKind::strong:
            stack.append(Frame{node.firstChild(), true, current.italic});
            break;
        case NodeKind::emphasis:
            // Emphasis sets italic and does not toggle it, so in an italic title it looks like the
            // words around it.
            stack.append(Frame{node.firstChild(), current.bold, true});
            break;
        default:
            // Other nodes add the words of their children in the style around them. One without
            // children pushes a null node, which the next pass removes, and adds nothing.
            stack.append(Frame{node.firstChild(), current.bold, current.italic});
            break;
        }
    }
    return runs;
}

// A title run whose formulas (the payloads of ProtectedSpans.h) are typeset
// in the run's font and colour; citations and references print as written.
// The title is one paragraph: the source's line breaks are blanks.
void appendTitleRun(StyledText& out, QStringView text, const QTextCharFormat& format, const QTextBlockFormat& block)
{
    const auto appendWords = [&](QStringView words) {
        QString restored = internal::restorePayloads(words);
        for (QChar& c : restored) {
            if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = u' ';
        }
        if (!restored.isEmpty())
            out.append(restored, format, block);
    };
    // Made on the first call and shared by the formulas of later captions as well.
    static const auto labels = std::make_shared<const DocumentLabels>(DocumentLabels::standard());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QChar(internal::payloadOpen), at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QChar(internal::payloadClose), open);
        // True with no open mark left and also for an open mark without its close; either way the
        // rest is set as words.
        if (close < 0) {
            appendWords(text.mid(at));
            break;
        }
        appendWords(text.mid(at, open - at));
        const QStringView payload = text.mid(open + 1, close - open - 1);
        if (payload.startsWith(u'@') || payload.startsWith(u'#')) {
            // Passed on with both marks, because appendWords() needs the complete payload to
            // restore its source.
            appendWords(text.mid(open, close - open + 1));
        } else {
            // With the open mark at 4 and the close mark at 9, the payload is the four characters
            // from 5 to 8, and the search goes on at 10.
            const QString latex = internal::decodePayload(payload);
            QTextCharFormat math = format;
            math.setObjectType(objectType(AttachmentKind::math));
            setAttribute(math, TextAttribute::paperMathLatex, latex);
            out.appendAttachment(inlineMathAttachment(latex, labels), math, block);
        }
        at = close + 1;
    }
}

StyledText elementCaption(const QString& lead, const QList<TitleRun>& title, const CaptionStyle& style)
{
    ParagraphStyle paragraph;
    paragraph.lineHeightMultiple = 1.15;
    paragraph.alignment = style.stacked ? ParagraphStyle::Alignment::left : ParagraphStyle::Alignment::center;
    const QTextBlockFormat block = paragraph.toBlockFormat();
    const QColor color = PlatformColors::secondaryLabelColor();

    QTextCharFormat leadFormat;
    leadFormat.setFont(SystemFonts::systemFont(12.5, QFont::DemiBold), QTextCharFormat::FontPropertiesSpecifiedOnly);
    leadFormat.setForeground(color);
    StyledText result(lead, leadFormat, block);
    // A lead without a title gets neither punctuation nor line break after it.
    if (title.isEmpty())
        return result;

    const auto titleFormat = [&](const TitleRun& run) {
        QFont font = SystemFonts::systemFont(12.5, run.bold ? QFont::DemiBold : QFont::Normal);
        font.setItalic(run.italic);
        QTextCharFormat format;
        format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        format.setForeground(color);
        return format;
    };
    // With "." as punctuation, "Figure 3" and "Flow" give "Figure 3. Flow"; stacked, the
    // punctuation is dropped and "Flow" starts a new line.
    const QString separator = style.stacked ? u"\n"_s : style.punctuation + u' ';
    // The separator takes the title's look, so the punctuation is not semibold like the lead.
    result.append(separator, titleFormat(TitleRun{QString(), false, style.italicTitle}), block);
    for (const TitleRun& run : title)
        appendTitleRun(result, run.text, titleFormat(run), block);
    return result;
}

} // namespace

StyledText makeElementCaption(const QString& lead, const QString& caption, const CaptionStyle& style)
{
    const QString title = unicode::trimmingWhitespaceAndNewlines(caption);
    if (title.isEmpty())
        return elementCaption(lead, {}, style);
    // Without this step the formulas would print as their source, since appendTitleRun() typesets
    // payloads alone.
    return elementCaption(lead, {TitleRun{internal::protectInlineMath(title), false, style.italicTitle}}, style);
}

StyledText makeTableCaption(const QString& lead, const QString& caption, const CaptionStyle& style)
{
    const QString title = unicode::trimmingWhitespaceAndNewlines(caption);
    if (const std::optional<markdown::Document> parsed = InlineCaption::parse(title, {.sourcePositions = false}))
        return elementCaption(lead, titleRuns(*parsed, style.italicTitle), style);
    // Sets the Markdown marks as ordinary characters.
    return makeElementCaption(lead, caption, style);
}

StyledText marginNoteCaption(const StyledText& caption)
{
    StyledText copy = caption;
    copy.forEachRun([](StyledRun& run) {
        // The run's own style is read back and two fields replaced, so its other fields are
        // written as they were read.
        ParagraphStyle style = ParagraphStyle::fromBlockFormat(run.paragraph);
        style.alignment = ParagraphStyle::Alignment::left;
        style.lineHeightMultiple = 1.15;
        style.applyTo(run.paragraph);
    });
    return copy;
}

AttachmentImage captionedPicture(
    const AttachmentImage& picture, const StyledText& caption, bool above, double minimumWidth)
{
    const QSizeF size = picture.size;
    // A 200 by 100 picture with a minimum width of 300 and a caption 31.4 high gives a 300 by 140
    // image: x is 50 and the caption counts as 32. Above, the picture starts at 40; below, the
    // caption starts at 108.
    const double width = std::max({size.width(), minimumWidth, 0.0});
    const StyledTextBox box(caption, width);
    const double captionHeight = std::ceil(box.height());
    const double x = std::round((width - size.width()) / 2);
    // The drawing runs after this function has returned, so picture, box and measures are captured
    // by value.
    return AttachmentImage{QSizeF(width, size.height() + 8 + captionHeight), [=](QPainter& painter) {
                               if (above) {
                                   box.draw(painter, QPointF(0, 0));
                                   picture.drawInto(painter, QRectF(QPointF(x, captionHeight + 8), size));
                               } else {
                                   picture.drawInto(painter, QRectF(QPointF(x, 0), size));
                                   box.draw(painter, QPointF(0, size.height() + 8));
                               }
                           }};
}

} // namespace lumivarka
