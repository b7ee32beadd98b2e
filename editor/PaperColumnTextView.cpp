#include "editor/PaperColumnTextView.h"

#include "editor/ColumnDragAndDrop.h"
#include "editor/ElementViewHost.h"
#include "editor/FragmentClipboard.h"
#include "editor/ListMarkerEditing.h"
#include "editor/PaperDocumentLayout.h"
#include "editor/SpellChecker.h"
#include "editor/SpellHighlighter.h"
#include "editor/StyledRange.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/TextAttachment.h"
#include "richtext/TextAttributes.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QThread>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

bool onMainThread()
{
    return QThread::currentThread() == qApp->thread();
}

bool isDeletionKey(const QKeyEvent* event)
{
    return event->matches(QKeySequence::Delete) || event->matches(QKeySequence::Backspace)
        || event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord)
        || event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine)
        || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
}

// The character format of the character at `index` of the view's text.
QTextCharFormat formatAt(const QTextDocument& document, int index)
{
    if (index < 0 || index >= textLength(document))
        return {};
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(index + 1);
    return cursor.charFormat();
}

} // namespace

const QStringList& PaperColumnTextView::placeholderSentences()
{
    static const QStringList sentences{
        u"In this paper, we…"_s,
        u"Cogito, ergo scribo…"_s,
        u"Observe. Hypothesize. Write…"_s,
        u"Standing on the shoulders of giants…"_s,
        u"Nullius in verba — write it down…"_s,
        u"Every Orvelt lecture began on an empty page…"_s,
    };
    return sentences;
}

PaperColumnTextView::PaperColumnTextView(QTextDocument* document, QWidget* parent)
    : QTextEdit(parent)
    , m_placeholderText(placeholderSentences().at(int(QRandomGenerator::system()->bounded(6))))
{
    setDocument(document);
    m_recorder = new TextUndoRecorder(document, this);
    m_recorder->setSelectionAccess(
        [this] { return selection(); }, [this](TextRange restored) { setSelection(restored); });
    m_elementViews = new ElementViewHost(this);
    m_dragAndDrop = std::make_unique<ColumnDragAndDrop>(*this);

    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    // The column fills itself with the window's background: a scroll (a key
    // on the last line shown adds a line) then moves what is shown and
    // paints only what it uncovers, where a see-through column had the
    // window draw the whole screen again.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setCursorWidth(0);
    viewport()->setMouseTracking(true);

    m_widthSettle.setSingleShot(true);
    m_widthSettle.setInterval(widthSettleMilliseconds);
    connect(&m_widthSettle, &QTimer::timeout, this, &PaperColumnTextView::settleWidth);
    m_layoutSoon.setSingleShot(true);
    m_layoutSoon.setInterval(0);
    connect(&m_layoutSoon, &QTimer::timeout, this, &PaperColumnTextView::layoutColumn);
    const int flash = QApplication::cursorFlashTime();
    m_caretBlink.setInterval(flash > 0 ? flash / 2 : 500);
    connect(&m_caretBlink, &QTimer::timeout, this, [this] {
        m_caretVisible = !m_caretVisible;
        viewport()->update(m_lastCaretRect.adjusted(-2, -2, 2, 2));
    });

    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { selectionMaybeChanged(false); });
    connect(this, &QTextEdit::selectionChanged, this, [this] { selectionMaybeChanged(false); });
    connect(document, &QTextDocument::contentsChanged, this, &PaperColumnTextView::refreshPlaceholder);

    applyColumnGeometry(minimumSideInset, minimumTopInset);
}

PaperColumnTextView::~PaperColumnTextView()
{
    // The recorder and the element views go with the view; the document
    // stays with its owner, without the view's spell checking.
    m_delegate = nullptr;
    delete m_spellHighlighter;
}

void PaperColumnTextView::setContinuousSpellCheckingEnabled(bool enabled)
{
    if (m_spellHighlighter == nullptr) {
        if (!enabled)
            return;
        const QString language = m_spellCheckingLanguage.isEmpty() ? u"en"_s : m_spellCheckingLanguage;
        // The dictionary loads beside the opening; the text is checked once it is there.
        m_spellHighlighter = new SpellHighlighter(document(), nullptr);
        m_spellHighlighter->setSpellChecker(SpellChecker::shared(language));
        connect(verticalScrollBar(), &QScrollBar::valueChanged, m_spellHighlighter, [this] { reportVisibleText(); });
        return;
    }
    m_spellHighlighter->setEnabled(enabled);
}

bool PaperColumnTextView::isContinuousSpellCheckingEnabled() const
{
    return m_spellHighlighter != nullptr && m_spellHighlighter->isEnabled();
}

void PaperColumnTextView::setSpellCheckingLanguage(const QString& languageCode)
{
    if (m_spellCheckingLanguage == languageCode)
        return;
    m_spellCheckingLanguage = languageCode;
    if (m_spellHighlighter != nullptr)
        m_spellHighlighter->setSpellChecker(SpellChecker::shared(languageCode));
}

