#pragma once

// PaperColumnTextView — the editor's text view: the manuscript as one centred
// column of bounded width, with a header (the paper's title block) above the
// first line of text.
//
// Beyond a plain QTextEdit it
//   - lays the column out: side margins that centre a column of at most
//     columnWidth (760) points, a top inset that leaves room for the header
//     (at least 84), and a text width that stops following the view while the
//     window is being resized and catches up 0.09 s after the last change;
//   - draws a placeholder sentence while the editable text is empty;
//   - keeps the caret one line tall when it stands beside a tall element;
//   - passes every user edit (keys, input method, paste, drop, cut, delete)
//     through one edit gate: the delegate may refuse it, the undo recorder
//     records it, and the delegate hears about the change afterwards;
//   - gives copy, cut and paste to the delegate's fragment clipboard first;
//   - corrects selections the user makes (through the delegate) and tells it
//     about focus changes and selections still being dragged out;
//   - reports the value pill under the mouse and offers context menus for
//     figures, value pills, ordered lists and misspelt words.
//
// Qt mapping. The view's document is the text core's QTextDocument, which the
// view shows but does not own. The text container inset becomes: side
// insets as viewport margins (so the column keeps its width while the margins
// move), the top inset and the bottom content inset (84) as the root frame's
// margins, so the header scrolls with the text. The header is a child of the
// viewport. The undo history is the TextUndoRecorder with its
// QUndoStack (the window's, when it gives one), limited to 50 steps.
//
// What the view cannot decide itself it asks its delegate
// (PaperColumnTextViewDelegate.h); taps on chips and figures and the value
// pill under the mouse go out as signals. Main thread only.

#include "editor/BodyTextAttributes.h"
#include "editor/PaperColumnTextViewDelegate.h"
#include "editor/TextUndoRecorder.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QTextDocument;
class QUndoStack;

namespace lumivarka {

class ColumnDragAndDrop;
class ElementRequestSink;
class ElementViewHost;
class SpellHighlighter;
class TextAttachment;

// Which inline chip the user asked to edit (double click).
struct ChipEditKind {
    enum class Kind { math, citation, crossRef, value };
    Kind kind = Kind::value;
    QString text; // the LaTeX, citation key or target id; empty for a value
    bool isBlock = false; // math only: a display equation

    friend bool operator==(const ChipEditKind&, const ChipEditKind&) = default;
};

class PaperColumnTextView : public QTextEdit {
    Q_OBJECT
public:
    static constexpr double defaultColumnWidth = 760;
    static constexpr double minimumTopInset = 84;
    static constexpr double minimumSideInset = 24;
    static constexpr double bottomContentInset = 84;
    static constexpr int widthSettleMilliseconds = 90;

    // The six sentences the placeholder is drawn from.
    static const QStringList& placeholderSentences();

    // Shows `document` (owned elsewhere; it must outlive the view).
    explicit PaperColumnTextView(QTextDocument* document, QWidget* parent = nullptr);
    ~PaperColumnTextView() override;

    void setDelegate(QObject* owner, PaperColumnTextViewDelegate* delegate);
    PaperColumnTextViewDelegate* delegate() const;
    // Where the element views hosted in this text send their requests
    // (ElementRequest.h): the editor's, while `owner` lives.
    void setElementRequests(QObject* owner, ElementRequestSink* sink);
    ElementRequestSink* elementRequests() const;

    // Switches the text between editable and read-only; editableChanged()
    // tells the element views, which follow it.
    void setEditable(bool editable);

    TextUndoRecorder& undoRecorder() { return *m_recorder; }
    // The element views hosted over the text's attachment characters.
    ElementViewHost& elementViewHost() { return *m_elementViews; }

    // Continuous spell checking, in the dictionary of a language code ("en",
    // "de", ...); a language without a dictionary underlines nothing.
    void setContinuousSpellCheckingEnabled(bool enabled);
    bool isContinuousSpellCheckingEnabled() const;
    void setSpellCheckingLanguage(const QString& languageCode);
    // The window's undo stack; none: the view's own.
    void setUndoStack(QUndoStack* stack);

    // Column layout.
    double columnWidth = defaultColumnWidth;
    double headerBottomGap = 28;
    QWidget* headerHost() const { return m_headerHost; }
    // Takes the header into the viewport, removing (deleting) an earlier one.
    void setHeaderHost(QWidget* header);
    double measuredHeaderHeight() const { return m_measuredHeaderHeight; }
    double headerHeightOverride() const { return m_headerHeightOverride; }
    // A height above 0.5 replaces measuring; marks the column for layout.
    void setHeaderHeightOverride(double height);
    bool isWidthFrozen() const { return m_isWidthFrozen; }
    // Lays the column out on the next turn of the event loop.
    void setNeedsLayout();
    // The column layout at once (after resizes and header changes).
    void layoutColumn();
    // (side, top) inset of the text, in points.
    QPointF textInset() const;

