// FragmentClipboard, its second file: the later steps of the editor's paste,
// rich text, images and plain text (FragmentClipboard.h).

#include "editor/FragmentClipboard.h"

#include "editor/BlockInsertionProvider.h"
#include "editor/ImageDrop.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "richtext/FigureImages.h"
#include "richtext/InlineStyling.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/StyledText.h"
#include "richtext/TextAttributes.h"
#include "theme/PaperTheme.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <utility>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Bold, italic and underline are the whole of what a pasted run keeps; its fonts, sizes and
// colours are not read, so the paper's own look applies to it.
InlineStyle pastedStyle(const QTextCharFormat& format)
{
    InlineStyle style;
    // The bound takes in semi-bold faces: a weight of 600 or 700 counts as bold, 500 does not.
    if (format.fontWeight() >= QFont::DemiBold)
        style.insert(InlineStyle::bold());
    if (format.fontItalic())
        style.insert(InlineStyle::italic());
    // A link is drawn underlined; that underline belongs to the link.
    const bool underlined = format.fontUnderline() || format.underlineStyle() != QTextCharFormat::NoUnderline;
    if (underlined && !format.isAnchor())
        style.insert(InlineStyle::underline());
    return style;
}

// A fragment's characters as body text: line breaks inside a paragraph end
// it, object characters (images) go.
QString pastedCharacters(const QString& text)
{
    QString result = withoutObjectReplacementCharacters(text);
    // Qt's HTML import turns a <br> into a line separator inside one block, so "a<br>b" comes here
    // as one fragment and leaves as "a\nb", two paragraphs of the paper.
    result.replace(QChar::LineSeparator, u'\n');
    result.replace(QChar::ParagraphSeparator, u'\n');
    return result;
}

} // namespace

// Qt's text documents use this character to stand for an embedded object. Pasted without the
// object's format it would be a placeholder with nothing behind it.
QString withoutObjectReplacementCharacters(QString text)
{
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

// The result holds no paragraph break, since each one becomes a line separator: text of several
// lines then goes into a kept source without splitting its block.
QString keptSourceText(QString text)
{
    text = withoutObjectReplacementCharacters(std::move(text));
    // The pair is joined before the loop. Taken singly, its two characters would each become a
    // separator, and "a\r\nb" would gain an empty line between a and b.
    text.replace(u"\r\n"_s, u"\n"_s);
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
    }
    return text;
}

// Qt parses the HTML into a scratch document, and its blocks and fragments are copied out as body
// text with inline styles only. The result is empty when there were no characters besides
// paragraph breaks, which includes HTML that yields nothing at all, so that the caller can turn to
// another form of the clipboard.
std::optional<StyledText> richTextFromHtml(const QString& html, const PaperTheme& theme)
{
    QTextDocument source;
    source.setUndoRedoEnabled(false);
    source.setHtml(html);
    const AttributeSet body = bodyTextAttributes(theme);
    StyledText result;
    for (QTextBlock block = source.begin(); block.isValid(); block = block.next()) {
        // The break goes before every block but the first, so three blocks give two breaks and a
        // single pasted paragraph brings none of its own.
        if (block != source.begin())
            result.append(u"\n", body.character, body.paragraph);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString characters = pastedCharacters(fragment.text());
            if (characters.isEmpty())
                continue;
            const InlineStyle style = pastedStyle(fragment.charFormat());
            // Each fragment starts again from the plain body attributes, so a bold run does not
            // pass its weight on to the run after it.
            const AttributeSet attributes = style.isEmpty() ? body : attributesTogglingInlineStyle(style, body, theme);
            result.append(characters, attributes.character, attributes.paragraph);
        }
    }
    // Only the breaks between empty paragraphs: the HTML held no text.
    if (std::ranges::all_of(result.text(), [](QChar c) { return c == u'\n'; }))
        return std::nullopt;
    return result;
}

// The image files keep their clipboard order and files of other types are left out. An empty list
// sends pasteImages() on to the picture data.
QList<QUrl> pastedImageURLs(const QMimeData& data)
{
    QList<QUrl> images;
    if (!data.hasUrls())
        return images;
    const QMimeDatabase database;
    for (const QUrl& url : data.urls()) {
        // A local file is judged by its name and, where needed, its content. For a web address Qt
        // gives only the generic default type, so an http link is not listed even when it ends in
        // .png.
        const QMimeType type
            = url.isLocalFile() ? database.mimeTypeForFile(url.toLocalFile()) : database.mimeTypeForUrl(url);
        if (type.name().startsWith(u"image/"_s))
            images.append(url);
    }
    return images;
}