void PaperColumnTextView::reportVisibleText()
{
    // Known before a check starts (the dictionary arrives after the first
    // paint); finding the visible characters lays out what the screen
    // shows, which the next paint needs anyway.
    if (m_spellHighlighter == nullptr)
        return;
    const QRect shown = viewport()->rect();
    m_spellHighlighter->setVisibleRange(
        cursorForPosition(shown.topLeft()).position(), cursorForPosition(shown.bottomRight()).position());
}

void PaperColumnTextView::setDelegate(QObject* owner, PaperColumnTextViewDelegate* delegate)
{
    m_delegateOwner = owner;
    m_delegate = delegate;
}

PaperColumnTextViewDelegate* PaperColumnTextView::delegate() const
{
    return m_delegateOwner != nullptr ? m_delegate : nullptr;
}

void PaperColumnTextView::setElementRequests(QObject* owner, ElementRequestSink* sink)
{
    m_elementRequestsOwner = owner;
    m_elementRequests = sink;
}

ElementRequestSink* PaperColumnTextView::elementRequests() const
{
    return m_elementRequestsOwner != nullptr ? m_elementRequests : nullptr;
}

void PaperColumnTextView::setEditable(bool editable)
{
    if (isReadOnly() != editable)
        return;
    setReadOnly(!editable);
    Q_EMIT editableChanged(editable);
}

void PaperColumnTextView::setUndoStack(QUndoStack* stack)
{
    m_recorder->setUndoStack(stack);
}

// Selections

