/*
 * Turns the inline nodes of a Markdown block into styled runs and attachment characters, appended
 * in order to a StyledText. renderInlines walks the tree and joins neighbouring text,
 * renderTextRun cuts that text at its chip tokens, and styledRun writes the plain stretches
 * between them. Formats and chips come from caches on Reader; the accessors return references into
 * them, to be used before the same cache is asked again. Value and cross-reference chips are
 * provisional: later passes find them by their format attributes and replace them.
 */
#include "richtext/internal/Reader.h"

#include "manuscript/ProtectedSpans.h"
#include "markdown/QtText.h"
#include "model/ValueRef.h"
#include "richtext/CitationChip.h"
#include "richtext/CrossReferenceChip.h"
#include "richtext/FigureImages.h"
#include "richtext/ImagePlaceholderPill.h"
#include "richtext/InlineChip.h"
#include "richtext/MathChip.h"
#include "richtext/PictureAttachment.h"
#include "richtext/StyledFont.h"
#include "richtext/TextAttributes.h"

#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace lumivarka::internal {

namespace {

using markdown::Node;
using markdown::NodeKind;

bool isAsciiWhitespace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

enum class TokenKind { citation, math, crossReference };

struct Token {
    TokenKind kind;
    qsizetype start = 0;
    qsizetype end = 0;
    QString value; // key, LaTeX or id
};

// The chip tokens of a text run in order: "[@" KEY "]", "[#" ID "]" (KEY and
// ID without "]" and ASCII white space), and the payloads of the pre-pass.
// Only "[" and the payload mark can start one; both are found with the fast
// character search, each looked for again only once passed.
class TokenScanner {
public:
    TokenScanner(QStringView text, Reader& reader)
        : m_text(text)
        , m_reader(reader)
    {
    }

    // The next token at or after `from`.
    std::optional<Token> next(qsizetype from)
    {
        // A start mark that opens no token is passed by one character and the search goes on. In
        // "a [b] [@k]" the bracket at 2 fails, the next is found at 6, and the token returned is 6
        // to 10, its end exclusive.
        for (qsizetype i = from; i < m_text.size(); ++i) {
            i = std::min(nextOf(m_bracket, u'[', i), nextOf(m_payload, payloadOpen, i));
            if (i >= m_text.size())
                return std::nullopt;
            if (std::optional<Token> token = tokenAt(i))
                return token;
        }
        return std::nullopt;
    }

private:
    // Gives the text's size when no `c` is left. `cached` is -2 before the first search and -1
    // once nothing more was found, which then stands for good. A found position is kept until
    // `from` has passed it, so `from` must not go backwards between calls: an earlier mark would
    // be missed.
    qsizetype nextOf(qsizetype& cached, char16_t c, qsizetype from) const
    {
        if (cached != -1 && cached < from)
            cached = m_text.indexOf(QChar(c), from);
        return cached < 0 ? m_text.size() : cached;
    }

    std::optional<Token> tokenAt(qsizetype i) const
    {
        const QStringView text = m_text;
        if (text[i] == u'[') {
            if (i + 2 >= text.size() || (text[i + 1] != u'@' && text[i + 1] != u'#'))
                return std::nullopt;
            qsizetype j = i + 2;
            while (j < text.size() && text[j] != u']' && !isAsciiWhitespace(text[j]))
                ++j;
            // The scan stops at "]", white space or the end of the text. An empty key ("[@]"), a
            // space inside ("[@a b]") or a missing "]" leaves the characters as plain text.
            if (j > i + 2 && j < text.size() && text[j] == u']') {
                return Token{text[i + 1] == u'@' ? TokenKind::citation : TokenKind::crossReference, i, j + 1,
                    text.mid(i + 2, j - i - 2).toString()};
            }
            return std::nullopt;
        }
        qsizetype j = i + 1;
        TokenKind kind = TokenKind::math;
        if (j < text.size() && text[j] == u'@') {
            kind = TokenKind::citation;
            ++j;
        } else if (j < text.size() && text[j] == u'#') {
            kind = TokenKind::crossReference;
            ++j;
        }
        const qsizetype dataStart = j;
        while (j < text.size() && isPayloadBase64Character(text[j]))
            ++j;
        if (j < text.size() && text[j] == QChar(payloadClose)) {
            QString value = m_reader.payloadText(text.mid(dataStart, j - dataStart));
            // A citation or cross-reference needs a key, like "[@k]".
            if (kind == TokenKind::math || !value.isEmpty())
                return Token{kind, i, j + 1, std::move(value)};
        }
        return std::nullopt;
    }