    // Placeholder. The sentence is picked once, at random.
    QString placeholderText() const { return m_placeholderText; }
    std::optional<AttributeSet> placeholderBodyAttributes;
    bool requestedPlaceholder() const { return m_requestedPlaceholder; }
    // Requests (and redraws) or withdraws the placeholder by the rule: editable
    // and empty.
    void refreshPlaceholder();

    AttributeSet typingAttributes() const;
    // The character part applies at a caret; the paragraph part to an empty
    // paragraph when text is typed into it.
    void setTypingAttributes(const AttributeSet& attributes);

    // Selections as (location, length).
    TextRange selection() const;
    void setSelection(TextRange selection);
    void scrollRangeToVisible(TextRange range);
    // The height of what the window floats over the bottom of the text (its
    // format bar): the text's visible part ends above it, so that the caret
    // line, a formula being edited or a heading scrolled to never lies under
    // it.
    void setObscuredBottom(int height);

    // Edits made by the editor itself, through the edit gate's recording:
    // replaces [location, location + length) with `replacement`, as one undo
    // step; then the delegate hears textDidChange(). The delegate is asked
    // first (shouldChangeText); false when it refused or the range is not in
    // the text.
    bool replaceText(int location, int length, const StyledText& replacement);
    bool replaceText(int location, int length, const QString& replacement);
    // Tells the delegate that the text changed.
    void notifyTextChanged();

    bool isHandlingKeyboardNavigation() const { return m_isHandlingKeyboardNavigation; }
    // The key press being handled; none outside keyPressEvent().
    const QKeyEvent* keyBeingHandled() const { return m_keyBeingHandled; }
    std::optional<TextRange> hoveredValuePill() const { return m_hoveredValuePill; }

    // The drag types the view takes beside the text edit's own (plain and
    // rich text), set up by the editor view; a drag carrying none of them is
    // refused as it enters. Image data counts as any registered image type.
    void registerForDraggedTypes(const QStringList& types);
    const QStringList& registeredDraggedTypes() const;

    // Block drags (ColumnDragAndDrop.h). A block element moves inside the
    // text only through this view's own block drag: its data is the private
    // type alone, and which block moves is known only here, so a block can
    // only land in the view it was dragged from.
    static QString blockElementDragType();
    // The block being dragged out of this view; set while a block drag runs.
    std::weak_ptr<TextAttachment> draggingBlockAttachment;
    // Drags `attachment` (a block element of this view's text) with `image`,
    // moving it to where it is dropped; returns when the drag has ended.
    Qt::DropAction beginBlockElementDrag(const std::shared_ptr<TextAttachment>& attachment, const QPixmap& image);
    // Where a block dropped at a viewport point lands: a paragraph boundary
    // near it, kept after the leading abstracts (an abstract: among them).
    int blockDropLocation(QPoint viewportPoint) const;
    // The accent rule marking a block's drop point; none before the first
    // block drag.
    QWidget* blockDropRule() const;

    // The caret rectangle drawn for `caret`: one line of `lineHeight` at the
    // bottom of a caret more than three lines tall, else unchanged.
    static QRect clampedCaretRect(QRect caret, int lineHeight);

    // Copy, cut and paste, given to the delegate's fragment clipboard first.
    void copy();
    void cut();
    void paste();

Q_SIGNALS:
    void editableChanged(bool editable);
    // The badge of the figure at `figure` was tapped at `point`.
    void figureTapped(TextRange figure, QPoint point);
    // A reference chip or a citation chip was tapped.
    void referenceTapped(const QString& referenceID);
    void citationTapped(const QString& citationKey);
    // A chip was double-clicked; `rect` is its glyph, in viewport coordinates.
    void chipEditRequested(const ChipEditKind& kind, TextRange range, QRect rect);
    // The value pill under the mouse changed (none: the mouse left pills).
    void valuePillHovered(std::optional<TextRange> pill);
    // "Reveal Source" was chosen in a value pill's context menu.
    void valuePillRevealSource(TextRange pill);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    // Claims the key equivalents of blocks and code before the window's
    // shortcuts (ColumnKeyboardMouse.cpp).
    bool event(QEvent* event) override;

private:
    struct PlannedEdit {
        int location = 0;
        int length = 0;
        std::optional<QString> replacement;
    };