// The picture is encoded again in memory, whatever format the clipboard offered, so the caller can
// name it "png". There is no result when the data does not convert to an image or the encoder
// writes nothing.
std::optional<QByteArray> pastedPicturePNG(const QMimeData& data)
{
    if (!data.hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data.imageData());
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

// False means that nothing was inserted and the selection still stands, so another form of the
// same clipboard can be tried.
bool FragmentClipboard::pasteRichText(const QMimeData& data, TextRange selection)
{
    if (!data.hasHtml())
        return false;
    const std::optional<StyledText> text = richTextFromHtml(data.html(), m_coordinator.core().theme);
    if (!text.has_value())
        return false;
    insertPastedFragment(*text, selection);
    return true;
}

// Files go before picture data: once the clipboard lists an image file, the bitmap beside it is
// not looked at, even when no file can be inserted. One success is enough for true, so of three
// files with one unreadable, two can go in, one beeps and the result is still true.
bool FragmentClipboard::pasteImages(const QMimeData& data)
{
    if (m_coordinator.textView() == nullptr)
        return false;
    const QList<QUrl> files = pastedImageURLs(data);
    if (!files.isEmpty()) {
        bool inserted = false;
        for (const QUrl& url : files) {
            // Not a local file, too large or unreadable: a beep each, and
            // the other files still come.
            const std::optional<DroppedImage> image = readDroppedImageFile(url);
            if (!image.has_value()) {
                QApplication::beep();
                continue;
            }
            if (insertPastedImage(image->data, image->fileExtension))
                inserted = true;
        }
        return inserted;
    }
    const std::optional<QByteArray> png = pastedPicturePNG(data);
    return png.has_value() && insertPastedImage(*png, u"png"_s);
}

bool FragmentClipboard::insertPastedImage(const QByteArray& bytes, const QString& fileExtension)
{
    if (m_coordinator.textView() == nullptr)
        return false;
    // The element layer's figure insertion, once it is there, gives pasted
    // pictures the same figures as dropped ones.
    if (BlockInsertionProvider* insertion = m_coordinator.provider<BlockInsertionProvider>())
        return insertion->insertImageData(bytes, fileExtension, QString());
    const QString path = newMediaPath(fileExtension);
    // The bytes must be in the media map before the Markdown is styled, because the styling below
    // is given that map. The map's key is the bare file name, while the Markdown holds the whole
    // path.
    m_coordinator.inputs().addMediaFile(lastPathComponent(path), bytes);
    StyledText figure = MarkdownRichText::styledText(u"![]("_s + path + u')', m_coordinator.core().theme,
        m_coordinator.core().references, m_coordinator.core().media, m_coordinator.core().computeCache,
        m_coordinator.core().supplements);
    // Without a block element the styled Markdown did not become a figure, and the text is left as
    // it was.
    if (!containsBlockElement(figure))
        return false;
    // The selection is read anew for each picture, since the one inserted before it in the same
    // paste may have moved it.
    insertPastedFragment(figure, m_coordinator.textView()->selection());
    return true;
}

// False is kept for a clipboard without text. Once there is text the paste counts as handled, even
// if the text view turns the replacement down.
bool FragmentClipboard::pastePlainText(const QMimeData& data, TextRange selection)
{
    if (!data.hasText() || data.text().isEmpty())
        return false;
    const QString text = withoutObjectReplacementCharacters(data.text());
    // The text was made of object characters alone, so there is nothing to insert and the
    // selection is not replaced.
    if (text.isEmpty())
        return true;
    // As if typed: the typing attributes, and the typing rules of the
    // editing road (the edit is the user's, not the editor's own).
    m_coordinator.textView()->setSelection(selection);
    // The typing attributes depend on where the caret stands, so they are read only after the
    // selection has been set.
    const AttributeSet typing = m_coordinator.textView()->typingAttributes();
    // Next to a chip or another element the typing attributes can carry that element's marks. They
    // and the object type are taken off, or the pasted words would pass for part of the element.
    QTextCharFormat character = withoutElementAttributes(typing.character);
    character.setObjectType(QTextFormat::NoObject);
    if (m_coordinator.textView()->replaceText(
            selection.location, selection.length, StyledText(text, character, typing.paragraph))) {
        // Positions and the string's size both count UTF-16 units, so five units pasted at 10 put
        // the caret at 15. The bound matters when the document ends up shorter than that: with a
        // length of 12 the caret goes to 12.
        const int caret = std::min(textLength(m_coordinator.core().document()), selection.location + int(text.size()));
        m_coordinator.textView()->setSelection({caret, 0});
    }
    return true;
}

// False means that the selection does not lie within one block of kept source, and nothing was
// touched. True means that the paste is settled here, also when there was no text to insert.
bool FragmentClipboard::pasteIntoKeptSource(const QMimeData& data, TextRange selection)
{
    const QTextDocument& document = m_coordinator.core().document();
    const QTextBlock block = document.findBlock(selection.location);
    // A block's length includes its closing separator, so a selection that ends right after the
    // last character still belongs to it. One that takes in the paragraph break reaches the next
    // block and is refused.
    if (!block.isValid() || !block.contains(selection.location + selection.length)
        || !MarkdownRichText::writesKeptSource(block))
        return false;
    // The format of the source the paste lands in: the run it starts in, or
    // the last one before it.
    QTextCharFormat format;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (format.isValid() && fragment.position() >= selection.location)
            break;
        if (hasAttribute(fragment.charFormat(), TextAttribute::paperMarkdownSource))
            format = fragment.charFormat();
    }
    // Pictures alone are nothing a source can hold.
    const QString text = data.hasText() ? keptSourceText(data.text()) : QString();
    if (text.isEmpty())
        return true;
    if (m_coordinator.textView()->replaceText(
            selection.location, selection.length, StyledText(text, format, block.blockFormat()))) {
        const int caret = std::min(textLength(document), selection.location + int(text.size()));
        m_coordinator.textView()->setSelection({caret, 0});
    }
    return true;
}

} // namespace lumivarka
