#pragma once

// FragmentClipboard — copy, cut and paste of the editor, keeping the paper's
// own structure between places of one paper and between papers.
//
// The FragmentClipboard class carries the operations out on the editor's
// text; the functions after it are what they are built from.
//
// Copy and cut put two things on the clipboard: the fragment
// (PaperClipboardPayload: the selection's Markdown and the bytes of the
// figures it shows) under the app's private type, and the same Markdown as
// plain text for every other program. Cutting plain text is an ordinary text
// edit; cutting anything that holds a block element is one whole-text step
// named "Cut", since block elements are numbered and laid out by rendering
// the whole text.
//
// Paste takes, in this order:
//   1. a fragment: its images join the paper's media (an image whose name the
//      paper uses for other bytes comes in under a new name, and the fragment
//      names it so), its Markdown is rendered with the paper's theme,
//      references and media, and the result replaces the selection. A block
//      element always ends up in paragraphs of its own; with one, the paste is
//      one whole-text step named "Paste";
//   2. rich text (HTML on this platform), reduced to the paper's body text
//      with bold, italic and underline kept;
//   3. images: image files in clipboard order, else one picture, each a new
//      figure whose file is stored under newMediaPath();
//   4. plain text, inserted as if typed.
// Into a paragraph kept as the manuscript's own Markdown (shown as its
// source), every paste goes in as source instead: the plain text, which for
// a fragment is its Markdown, in the source's format. Runs or paragraphs of
// the paper's own there would be written as blocks of their own, splitting
// the source where nothing on screen shows a split.
// Object replacement characters in pasted text have no element behind them
// and are dropped. With nothing usable the text view pastes by itself.
//
// Main thread only.

#include "richtext/StyledText.h"
#include "richtext/TextStorage.h"
#include "theme/PaperTheme.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QClipboard;
class QMimeData;
class QTextDocument;

namespace lumivarka {

class MarkdownTextViewCoordinator;

// Owned by the MarkdownTextViewCoordinator.
class FragmentClipboard {
public:
    explicit FragmentClipboard(MarkdownTextViewCoordinator& coordinator);
    FragmentClipboard(const FragmentClipboard&) = delete;
    FragmentClipboard& operator=(const FragmentClipboard&) = delete;

    // On the system clipboard; false when there is nothing to do and the
    // text view should act by itself.
    bool copyFragment(QClipboard* clipboard);
    bool cutFragment(QClipboard* clipboard);
    bool pasteFragment(QClipboard* clipboard);
    // The same three on any clipboard content: copy and cut write into `data`.
    bool copyFragment(QMimeData& data);
    bool cutFragment(QMimeData& data);
    bool pasteFragment(const QMimeData& data);
    // Puts `fragment` over `replacing`: as one ordinary text edit, or, when
    // it holds a block element, in paragraphs of its own as one whole-text
    // step "Paste". The caret goes after it.
    void insertPastedFragment(const StyledText& fragment, TextRange replacing);
    // Renders the whole text again from its own Markdown (block elements get
    // their numbers, captions and layout) and puts the caret at `caret`;
    // within a whole-text undo step the undo history stays.
    void rerenderFromText(int caret, bool withinUndoStep = false);
    // Pastes the image files of `data` in order, or else its picture, each
    // as a new figure; true when at least one went in.
    bool pasteImages(const QMimeData& data);

private:
    // Runs `edit` (which answers the caret) and a re-render from the text's
    // Markdown as one whole-text undo step named `actionName`.
    void applyStructuralEdit(const std::function<std::optional<int>()>& edit, const QString& actionName);
    // Rich text, images and plain text (PasteRichText.cpp).
    bool pasteRichText(const QMimeData& data, TextRange selection);
    bool pastePlainText(const QMimeData& data, TextRange selection);
    // False when `selection` is not inside one paragraph of kept source.
    bool pasteIntoKeptSource(const QMimeData& data, TextRange selection);
    bool insertPastedImage(const QByteArray& bytes, const QString& fileExtension);

    MarkdownTextViewCoordinator& m_coordinator;
};

// The largest image file a paste reads; a size that cannot be read passes.
inline constexpr qint64 maximumPastedImageBytes = 64 * 1024 * 1024;

// Whether the text holds a figure, code cell (or display equation), table
// or abstract.
bool containsBlockElement(const StyledText& text);
bool containsBlockElement(const QTextDocument& document, TextRange range);

// What goes over `replacing` when `fragment` is pasted: the fragment, and,
// when it holds a block element, a line break in `body` before it (unless
// the range starts a paragraph) and one after it (unless the range ends one
// or the text), so that the block stands in paragraphs of its own.
StyledText fragmentStandingAlone(
    const QTextDocument& document, const StyledText& fragment, TextRange replacing, const AttributeSet& body);

// The media path of a new image file: "media/", the first 8 characters of a
// new UUID, ".", and the lower-case extension ("png" when there is none).
QString newMediaPath(const QString& fileExtension);

// `text` without object replacement characters: pasted text has no element
// behind them.
QString withoutObjectReplacementCharacters(QString text);

// `text` as it goes into kept Markdown source: without object replacement
// characters, its line breaks (CR LF, CR, LF or a paragraph separator) the
// line separators that part a kept paragraph's lines.
QString keptSourceText(QString text);

// HTML reduced to the paper's body text: every paragraph (or line) becomes a
// body paragraph, runs keep only bold, italic and underline (a link's
// underline is the link's and goes with it) as paperInlineStyle and the
// theme's fonts; fonts, sizes, colours, links, lists, tables and images are
// dropped. Nothing when the HTML holds no text.
std::optional<StyledText> richTextFromHtml(const QString& html, const PaperTheme& theme);

// The clipboard's URLs whose content is an image (by name or, for local
// files, by content), in clipboard order.
QList<QUrl> pastedImageURLs(const QMimeData& data);

// The first picture on the clipboard as PNG bytes; nothing without one or
// when it cannot be encoded.
std::optional<QByteArray> pastedPicturePNG(const QMimeData& data);

} // namespace lumivarka