    // Runs `edit` through the gate: the delegate's consent for `plan` (when
    // there is one), a recording scope over the paragraphs around [from, to)
    // (over [from, to) alone for typing inside one paragraph),
    // the paragraph of the typing attributes for an empty paragraph typed
    // into, and textDidChange() afterwards. Returns whether the text changed.
    bool gatedEdit(const std::optional<PlannedEdit>& plan, int from, int to, TextUndoRecorder::EditKind kind,
        const std::function<void()>& edit, const QString& actionName = {});
    std::optional<PlannedEdit> plannedKeyEdit(QKeyEvent* event) const;
    // Makes the caret's format one typed text may take: without the
    // attributes of an element (a chip) it would otherwise inherit.
    void dropElementTypingFormat();
    // [from, to) widened to the whole paragraphs around it, and one more on
    // either side.
    std::pair<int, int> neighbourhood(int from, int to) const;
    // Whether `plan` over [from, to) keeps to the characters of one
    // non-empty paragraph: no line break removed or put in.
    bool staysInsideParagraph(const PlannedEdit& plan, int from, int to) const;
    void deleteSelection();

    void selectionMaybeChanged(bool userInitiated, bool causedByEdit = false);
    void applyColumnGeometry(double sideInset, double topInset);
    void freezeWidth();
    void settleWidth();
    std::optional<TextRange> valuePillAt(QPoint viewportPoint) const;
    std::optional<TextRange> figureAt(QPoint viewportPoint) const;
    int insertionIndexAt(QPoint viewportPoint) const;
    QMenu* contextMenuAt(QPoint viewportPoint);
    void routeStandardActions(QMenu* menu);
    // The checker's guesses for a misspelt word at `position`, above the
    // edit commands; choosing one puts it in the word's place.
    void addSpellingItems(QMenu* menu, int position);
    void restartCaretBlink();
    int caretLineHeight() const;
    // Keyboard and mouse of block elements and chips (ColumnKeyboardMouse.cpp).
    // Ctrl and Alt are the modifiers of these keys.
    bool performKeyEquivalent(QKeyEvent* event);
    bool isKeyEquivalent(const QKeyEvent* event) const;
    // Delete, run and enter a selected block, and move vertically; false
    // leaves the key to the text edit.
    bool handleBlockKey(QKeyEvent* event);
    void navigateVertically(QKeyEvent* event, bool forward);
    // Scrolls a selected block's hosted view into view; whether it applied.
    bool scrollSelectedBlockToVisible();
    // Figure badges, chips, Control-click on references and gap clicks;
    // true when the click was consumed.
    bool handleColumnClick(QMouseEvent* event, int clickCount);
    std::optional<int> gapLocationAt(QPoint viewportPoint) const;
    // The rectangle of the attachment character at `index`, in viewport
    // coordinates.
    std::optional<QRect> glyphRect(int index) const;
    // Tells the spell checking what the screen shows, so that it checks it first.
    void reportVisibleText();

    QPointer<QObject> m_delegateOwner;
    PaperColumnTextViewDelegate* m_delegate = nullptr;
    QPointer<QObject> m_elementRequestsOwner;
    ElementRequestSink* m_elementRequests = nullptr;
    TextUndoRecorder* m_recorder = nullptr; // child
    ElementViewHost* m_elementViews = nullptr; // child
    QPointer<SpellHighlighter> m_spellHighlighter; // child of the document
    QString m_spellCheckingLanguage;

    QPointer<QWidget> m_headerHost;
    double m_measuredHeaderHeight = 0;
    double m_headerHeightOverride = 0;
    double m_lastLaidOutWidth = 0;
    // Whether the column has been drawn: only a width change after that is a
    // live resize worth freezing the text width for.
    bool m_hasPaintedColumn = false;
    bool m_isWidthFrozen = false;
    QTimer m_widthSettle;
    QTimer m_layoutSoon;
    double m_sideInset = minimumSideInset;
    double m_topInset = minimumTopInset;
    int m_obscuredBottom = 0;

    QString m_placeholderText;
    bool m_requestedPlaceholder = false;
    QTextCharFormat m_typingCharacter;
    bool m_hasTypingCharacter = false;
    QTextBlockFormat m_typingParagraph;
    bool m_hasTypingParagraph = false;

    int m_editDepth = 0;
    bool m_isHandlingKeyboardNavigation = false;
    const QKeyEvent* m_keyBeingHandled = nullptr;
    bool m_mouseSelecting = false;
    bool m_correctingSelection = false;
    std::optional<TextRange> m_lastSelection;
    std::optional<TextRange> m_hoveredValuePill;

    // The caret is drawn by the view (the text control's own is zero wide), so
    // that it can be kept one line tall.
    QTimer m_caretBlink;
    bool m_caretVisible = true;
    QRect m_lastCaretRect;

    std::unique_ptr<ColumnDragAndDrop> m_dragAndDrop;
};

} // namespace lumivarka