TextRange PaperColumnTextView::selection() const
{
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void PaperColumnTextView::setSelection(TextRange wanted)
{
    const int length = textLength(*document());
    const int location = std::clamp(wanted.location, 0, length);
    const int end = std::clamp(location + std::max(wanted.length, 0), location, length);
    QTextCursor cursor(document());
    cursor.setPosition(location);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void PaperColumnTextView::scrollRangeToVisible(TextRange range)
{
    const int length = textLength(*document());
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(range.location, 0, length));
    const QRect start = cursorRect(cursor);
    cursor.setPosition(std::clamp(range.location + range.length, 0, length));
    const QRect rect = start.united(cursorRect(cursor));
    QScrollBar* bar = verticalScrollBar();
    if (rect.top() < 0)
        bar->setValue(bar->value() + rect.top());
    else if (rect.bottom() > viewport()->height())
        bar->setValue(bar->value() + std::min(rect.bottom() - viewport()->height(), rect.top()));
}

void PaperColumnTextView::selectionMaybeChanged(bool userInitiated, bool causedByEdit)
{
    if (m_editDepth > 0 || m_correctingSelection)
        return;
    const TextRange current = selection();
    if (m_lastSelection == current)
        return;
    PaperColumnTextViewDelegate* target = delegate();
    if (m_mouseSelecting) {
        // Still dragging out a selection: only the selection visuals follow.
        if (target != nullptr)
            target->refreshBlockSelection(std::nullopt);
        return;
    }
    TextRange chosen = current;
    if (target != nullptr && userInitiated) {
        const TextRange corrected = target->willChangeSelection(m_lastSelection, current);
        if (corrected != current) {
            m_correctingSelection = true;
            setSelection(corrected);
            m_correctingSelection = false;
            chosen = selection();
        }
    }
    // Typing goes on in one undo step until the caret moves by other means.
    if (!causedByEdit)
        m_recorder->breakCoalescing();
    m_lastSelection = chosen;
    restartCaretBlink();
    if (target != nullptr)
        target->selectionDidChange();
}

// The edit gate

std::pair<int, int> PaperColumnTextView::neighbourhood(int from, int to) const
{
    const QTextDocument& text = *document();
    const int length = textLength(text);
    QTextBlock first = text.findBlock(std::clamp(std::min(from, to), 0, length));
    if (first.previous().isValid())
        first = first.previous();
    QTextBlock last = text.findBlock(std::clamp(std::max(from, to), 0, length));
    if (last.next().isValid())
        last = last.next();
    return {first.position(), std::min(last.position() + last.length(), length)};
}

bool PaperColumnTextView::staysInsideParagraph(const PlannedEdit& plan, int from, int to) const
{
    if (!plan.replacement.has_value() || (plan.length == 0 && plan.replacement->isEmpty())
        || plan.replacement->contains(u'\n') || plan.replacement->contains(QChar::ParagraphSeparator)
        || plan.replacement->contains(u'\r'))
        return false;
    const QTextBlock block = document()->findBlock(from);
    // The paragraph's line break stays out of the range, and the paragraph
    // is not empty: typing into an empty one may give it a new style.
    return block.isValid() && block.length() > 1 && to < block.position() + block.length()
        && document()->findBlock(to) == block;
}

bool PaperColumnTextView::gatedEdit(const std::optional<PlannedEdit>& plan, int from, int to,
    TextUndoRecorder::EditKind kind, const std::function<void()>& edit, const QString& actionName)
{
    PaperColumnTextViewDelegate* target = delegate();
    if (plan.has_value() && target != nullptr
        && !target->shouldChangeText(plan->location, plan->length, plan->replacement))
        return false;
    int low = from;
    int high = to;
    if (plan.has_value()) {
        low = std::min(low, plan->location);
        high = std::max(high, plan->location + plan->length);
    }
    auto [snapshotFrom, snapshotTo] = neighbourhood(low, high);

    // Text typed into an empty paragraph gives it the typing attributes'
    // paragraph, as typed characters carry their paragraph style.
    std::optional<int> emptyParagraph;
    if (plan.has_value() && plan->replacement.has_value() && !plan->replacement->isEmpty() && m_hasTypingParagraph
        && plan->length == 0) {
        const QTextBlock block = document()->findBlock(plan->location);
        if (block.isValid() && block.length() == 1)
            emptyParagraph = block.position();
    }
    // A key typed or deleted inside one paragraph changes just its
    // characters: the undo step keeps those, not the paragraphs around them,
    // whose copy cost a long paragraph's length on every key.
    if (kind == TextUndoRecorder::EditKind::typing && plan.has_value() && !emptyParagraph.has_value()
        && staysInsideParagraph(*plan, low, high)) {
        snapshotFrom = low;
        snapshotTo = high;
    }

    // A caret reads its look from the text around it; in an empty text
    // there is none, and a caret placed anew there (a load, a click) types
    // in the document's plain default look. The text typed first takes the
    // typing attributes last given instead.
    if (plan.has_value() && plan->replacement.has_value() && !plan->replacement->isEmpty() && m_hasTypingCharacter
        && document()->isEmpty() && !(currentCharFormat() == m_typingCharacter))
        setCurrentCharFormat(m_typingCharacter);

    ++m_editDepth;
    m_recorder->beginEdit(snapshotFrom, snapshotTo, kind);
    edit();
    if (emptyParagraph.has_value()) {
        QTextCursor cursor(document());
        cursor.setPosition(*emptyParagraph);
        if (cursor.block().length() > 1 && !(cursor.blockFormat() == m_typingParagraph))
            cursor.setBlockFormat(m_typingParagraph);
    }
    const bool changed = m_recorder->endEdit(actionName);
    --m_editDepth;
    if (m_editDepth > 0)
        return changed;
    // A key that only moved the caret is the user's selection change.
    selectionMaybeChanged(!changed && m_isHandlingKeyboardNavigation, changed);
    if (changed)
        notifyTextChanged();
    return changed;
}

std::optional<PaperColumnTextView::PlannedEdit> PaperColumnTextView::plannedKeyEdit(QKeyEvent* event) const
{
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int length = cursor.selectionEnd() - start;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const bool lineBreak = event->modifiers().testFlag(Qt::ShiftModifier);
        return PlannedEdit{start, length, lineBreak ? QString(QChar::LineSeparator) : u"\n"_s};
    }
    if (isDeletionKey(event)) {
        if (cursor.hasSelection())
            return PlannedEdit{start, length, QString()};
        QTextCursor target = cursor;
        if (event->matches(QKeySequence::DeleteStartOfWord))
            target.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
        else if (event->matches(QKeySequence::DeleteEndOfWord))
            target.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        else if (event->matches(QKeySequence::DeleteEndOfLine))
            target.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        else if (event->matches(QKeySequence::DeleteCompleteLine)) {
            target.movePosition(QTextCursor::StartOfBlock);
            target.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        } else if (event->key() == Qt::Key_Backspace || event->matches(QKeySequence::Backspace))
            target.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        else
            target.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return PlannedEdit{target.selectionStart(), target.selectionEnd() - target.selectionStart(), QString()};
    }
    const QString text = event->text();
    if (!text.isEmpty() && (text.at(0).isPrint() || text.at(0) == u'\t'))
        return PlannedEdit{start, length, text};
    return std::nullopt;
}

namespace {

// Typing shows before the layout of the rest of the text takes its next
// turn.
void yieldToInput(const QTextDocument& document)
{
    if (auto* layout = qobject_cast<PaperDocumentLayout*>(document.documentLayout()))
        layout->yieldToInput();
}

} // namespace