    QStringView m_text;
    Reader& m_reader;
    qsizetype m_bracket = -2;
    qsizetype m_payload = -2;
};

void appendUtf8(QString& buffer, std::string_view utf8)
{
    if (utf8.empty())
        return;
    const qsizetype start = buffer.size();
    // One UTF-16 unit for each byte is room enough for valid UTF-8: sequences of one to three
    // bytes give one unit, those of four give two. "é" takes two bytes and gives one unit, so the
    // truncation below drops the other.
    buffer.resize(start + static_cast<qsizetype>(utf8.size()));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QChar* end = decoder.appendToBuffer(buffer.data() + start, QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    buffer.truncate(end - buffer.data());
}

// The entry for `key`, made by `make` when missing. The cache is emptied
// when it reaches `limit` entries, so that a text of many distinct chips keeps
// it bounded.
template <class Cache, class Make>
const typename Cache::mapped_type& boundedEntry(
    Cache& cache, const typename Cache::key_type& key, qsizetype limit, Make make)
{
    auto found = cache.find(key);
    if (found == cache.end()) {
        // Emptied before the insertion, so the new entry survives and the reference returned is
        // into the live cache. References handed out earlier end here, so a caller must be done
        // with one entry before it asks for another.
        if (cache.size() >= limit)
            cache.clear();
        found = cache.insert(key, make());
    }
    return *found;
}

} // namespace

const ChipStyle& Reader::chipStyleFor(int headingLevel, bool isBody)
{
    const int key = isBody ? -1 : headingLevel;
    auto found = m_chipStyles.find(key);
    if (found == m_chipStyles.end()) {
        ChipStyle style = chipStyle(m_theme, isBody ? std::nullopt : std::optional<int>(headingLevel));
        // The level travels on the paragraph of a heading's chips, where the later passes read it
        // back to choose the same style for the replacement.
        if (!isBody)
            setAttribute(style.paragraph, TextAttribute::paperHeadingLevel, qint64{headingLevel});
        found = m_chipStyles.insert(key, style);
    }
    return *found;
}

QString Reader::payloadText(QStringView base64)
{
    // Looked up by a key over the text itself, with no copy.
    const QString key = QString::fromRawData(base64.data(), base64.size());
    const auto found = m_payloadTexts.constFind(key);
    if (found != m_payloadTexts.constEnd())
        return *found;
    if (m_payloadTexts.size() >= chipCacheLimit)
        m_payloadTexts.clear();
    QString text = decodePayload(base64);
    // Stored under a copy of its own: `key` only views the caller's characters, and renderInlines
    // reuses that buffer for the next text, which would change the key of an entry kept under it.
    m_payloadTexts.insert(base64.toString(), text);
    return text;
}

const Reader::MathChip& Reader::mathChipFor(int headingLevel, bool isBody, const QString& latex)
{
    return boundedEntry(m_mathChips, {isBody ? -1 : headingLevel, latex}, chipCacheLimit, [&] {
        if (m_mathLabels == nullptr)
            m_mathLabels = std::make_shared<const DocumentLabels>(m_theme.labels);
        return MathChip{
            mathChipFormat(latex, chipStyleFor(headingLevel, isBody)), inlineMathAttachment(latex, m_mathLabels)};
    });
}

const Reader::CitationFormat& Reader::citationFormatFor(int headingLevel, bool isBody, const QString& key)
{
    return boundedEntry(m_citationFormats, {isBody ? -1 : headingLevel, key}, chipCacheLimit, [&] {
        const ChipStyle& chips = chipStyleFor(headingLevel, isBody);
        QTextCharFormat format = chips.chipFormat;
        setAttribute(format, TextAttribute::paperCitationKey, key);
        // The suffix is empty both here and in the look made below, so format and chip agree.
        setAttribute(format, TextAttribute::paperCitationYearSuffix, QString());
        const CitationChipLook look = citationChipLook(key, m_referencesByKey.value(key), QString());
        auto chip = makeInlineChip(look.label, chips.labelFont, look.tone, chips.baseFont);
        return CitationFormat{look, std::move(format), std::move(chip)};
    });
}

const QTextCharFormat& Reader::referenceFormatFor(int headingLevel, bool isBody, const QString& id)
{
    return boundedEntry(m_referenceFormats, {isBody ? -1 : headingLevel, id}, chipCacheLimit, [&] {
        QTextCharFormat format = chipStyleFor(headingLevel, isBody).chipFormat;
        setAttribute(format, TextAttribute::paperReferenceID, id);
        return format;
    });
}

void Reader::styledRun(QStringView text, int headingLevel, bool isBody, InlineStyle style, StyledText& out)
{
    // The level fills the upper 32 bits, the body flag is bit 16 and the style takes the lowest
    // 16: a heading of level 2 with raw style 1 gives 0x200000001. A style bit above those 16
    // would not tell two entries apart. Nothing in the key comes from the text's own words, so
    // this cache has no limit like that of the chips.
    const quint64 key = (static_cast<quint64>(static_cast<quint32>(headingLevel)) << 32)
        | (static_cast<quint64>(isBody) << 16) | static_cast<quint64>(style.rawValue & 0xFFFF);
    auto found = m_runFormats.constFind(key);
    if (found == m_runFormats.constEnd()) {
        RunFormats formats;
        const std::optional<int> level = isBody ? std::nullopt : std::optional<int>(headingLevel);
        // A heading takes the explicit heading colour first, then the explicit foreground, then
        // the reader's text colour; body text skips the first.
        QColor color = m_theme.explicitForegroundColor.value_or(m_textColor);
        if (!isBody && m_theme.explicitHeadingColor)
            color = *m_theme.explicitHeadingColor;
        // Only properties set on the font itself enter the format; the others stay open for the
        // document's default font.
        formats.format.setFont(styledFont(style, level, m_theme), QTextCharFormat::FontPropertiesSpecifiedOnly);
        formats.format.setForeground(color);
        applyUnderline(formats.format, style);
        setInlineStyle(formats.format, style);
        formats.paragraph = m_theme.paragraphStyle(headingLevel, isBody).toBlockFormat();
        if (!isBody)
            setAttribute(formats.paragraph, TextAttribute::paperHeadingLevel, qint64{headingLevel});
        found = m_runFormats.insert(key, formats);
    }
    out.append(text, found->format, found->paragraph);
}

void Reader::renderInlines(Node first, int headingLevel, bool isBody, InlineStyle style, StyledText& out)
{
    // The style of a container reaches the containers nested in it; an
    // "<u>" sets the underline bit for the nodes after it in its container.
    // Walked with an explicit stack, so no nesting depth exhausts the stack.
    struct Frame {
        Node next;
        InlineStyle style;
    };
    QVarLengthArray<Frame, 16> stack{Frame{first, style}};
    while (!stack.isEmpty()) {
        const Node node = stack.last().next;
        if (node.isNull()) {
            stack.removeLast();
            continue;
        }
        // The frame is moved on before a child frame is pushed, so the walk resumes at the next
        // sibling once the child's nodes are used up. Frames are reached through last() each time,
        // as an append may move them.
        stack.last().next = node.next();
        const InlineStyle current = stack.last().style;
        switch (node.kind()) {
        case NodeKind::htmlInline: {
            const QString tag = markdown::toQString(node.literal()).toLower();
            // The change lands on the frame, not on `current`, so it starts with the next sibling.
            // In "<u>a *b</u> c* d" the closing tag clears the bit for "c" alone: the outer frame
            // still has it, and "d" is underlined. Other tags write nothing.
            if (tag == u"<u>"_s)
                stack.last().style.insert(InlineStyle::underline());
            else if (tag == u"</u>"_s)
                stack.last().style.remove(InlineStyle::underline());
            break;
        }
        case NodeKind::image:
            inlinePicture(node, headingLevel, isBody, out);
            break;
        case NodeKind::text: {
            // Neighbouring text nodes are one text, as the parser splits text
            // at brackets and quotes. Decoded into a buffer kept across runs.
            m_textBuffer.truncate(0); // keeps the buffer
            appendUtf8(m_textBuffer, node.literal());
            Node next = node.next();
            while (!next.isNull() && next.kind() == NodeKind::text) {
                appendUtf8(m_textBuffer, next.literal());
                next = next.next();
            }
            // The nodes joined above are used up; without this the walk would meet the second of
            // them next and write it twice.
            stack.last().next = next;
            renderTextRun(m_textBuffer, headingLevel, isBody, current, out);
            break;
        }
        case NodeKind::strong:
            stack.append(Frame{node.firstChild(), current | InlineStyle::bold()});
            break;
        case NodeKind::emphasis:
            stack.append(Frame{node.firstChild(), current | InlineStyle::italic()});
            break;
        case NodeKind::code:
            inlineCode(restorePayloads(markdown::toQString(node.literal())), headingLevel, isBody, current, out);
            break;
        case NodeKind::softBreak:
            styledRun(u" ", headingLevel, isBody, current, out);
            break;
        case NodeKind::lineBreak: {
            // The view below points at this local, which has to live until styledRun returns.
            // U+2028 breaks the line without ending the paragraph; in interactive use a blank
            // stands in its place.
            const QChar lineSeparator = QChar::LineSeparator;
            styledRun(
                interactive() ? QStringView(u" ") : QStringView(&lineSeparator, 1), headingLevel, isBody, current, out);
            break;
        }
        default:
            // Containers with no case of their own hand their children on in the current style; a
            // leaf without a case writes nothing.
            if (!node.firstChild().isNull())
                stack.append(Frame{node.firstChild(), current});
            break;
        }
    }
}

void Reader::renderTextRun(QStringView text, int headingLevel, bool isBody, InlineStyle style, StyledText& out)
{
    TokenScanner tokens(text, *this);
    std::optional<Token> token = tokens.next(0);
    if (!token) {
        styledRun(text, headingLevel, isBody, style, out);
        return;
    }
    // Everything before `position` is written. "See [@k]." gives the run "See ", one chip
    // character and the run "."; a token at the start or right after another adds no empty run.
    qsizetype position = 0;
    while (token) {
        if (token->start > position)
            styledRun(text.mid(position, token->start - position), headingLevel, isBody, style, out);
        // Asked for first, so the chipStyleFor calls inside the functions below find the entry in
        // place and insert nothing that could move it under this reference. Chips follow the
        // heading level but not `style`: one inside bold text is made like any other.
        const ChipStyle& chips = chipStyleFor(headingLevel, isBody);
        switch (token->kind) {
        case TokenKind::citation: {
            const CitationFormat& citation = citationFormatFor(headingLevel, isBody, token->value);
            out.appendAttachment(citation.chip, citation.format, chips.paragraph);
            break;
        }
        case TokenKind::math: {
            const MathChip& math = mathChipFor(headingLevel, isBody, token->value);
            out.appendAttachment(math.attachment, math.format, chips.paragraph);
            break;
        }
        case TokenKind::crossReference:
            // The cross-reference pass makes every chip once the numbers are
            // known; until then the character holds the id and its place.
            if (m_pendingReferenceChip == nullptr)
                m_pendingReferenceChip = std::make_shared<InlineChipAttachment>();
            out.appendAttachment(
                m_pendingReferenceChip, referenceFormatFor(headingLevel, isBody, token->value), chips.paragraph);
            break;
        }
        position = token->end;
        token = tokens.next(position);
    }
    if (position < text.size())
        styledRun(text.mid(position), headingLevel, isBody, style, out);
}

void Reader::inlinePicture(Node image, int headingLevel, bool isBody, StyledText& out)
{
    const auto view = image.as<markdown::Image>();
    const QString path = restorePayloads(markdown::toQString(view->url()));
    const QString alt = restorePayloads(markdown::toQString(view->altText()));
    const auto bytes = m_media.constFind(lastPathComponent(path));

    std::optional<QImage> picture;
    if (bytes != m_media.constEnd())
        picture = cachedFigureImage(path, *bytes);
    AttachmentImage shown;
    if (picture) {
        QSizeF size = pointSize(*picture);
        // Wider pictures are scaled down to 480 points, the height in proportion and rounded: 1000
        // by 333 becomes 480 by 160. Narrower ones keep their size.
        if (size.width() > 480)
            size = QSizeF(480, std::round(size.height() * 480 / size.width()));
        shown = AttachmentImage::fromImage(*picture, size);
    } else {
        // Reached both when the media hold no such name and when the bytes give no picture. The
        // pill shows the alternative text, or the last path component when that is empty.
        shown = makeImagePlaceholderPill(alt.isEmpty() ? lastPathComponent(path) : alt);
    }
    auto attachment = std::make_shared<PictureAttachment>(shown, QRectF(QPointF(0, 0), shown.size));

    const ChipStyle& chips = chipStyleFor(headingLevel, isBody);
    QTextCharFormat format = chips.baseFormat;
    setAttribute(format, TextAttribute::paperImagePath, path);
    setAttribute(format, TextAttribute::paperImageAlt, alt);
    out.appendAttachment(std::move(attachment), std::move(format), chips.paragraph);
}

void Reader::inlineCode(const QString& code, int headingLevel, bool isBody, InlineStyle style, StyledText& out)
{
    const std::optional<ValueRef> value = ValueRef::fromInlineCode(code);
    if (!value) {
        styledRun(code, headingLevel, isBody, style | InlineStyle::code(), out);
        return;
    }
    const ChipStyle& chips = chipStyleFor(headingLevel, isBody);
    // Shows the expression until resolveInlineValues finds a computed value; that pass reads
    // expression, language and display format back from the attributes set here. The surrounding
    // style is not applied to the chip.
    auto chip = makeInlineChip(value->expression, chips.valueFont, InlineChipTone::neutral, chips.baseFont);
    QTextCharFormat format = chips.chipFormat;
    setAttribute(format, TextAttribute::paperValueExpression, value->expression);
    setAttribute(format, TextAttribute::paperValueLanguage, rawValue(value->language));
    if (const std::optional<QString> serialized = value->display.serialized())
        setAttribute(format, TextAttribute::paperValueFormat, *serialized);
    out.appendAttachment(std::move(chip), std::move(format), chips.paragraph);
}

} // namespace lumivarka::internal