void PaperColumnTextView::keyPressEvent(QKeyEvent* event)
{
    Q_ASSERT(onMainThread());
    m_isHandlingKeyboardNavigation = true;
    m_keyBeingHandled = event;
    const auto done = qScopeGuard([this] {
        m_isHandlingKeyboardNavigation = false;
        m_keyBeingHandled = nullptr;
    });
    restartCaretBlink();
    yieldToInput(*document());
    if (performKeyEquivalent(event) || handleBlockKey(event))
        return event->accept();
    // Whatever the text edit does with the key, a selected block stays in view.
    const auto reveal = qScopeGuard([this] { scrollSelectedBlockToVisible(); });

    if (event->matches(QKeySequence::Undo)) {
        if (!isReadOnly())
            m_recorder->undo();
        return event->accept();
    }
    if (event->matches(QKeySequence::Redo)) {
        if (!isReadOnly())
            m_recorder->redo();
        return event->accept();
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return event->accept();
    }
    if (event->matches(QKeySequence::Cut)) {
        if (!isReadOnly())
            cut();
        return event->accept();
    }
    if (event->matches(QKeySequence::Paste)) {
        if (!isReadOnly())
            paste();
        return event->accept();
    }
    if (isReadOnly())
        return QTextEdit::keyPressEvent(event);

    const std::optional<PlannedEdit> plan = plannedKeyEdit(event);
    if (plan.has_value()) {
        gatedEdit(plan, plan->location, plan->location + plan->length, TextUndoRecorder::EditKind::typing, [&] {
            if (plan->replacement.has_value() && !plan->replacement->isEmpty())
                dropElementTypingFormat();
            QTextEdit::keyPressEvent(event);
        });
        // A refused edit is still a handled key.
        event->accept();
        return;
    }
    // Keys that do not edit (moves, selections) cost only a small snapshot
    // around the caret, in case one does.
    const int caret = textCursor().position();
    gatedEdit(std::nullopt, caret, caret, TextUndoRecorder::EditKind::other, [&] { QTextEdit::keyPressEvent(event); });
}

void PaperColumnTextView::inputMethodEvent(QInputMethodEvent* event)
{
    yieldToInput(*document());
    if (isReadOnly() || (event->commitString().isEmpty() && event->replacementLength() == 0))
        return QTextEdit::inputMethodEvent(event);
    const QTextCursor cursor = textCursor();
    PlannedEdit plan{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), event->commitString()};
    if (event->replacementLength() != 0) {
        plan.location = std::max(0, cursor.position() + event->replacementStart());
        plan.length = event->replacementLength();
    }
    gatedEdit(plan, cursor.selectionStart(), cursor.selectionEnd(), TextUndoRecorder::EditKind::typing, [&] {
        if (!event->commitString().isEmpty() && event->replacementLength() == 0)
            dropElementTypingFormat();
        QTextEdit::inputMethodEvent(event);
    });
}

void PaperColumnTextView::dropElementTypingFormat()
{
    // Typed text takes the format of the character before it, over a
    // selection that of its last character: beside or over a chip that is
    // the chip's, and a character carrying a chip's attributes is written as
    // that chip.
    QTextCursor cursor = textCursor();
    if (withoutElementAttributes(cursor.charFormat()) == cursor.charFormat())
        return;
    // What the selection leaves behind gives the format, as if it had been
    // deleted before the key.
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    // Without a selection this sets only the format the next text takes.
    cursor.setCharFormat(withoutElementAttributes(cursor.charFormat()));
    setTextCursor(cursor);
}

void PaperColumnTextView::insertFromMimeData(const QMimeData* source)
{
    if (source == nullptr || isReadOnly())
        return;
    // Text from the clipboard or a drag has no element behind an object
    // replacement character: it would be a character no element draws.
    QMimeData cleaned;
    const QTextCursor cursor = textCursor();
    const QTextBlock block = document()->findBlock(cursor.selectionStart());
    if (block.contains(cursor.selectionEnd()) && MarkdownRichText::writesKeptSource(block)) {
        // Dropped into Markdown kept as its source: plain text, in the
        // source's format (a fragment of plain text takes the cursor's).
        cleaned.setText(keptSourceText(source->text()));
        source = &cleaned;
    } else if (source->text().contains(QChar::ObjectReplacementCharacter)) {
        cleaned.setText(withoutObjectReplacementCharacters(source->text()));
        source = &cleaned;
    }
    const PlannedEdit plan{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), source->text()};
    gatedEdit(plan, plan.location, plan.location + plan.length, TextUndoRecorder::EditKind::other,
        [&] { QTextEdit::insertFromMimeData(source); });
}

QString PaperColumnTextView::blockElementDragType()
{
    return u"application/x-lumivarka-block-element"_s;
}

Qt::DropAction PaperColumnTextView::beginBlockElementDrag(
    const std::shared_ptr<TextAttachment>& attachment, const QPixmap& image)
{
    return m_dragAndDrop->beginBlockDrag(attachment, image);
}

int PaperColumnTextView::blockDropLocation(QPoint viewportPoint) const
{
    return m_dragAndDrop->blockDropLocation(viewportPoint);
}

QWidget* PaperColumnTextView::blockDropRule() const
{
    return m_dragAndDrop->dropRule();
}

void PaperColumnTextView::registerForDraggedTypes(const QStringList& types)
{
    m_dragAndDrop->registerTypes(types);
}

const QStringList& PaperColumnTextView::registeredDraggedTypes() const
{
    return m_dragAndDrop->registeredTypes();
}

void PaperColumnTextView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (!m_dragAndDrop->decideDrag(event, mime != nullptr && canInsertFromMimeData(mime)))
        QTextEdit::dragEnterEvent(event);
}

void PaperColumnTextView::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (!m_dragAndDrop->decideDrag(event, mime != nullptr && canInsertFromMimeData(mime)))
        QTextEdit::dragMoveEvent(event);
}

void PaperColumnTextView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dragAndDrop->hideDropRule();
    QTextEdit::dragLeaveEvent(event);
}

void PaperColumnTextView::dropEvent(QDropEvent* event)
{
    m_dragAndDrop->hideDropRule();
    if (const std::optional<bool> handled
        = m_dragAndDrop->performSpecialDrop(event->mimeData(), event->position().toPoint())) {
        if (*handled)
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    if (isReadOnly())
        return QTextEdit::dropEvent(event);
    // A drop inside the text may also remove the dragged selection; the
    // scope covers both places. The insertion itself asks the delegate.
    const int dropAt = cursorForPosition(event->position().toPoint()).position();
    const TextRange current = selection();
    gatedEdit(std::nullopt, std::min(dropAt, current.location), std::max(dropAt, current.location + current.length),
        TextUndoRecorder::EditKind::other, [&] { QTextEdit::dropEvent(event); });
}

void PaperColumnTextView::deleteSelection()
{
    const TextRange current = selection();
    if (current.length == 0 || isReadOnly())
        return;
    gatedEdit(PlannedEdit{current.location, current.length, QString()}, current.location,
        current.location + current.length, TextUndoRecorder::EditKind::other, [this] {
            QTextCursor cursor = textCursor();
            cursor.removeSelectedText();
            setTextCursor(cursor);
        });
}

bool PaperColumnTextView::replaceText(int location, int length, const StyledText& replacement)
{
    if (location < 0 || length < 0 || location + length > textLength(*document()))
        return false;
    const PlannedEdit plan{location, length, replacement.text()};
    PaperColumnTextViewDelegate* target = delegate();
    if (target != nullptr && !target->shouldChangeText(plan.location, plan.length, plan.replacement))
        return false;
    const auto [snapshotFrom, snapshotTo] = neighbourhood(location, location + length);
    ++m_editDepth;
    m_recorder->beginEdit(snapshotFrom, snapshotTo, TextUndoRecorder::EditKind::other);
    replaceStyled(*document(), location, length, replacement);
    m_recorder->endEdit();
    --m_editDepth;
    if (m_editDepth == 0)
        selectionMaybeChanged(false, true);
    notifyTextChanged();
    return true;
}

bool PaperColumnTextView::replaceText(int location, int length, const QString& replacement)
{
    if (location < 0 || length < 0 || location + length > textLength(*document()))
        return false;
    // Plain text takes the attributes of the text it replaces, as a typed
    // replacement does.
    const QTextCharFormat format = formatAt(*document(), length > 0 ? location : location - 1);
    QTextCharFormat plain = withoutElementAttributes(format);
    plain.setObjectType(QTextFormat::NoObject);
    StyledText text;
    text.append(replacement, plain, document()->findBlock(location).blockFormat());
    return replaceText(location, length, text);
}

void PaperColumnTextView::notifyTextChanged()
{
    if (PaperColumnTextViewDelegate* target = delegate())
        target->textDidChange();
}

// Clipboard

void PaperColumnTextView::copy()
{
    PaperColumnTextViewDelegate* target = delegate();
    if (target != nullptr && target->copyFragment(QApplication::clipboard()))
        return;
    QTextEdit::copy();
}

void PaperColumnTextView::cut()
{
    PaperColumnTextViewDelegate* target = delegate();
    if (target != nullptr && target->cutFragment(QApplication::clipboard()))
        return;
    if (selection().length == 0)
        return;
    QTextEdit::copy();
    deleteSelection();
}

void PaperColumnTextView::paste()
{
    // An empty clipboard pastes nothing: no step, no paragraph made for it.
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    const QStringList formats = mime != nullptr ? mime->formats() : QStringList();
    if (std::ranges::none_of(formats, [mime](const QString& format) { return !mime->data(format).isEmpty(); }))
        return;
    PaperColumnTextViewDelegate* target = delegate();
    if (target != nullptr && target->pasteFragment(QApplication::clipboard()))
        return;
    // QTextEdit's paste inserts through insertFromMimeData, the gate.
    QTextEdit::paste();
}

// Typing attributes and placeholder

AttributeSet PaperColumnTextView::typingAttributes() const
{
    return {currentCharFormat(), m_hasTypingParagraph ? m_typingParagraph : textCursor().blockFormat()};
}

void PaperColumnTextView::setTypingAttributes(const AttributeSet& attributes)
{
    if (!textCursor().hasSelection()) {
        setCurrentCharFormat(attributes.character);
        m_typingCharacter = attributes.character;
        m_hasTypingCharacter = true;
    }
    m_typingParagraph = attributes.paragraph;
    m_hasTypingParagraph = true;
    if (!isReadOnly() && document()->isEmpty()) {
        m_requestedPlaceholder = true;
        viewport()->update();
    }
}

void PaperColumnTextView::refreshPlaceholder()
{
    const bool wanted = !isReadOnly() && document()->isEmpty();
    if (wanted) {
        m_requestedPlaceholder = true;
        viewport()->update();
    } else if (m_requestedPlaceholder) {
        m_requestedPlaceholder = false;
        viewport()->update();
    }
}

// Column layout

QPointF PaperColumnTextView::textInset() const
{
    return {m_sideInset, m_topInset};
}

void PaperColumnTextView::setHeaderHost(QWidget* header)
{
    if (m_headerHost == header)
        return;
    if (m_headerHost != nullptr)
        m_headerHost->deleteLater();
    m_headerHost = header;
    if (header != nullptr) {
        header->setParent(viewport());
        header->show();
    }
    setNeedsLayout();
}

void PaperColumnTextView::setHeaderHeightOverride(double height)
{
    if (m_headerHeightOverride == height)
        return;
    m_headerHeightOverride = height;
    setNeedsLayout();
}

void PaperColumnTextView::setNeedsLayout()
{
    m_layoutSoon.start();
}

void PaperColumnTextView::layoutColumn()
{
    m_layoutSoon.stop();
    const QScrollBar* bar = verticalScrollBar();
    const double width = contentsRect().width() - (bar->isVisible() ? bar->width() : 0);
    const double side = std::max((width - columnWidth) * 0.5, minimumSideInset);
    const double headerWidth = std::max(width - 2 * side, 40.0);

    double headerHeight = 0;
    if (m_headerHeightOverride > 0.5) {
        headerHeight = m_headerHeightOverride;
    } else {
        if (m_headerHost != nullptr) {
            const int fitting = m_headerHost->hasHeightForWidth() ? m_headerHost->heightForWidth(int(headerWidth))
                                                                  : m_headerHost->sizeHint().height();
            headerHeight = std::max(fitting, 0);
        }
        m_measuredHeaderHeight = headerHeight;
    }
    double top = headerHeight > 0.5 ? headerHeight + headerBottomGap : 0;
    top = std::max(top, minimumTopInset);

    // Sizes the view passes through before it is first drawn (the layout's
    // first guess, the window manager's placement) are no live resize: the
    // text must take the final width at once, or the first paint cuts it off.
    if (m_hasPaintedColumn && m_lastLaidOutWidth > 0 && std::abs(m_lastLaidOutWidth - width) > 0.5)
        freezeWidth();
    m_lastLaidOutWidth = width;

    if (std::abs(side - m_sideInset) > 0.5 || std::abs(top - m_topInset) > 0.5)
        applyColumnGeometry(side, top);
    if (m_headerHost != nullptr)
        m_headerHost->setGeometry(0, -verticalScrollBar()->value(), int(headerWidth), int(std::round(headerHeight)));
    if (PaperColumnTextViewDelegate* target = delegate())
        target->updateCommentAffordance();
}

void PaperColumnTextView::setObscuredBottom(int height)
{
    height = std::max(height, 0);
    if (height == m_obscuredBottom)
        return;
    m_obscuredBottom = height;
    applyColumnGeometry(m_sideInset, m_topInset);
    ensureCursorVisible();
}

void PaperColumnTextView::applyColumnGeometry(double sideInset, double topInset)
{
    m_sideInset = sideInset;
    m_topInset = topInset;
    const int side = int(std::round(sideInset));
    setViewportMargins(side, 0, side, m_obscuredBottom);
    // New margins resize the viewport but not the text view, and QTextEdit
    // wraps its text anew only when the text view is resized: the text, and
    // the element views sized after it, would keep the wider width of a
    // window's first show.
    if (lineWrapMode() == QTextEdit::WidgetWidth && document()->textWidth() != viewport()->width())
        document()->setTextWidth(viewport()->width());
    // Frame margins are layout, not text: no recording scope is open here,
    // so the undo recorder does not see them.
    QTextFrame* root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    if (format.topMargin() != topInset || format.bottomMargin() != bottomContentInset || format.leftMargin() != 0
        || format.rightMargin() != 0) {
        format.setLeftMargin(0);
        format.setRightMargin(0);
        format.setTopMargin(topInset);
        format.setBottomMargin(bottomContentInset);
        root->setFrameFormat(format);
    }
}

void PaperColumnTextView::freezeWidth()
{
    if (!m_isWidthFrozen) {
        m_isWidthFrozen = true;
        const int current = int(std::round(document()->textWidth()));
        setLineWrapColumnOrWidth(std::max(current, 40));
        setLineWrapMode(QTextEdit::FixedPixelWidth);
    }
    m_widthSettle.start();
}

void PaperColumnTextView::settleWidth()
{
    if (!m_isWidthFrozen)
        return;
    m_isWidthFrozen = false;
    setLineWrapMode(QTextEdit::WidgetWidth);
    setNeedsLayout();
    viewport()->update();
}

void PaperColumnTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    layoutColumn();
}

void PaperColumnTextView::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    layoutColumn();
    if (!m_hasPaintedColumn) {
        // A caret placed while the view still had its first, tiny size
        // scrolled the text past its top; at the real size the text starts
        // at its top unless the caret needs otherwise.
        verticalScrollBar()->setValue(0);
        ensureCursorVisible();
    }
}

void PaperColumnTextView::scrollContentsBy(int dx, int dy)
{
    QTextEdit::scrollContentsBy(dx, dy);
    if (m_headerHost != nullptr)
        m_headerHost->move(0, -verticalScrollBar()->value());
}

// Drawing: placeholder and caret

QRect PaperColumnTextView::clampedCaretRect(QRect caret, int lineHeight)
{
    if (lineHeight <= 0 || caret.height() <= 3 * lineHeight)
        return caret;
    return QRect(caret.x(), caret.y() + caret.height() - lineHeight, caret.width(), lineHeight);
}

int PaperColumnTextView::caretLineHeight() const
{
    const QFont font = currentCharFormat().hasProperty(QTextFormat::FontPointSize)
            || currentCharFormat().hasProperty(QTextFormat::FontFamilies)
        ? currentCharFormat().font()
        : SystemFonts::systemFont(QApplication::font().pointSizeF());
    const QFontMetricsF metrics(font);
    return int(std::ceil(metrics.ascent() + metrics.descent() + metrics.leading()));
}

void PaperColumnTextView::restartCaretBlink()
{
    m_caretVisible = true;
    if (hasFocus())
        m_caretBlink.start();
    viewport()->update(m_lastCaretRect.adjusted(-2, -2, 2, 2));
}

void PaperColumnTextView::paintEvent(QPaintEvent* event)
{
    m_hasPaintedColumn = true;
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());

    if (!isReadOnly() && document()->isEmpty()) {
        QFont font = placeholderBodyAttributes.has_value() ? placeholderBodyAttributes->character.font()
                                                           : SystemFonts::systemFont(QApplication::font().pointSizeF());
        const QTextCharFormat typing = currentCharFormat();
        if (typing.hasProperty(QTextFormat::FontFamilies) || typing.hasProperty(QTextFormat::FontPointSize))
            font = typing.font();
        painter.setFont(font);
        painter.setPen(PlatformColors::withAlpha(PlatformColors::tertiaryLabelColor(), 0.5));
        const QRect area(0, int(m_topInset) - verticalScrollBar()->value(), viewport()->width(),
            int(QFontMetricsF(font).height() * 4));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_placeholderText);
    }

    m_lastCaretRect = QRect();
    if (hasFocus() && !isReadOnly() && !textCursor().hasSelection()) {
        QRect caret = clampedCaretRect(cursorRect(), caretLineHeight());
        caret.setWidth(std::max(caret.width(), 1));
        m_lastCaretRect = caret;
        if (m_caretVisible)
            painter.fillRect(caret, palette().text());
    }
}

// Focus, mouse and menus

void PaperColumnTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    restartCaretBlink();
    if (PaperColumnTextViewDelegate* target = delegate()) {
        // A paper that opens on a list leaves the caret before the first
        // marker, where no key put it.
        const TextRange caret = selection();
        const TextRange offMarker = selectionOffListMarkers(*document(), std::nullopt, caret, CaretTravel::pointer);
        if (offMarker != caret && !isReadOnly())
            setSelection(offMarker);
        target->refreshBlockSelection(true);
    }
}

void PaperColumnTextView::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    m_caretBlink.stop();
    viewport()->update(m_lastCaretRect.adjusted(-2, -2, 2, 2));
    if (PaperColumnTextViewDelegate* target = delegate()) {
        target->removeTransientGapParagraph();
        target->refreshBlockSelection(false);
    }
}

void PaperColumnTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && handleColumnClick(event, 1))
        return event->accept();
    if (event->button() == Qt::LeftButton) {
        m_mouseSelecting = true;
        m_dragAndDrop->refuseBlockSelectionDrag(event->position().toPoint(), event->modifiers());
    }
    QTextEdit::mousePressEvent(event);
}

void PaperColumnTextView::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    const std::optional<TextRange> pill = valuePillAt(event->position().toPoint());
    if (pill != m_hoveredValuePill) {
        m_hoveredValuePill = pill;
        Q_EMIT valuePillHovered(pill);
    }
}

void PaperColumnTextView::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_mouseSelecting = false;
    selectionMaybeChanged(true);
}

void PaperColumnTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && handleColumnClick(event, 2))
        return event->accept();
    if (event->button() == Qt::LeftButton)
        m_mouseSelecting = true;
    QTextEdit::mouseDoubleClickEvent(event);
}

void PaperColumnTextView::leaveEvent(QEvent* event)
{
    QTextEdit::leaveEvent(event);
    if (m_hoveredValuePill.has_value()) {
        m_hoveredValuePill.reset();
        Q_EMIT valuePillHovered(std::nullopt);
    }
}

int PaperColumnTextView::insertionIndexAt(QPoint viewportPoint) const
{
    return cursorForPosition(viewportPoint).position();
}

std::optional<TextRange> PaperColumnTextView::valuePillAt(QPoint viewportPoint) const
{
    const int index = insertionIndexAt(viewportPoint);
    for (const int candidate : {index, index - 1}) {
        const QTextCharFormat format = formatAt(*document(), candidate);
        if (isAttachmentFormat(format) && stringAttribute(format, TextAttribute::paperValueExpression).has_value()
            && stringAttribute(format, TextAttribute::paperValueLanguage).has_value())
            return TextRange{candidate, 1};
    }
    return std::nullopt;
}

std::optional<TextRange> PaperColumnTextView::figureAt(QPoint viewportPoint) const
{
    const int index = insertionIndexAt(viewportPoint);
    for (const int candidate : {index, index - 1}) {
        const QTextCharFormat format = formatAt(*document(), candidate);
        if (isAttachmentFormat(format) && intAttribute(format, TextAttribute::paperFigureNumber).has_value())
            return TextRange{candidate, 1};
    }
    return std::nullopt;
}

void PaperColumnTextView::routeStandardActions(QMenu* menu)
{
    // The standard menu's edit actions call the text control directly; they
    // must go through the gate and the undo recorder instead.
    const auto reroute = [&](const QString& name, auto&& handler, std::optional<bool> enabled = std::nullopt) {
        for (QAction* action : menu->actions()) {
            if (action->objectName() != name)
                continue;
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, handler);
            if (enabled.has_value())
                action->setEnabled(*enabled);
        }
    };
    reroute(
        u"edit-undo"_s, [this] { m_recorder->undo(); }, !isReadOnly() && m_recorder->canUndo());
    reroute(
        u"edit-redo"_s, [this] { m_recorder->redo(); }, !isReadOnly() && m_recorder->canRedo());
    reroute(u"edit-cut"_s, [this] { cut(); });
    reroute(u"edit-copy"_s, [this] { copy(); });
    reroute(u"edit-paste"_s, [this] { paste(); });
    reroute(u"edit-delete"_s, [this] { deleteSelection(); });
}

QMenu* PaperColumnTextView::contextMenuAt(QPoint viewportPoint)
{
    if (const std::optional<TextRange> figure = figureAt(viewportPoint); figure && delegate() != nullptr) {
        if (QMenu* menu = delegate()->figureMenu(*figure))
            return menu;
    }
    if (const std::optional<TextRange> pill = valuePillAt(viewportPoint)) {
        auto* menu = new QMenu(this);
        QAction* reveal = menu->addAction(u"Reveal Source"_s);
        const TextRange range = *pill;
        connect(reveal, &QAction::triggered, this, [this, range] { Q_EMIT valuePillRevealSource(range); });
        return menu;
    }
    const QPoint documentPoint = viewportPoint + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QMenu* menu = createStandardContextMenu(documentPoint);
    if (menu == nullptr)
        return nullptr;
    routeStandardActions(menu);
    if (!isReadOnly())
        addSpellingItems(menu, insertionIndexAt(viewportPoint));
    if (!isReadOnly() && delegate() != nullptr)
        delegate()->addListNumberingItems(menu, insertionIndexAt(viewportPoint));
    return menu;
}

void PaperColumnTextView::addSpellingItems(QMenu* menu, int position)
{
    if (m_spellHighlighter == nullptr)
        return;
    const std::optional<TextRange> word = m_spellHighlighter->misspeltWordAt(position);
    if (!word.has_value())
        return;
    QTextCursor cursor(document());
    cursor.setPosition(word->location);
    cursor.setPosition(word->end(), QTextCursor::KeepAnchor);
    const QString misspelt = cursor.selectedText();
    // A long list pushes the edit commands out of reach; the first few are
    // the likely ones.
    static constexpr qsizetype maximumGuesses = 6;
    const QStringList guesses = m_spellHighlighter->spellChecker()->suggestions(misspelt).mid(0, maximumGuesses);
    QList<QAction*> items;
    for (const QString& guess : guesses) {
        auto* item = new QAction(guess, menu);
        const TextRange range = *word;
        connect(item, &QAction::triggered, this, [this, range, misspelt, guess] {
            // The text may have moved on while the menu was open.
            QTextCursor current(document());
            current.setPosition(std::min(range.location, textLength(*document())));
            current.setPosition(std::min(range.end(), textLength(*document())), QTextCursor::KeepAnchor);
            if (current.selectedText() != misspelt)
                return;
            if (replaceText(range.location, range.length, guess))
                setSelection({range.location + int(guess.size()), 0});
        });
        items.append(item);
    }
    if (items.isEmpty()) {
        auto* none = new QAction(u"No Guesses Found"_s, menu);
        none->setEnabled(false);
        items.append(none);
    }
    QAction* first = menu->actions().value(0);
    menu->insertActions(first, items);
    menu->insertSeparator(first);
}

void PaperColumnTextView::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint viewportPoint = viewport()->mapFromGlobal(event->globalPos());
    QMenu* menu = contextMenuAt(viewportPoint);
    if (menu == nullptr)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace lumivarka
