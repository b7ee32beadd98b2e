/*
 * Turns edits of a text document into steps on a QUndoStack. beginEdit() copies the announced
 * range, contentsChanged() folds what the document reports into one span, and endEdit() has
 * finishScope() cut the old text of that span from the copy and push a TextEditStep. A step finds
 * its text by position alone, so steps must be replayed in stack order and anything put in without
 * a step has to be taken out or recorded first. The coalescing generation decides which typing
 * steps may merge and whether a follow-up edit may join the last step. While a step replays,
 * m_replaying keeps its own changes from being recorded.
 */
#include "editor/TextUndoRecorder.h"

#include "editor/StyledRange.h"
#include "editor/internal/EditorLogging.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

constexpr int typingStepID = 0x4c56; // any id of our own, not -1

// The characters [position, position + length) of a styled text.
StyledText sliceOf(const StyledText& text, qsizetype position, qsizetype length)
{
    StyledText result;
    const qsizetype end = position + length;
    qsizetype runStart = 0;
    for (const StyledRun& run : text.runs()) {
        const qsizetype runEnd = runStart + run.length;
        // Runs that only touch the range at an edge are skipped. With runs of 3 and 4 characters,
        // the slice at 2 of length 3 takes [2, 3) from the first and [3, 5) from the second.
        if (runEnd > position && runStart < end) {
            if (run.attachment != nullptr) {
                // An attachment run is a single character, so overlapping the range means lying
                // wholly inside it.
                result.append(StyledText::attachmentCharacter(run.attachment, run.format, run.paragraph));
            } else {
                const qsizetype from = std::max(runStart, position);
                const qsizetype to = std::min(runEnd, end);
                result.append(QStringView(text.text()).mid(from, to - from), run.format, run.paragraph);
            }
        }
        if (runEnd >= end)
            break;
        runStart = runEnd;
    }
    return result;
}

// The paragraph attributes of the character at `position`.
std::optional<QTextBlockFormat> paragraphOf(const StyledText& text, qsizetype position)
{
    qsizetype runStart = 0;
    for (const StyledRun& run : text.runs()) {
        if (position < runStart + run.length)
            return run.paragraph;
        runStart += run.length;
    }
    return std::nullopt;
}

} // namespace

// One recorded edit: the old styled text of a range and the length of the
// text that replaced it. The new text is read back when the step is undone,
// so that redo can put it again.
class TextEditStep final : public QUndoCommand {
public:
    // Undo swaps [location, location + newLength) for oldText; redo swaps [location, location +
    // oldText.length()) for the new text. Both ranges start at the same place, so one location
    // serves both directions.
    struct Content {
        int location = 0;
        StyledText oldText;
        // The format of the paragraph right after oldText, when that ends in a separator. The runs
        // cannot hold it, because they carry the paragraphs of their own characters only.
        std::optional<QTextBlockFormat> oldTrailing;
        int newLength = 0;
        TextRange before;
        TextRange after;
    };

    TextEditStep(TextUndoRecorder* recorder, Content content, bool typing, quint64 generation, const QString& name)
        : m_recorder(recorder)
        , m_content(std::move(content))
        , m_typing(typing)
        , m_generation(generation)
    {
        setText(name);
    }

    // QUndoStack tries mergeWith() only between commands that share an id other than -1, so a step
    // that is not typing stays on its own.
    int id() const override { return m_typing ? typingStepID : -1; }

    // A later edit that changed only the look of characters this step put
    // in: undoing this step takes them out anyway, and redo puts them back
    // as they look then. Only the selection after the step moves on.
    bool belongsTo(const TextUndoRecorder* recorder) const { return m_recorder == recorder; }

    bool absorbRestyle(int location, int length, TextRange after)
    {
        // The restyled range must lie wholly in the new text: a step at 10 with newLength 5 takes
        // in [11, 14) but refuses [14, 16), where the last character is older text whose former
        // look the step does not hold.
        if (location < m_content.location || location + length > m_content.location + m_content.newLength)
            return false;
        m_content.after = after;
        return true;
    }

    // Called on the step already on the stack with the one just pushed; on true the stack deletes
    // the newer one. The positions of the newer step count in the text as this step left it, so
    // they compare directly with this step's end.
    bool mergeWith(const QUndoCommand* command) override
    {
        const auto* other = dynamic_cast<const TextEditStep*>(command);
        if (other == nullptr || !m_typing || !other->m_typing || other->m_generation != m_generation)
            return false;
        Content& mine = m_content;
        const Content& next = other->m_content;
        const int end = mine.location + mine.newLength;
        const qsizetype removed = next.oldText.length();
        if (removed == 0 && next.location >= mine.location && next.location <= end) {
            // Typed on within the typed text (at its end, or before the
            // paragraph break of scaffolding it took in): undoing takes the
            // whole run out all the same.
            mine.newLength += next.newLength;
        } else if (next.newLength == 0 && removed > 0 && next.location + removed == end) {
            // A deletion backwards from the end: typed characters go; older
            // text in front of them joins what the step restores.
            if (next.location >= mine.location) {
                mine.newLength -= int(removed);
            } else {
                // The deletion reaches in front of the typed text. For a step at 10 with newLength
                // 3, removing [8, 13) adds the two older characters to the front of oldText, moves
                // the location to 8 and leaves newLength 0. The three typed characters are
                // dropped, since they did not exist before the step.
                StyledText old = sliceOf(next.oldText, 0, mine.location - next.location);
                old.append(mine.oldText);
                mine.oldText = std::move(old);
                mine.location = next.location;
                mine.newLength = 0;
            }
        } else if (next.newLength == 0 && removed > 0 && next.location == end) {
            // A deletion forwards from the end: older text that the step restores.
            mine.oldText.append(next.oldText);
            // The restored text now ends where the newer deletion ended, so the paragraph after it
            // is the one which that deletion noted.
            mine.oldTrailing = next.oldTrailing;
        } else {
            return false;
        }
        mine.after = next.after;
        return true;
    }

    void undo() override
    {
        QTextDocument* document = m_recorder != nullptr ? m_recorder->document() : nullptr;
        if (document == nullptr)
            return;
        // Standing scaffolding shifts the positions behind it, so it goes before the range is
        // checked or read.
        m_recorder->dropScaffolding();
        Content& c = m_content;
        if (c.location + c.newLength > textLength(*document))
            return;
        // Read now and not when the step was made, so that merged typing and later restyling are
        // in what redo puts back. This has to come before the replacement, which removes the text.
        m_newText = styledSlice(*document, c.location, c.newLength);
        m_newTrailing = m_newText.text().endsWith(u'\n') ? paragraphStartingAt(*document, c.location + c.newLength)
                                                         : std::nullopt;
        replay(TextUndoRecorder::Replay::undo, [&] {
            replaceStyled(*document, c.location, c.newLength, c.oldText, c.oldTrailing);
            if (m_recorder->m_restoreSelection)
                m_recorder->m_restoreSelection(c.before);
        });
    }

    void redo() override
    {
        // QUndoStack::push() calls redo() at once, when the document already holds the new text;
        // running it would insert that text twice.
        if (m_skipFirstRedo) {
            // Pushed after the edit itself was made.
            m_skipFirstRedo = false;
            return;
        }
        QTextDocument* document = m_recorder != nullptr ? m_recorder->document() : nullptr;
        if (document == nullptr)
            return;
        m_recorder->dropScaffolding();
        Content& c = m_content;
        if (c.location + c.oldText.length() > textLength(*document))
            return;
        // m_newText is filled by undo(), which the stack runs before it can redo this step for
        // real.
        replay(TextUndoRecorder::Replay::redo, [&] {
            replaceStyled(*document, c.location, int(c.oldText.length()), m_newText, m_newTrailing);
            if (m_recorder->m_restoreSelection)
                m_recorder->m_restoreSelection(c.after);
        });
    }

private:
    template <typename Action>
    void replay(TextUndoRecorder::Replay direction, Action&& action)
    {
        // The former state is put back instead of none, so that a replay started inside another
        // leaves the outer one marked.
        const TextUndoRecorder::Replay previous = m_recorder->m_replaying;
        m_recorder->m_replaying = direction;
        action();
        m_recorder->m_replaying = previous;
    }

    // A given stack can outlive the recorder; its steps then find null here and do nothing.
    QPointer<TextUndoRecorder> m_recorder;
    Content m_content;
    StyledText m_newText;
    std::optional<QTextBlockFormat> m_newTrailing;
    bool m_typing = false;
    quint64 m_generation = 0;
    bool m_skipFirstRedo = true;
};

TextUndoRecorder::TextUndoRecorder(QTextDocument* document, QObject* parent)
    : QObject(parent)
    , m_document(document)
{
    if (document != nullptr) {
        document->setUndoRedoEnabled(false);
        // A document reports its changes only once it has a layout.
        document->documentLayout();
        connect(document, &QTextDocument::contentsChange, this, &TextUndoRecorder::contentsChanged);
    }
    attachStack(nullptr);
}

TextUndoRecorder::~TextUndoRecorder()
{
    // The own stack is destroyed before the QObject base drops its connections, and a QUndoStack
    // clears itself on destruction, which can emit indexChanged. Disconnecting first keeps that
    // signal from reaching a recorder half taken down.
    disconnect(m_stackConnection);
}

QUndoStack* TextUndoRecorder::undoStack() const
{
    // The constructor makes the own stack and it is kept when another is given, so there is one to
    // fall back on if the given stack is destroyed.
    return m_givenStack != nullptr ? m_givenStack.data() : m_ownStack.get();
}

void TextUndoRecorder::setSelectionAccess(std::function<TextRange()> current, std::function<void(TextRange)> restore)
{
    m_currentSelection = std::move(current);
    m_restoreSelection = std::move(restore);
}

void TextUndoRecorder::setUndoStack(QUndoStack* stack)
{
    attachStack(stack);
}

void TextUndoRecorder::attachStack(QUndoStack* stack)
{
    disconnect(m_stackConnection);
    m_givenStack = stack;
    if (stack == nullptr && m_ownStack == nullptr)
        m_ownStack = std::make_unique<QUndoStack>();
    QUndoStack* current = undoStack();
    // QUndoStack accepts a new limit only while it is empty.
    if (current->count() == 0)
        current->setUndoLimit(levelsOfUndo);
    else if (current->undoLimit() != levelsOfUndo)
        qCInfo(lcEditor) << "The undo stack already holds steps; its limit stays" << current->undoLimit();
    // The index and count at this moment are the baseline from which stackIndexChanged() tells an
    // undo from a redo.
    m_lastIndex = current->index();
    m_lastCount = current->count();
    m_stackConnection = connect(current, &QUndoStack::indexChanged, this, &TextUndoRecorder::stackIndexChanged);
}

void TextUndoRecorder::stackIndexChanged(int index)
{
    const QUndoStack* stack = undoStack();
    const int count = stack != nullptr ? stack->count() : 0;
    const int lastIndex = m_lastIndex;
    // An undo or redo moves the index and leaves the count: with 5 steps, going from index 5 to 4
    // is an undo and back to 5 a redo. A clear changes the count and is not announced.
    const bool replayed = !m_pushing && count == m_lastCount;
    m_lastIndex = index;
    m_lastCount = count;
    if (!replayed)
        return;
    if (index < lastIndex)
        Q_EMIT didUndo();
    else if (index > lastIndex)
        Q_EMIT didRedo();
}

void TextUndoRecorder::push(QUndoCommand* command)
{
    QUndoStack* stack = undoStack();
    // A push can leave the count as it was: at index 4 of 5 it discards the undone step and adds
    // one, which would look like a redo without this flag. The stack owns the command and may
    // delete it during the push by merging it, so it must not be used afterwards.
    m_pushing = true;
    stack->push(command);
    m_pushing = false;
    m_lastIndex = stack->index();
    m_lastCount = stack->count();
}

void TextUndoRecorder::pushReplacement(int location, const StyledText& oldText, int newLength, TextRange before,
    TextRange after, const QString& actionName)
{
    if (m_document == nullptr || !isRegistrationEnabled() || location < 0 || newLength < 0
        || location + newLength > textLength(*m_document))
        return;
    // Scaffolding standing now is in the positions the step keeps.
    settleScaffolding();
    TextEditStep::Content content;
    content.location = location;
    content.oldText = oldText;
    // The edit is already made, but the paragraph behind the replaced range is still there to be
    // read.
    if (oldText.text().endsWith(u'\n'))
        content.oldTrailing = paragraphStartingAt(*m_document, location + newLength);
    content.newLength = newLength;
    content.before = before;
    content.after = after;
    breakCoalescing();
    push(new TextEditStep(this, std::move(content), false, m_coalescingGeneration, actionName));
    breakCoalescing();
    // An empty value equals no generation, so a follow-up edit cannot join this step.
    m_lastStepGeneration.reset();
}

void TextUndoRecorder::enableRegistration()
{
    if (m_registrationDisabled > 0)
        --m_registrationDisabled;
}

void TextUndoRecorder::removeAllActions()
{
    // The count moves on so that nothing recorded later is taken for a continuation of a removed
    // step. Standing scaffolding stays in the text as ordinary characters.
    ++m_coalescingGeneration;
    m_scaffolding.reset();
    undoStack()->clear();
}

void TextUndoRecorder::noteScaffolding(TextRange range)
{
    m_scaffolding = range;
}

void TextUndoRecorder::settleScaffolding()
{
    if (!m_scaffolding.has_value() || m_document == nullptr || m_scopeDepth > 0 || !isRegistrationEnabled())
        return;
    // Cleared before the push, because pushReplacement() calls this method again and must find
    // nothing left to settle.
    const TextRange range = *std::exchange(m_scaffolding, std::nullopt);
    if (range.location < 0 || range.end() > textLength(*m_document))
        return;
    const TextRange selection = m_currentSelection ? m_currentSelection() : TextRange{};
    // With an empty old text, undoing this step simply removes the characters.
    pushReplacement(range.location, StyledText(), range.length, selection, selection, u"Typing"_s);
}

void TextUndoRecorder::dropScaffolding()
{
    // The note is forgotten even when the characters stay, as they do inside an open scope or when
    // the range no longer fits the text.
    const std::optional<TextRange> range = std::exchange(m_scaffolding, std::nullopt);
    if (!range.has_value() || m_document == nullptr || m_scopeDepth > 0 || range->location < 0
        || range->end() > textLength(*m_document))
        return;
    QTextCursor cursor(m_document);
    cursor.setPosition(range->location);
    cursor.setPosition(range->end(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void TextUndoRecorder::undo()
{
    undoStack()->undo();
}

void TextUndoRecorder::redo()
{
    undoStack()->redo();
}

bool TextUndoRecorder::canUndo() const
{
    return undoStack()->canUndo();
}

bool TextUndoRecorder::canRedo() const
{
    return undoStack()->canRedo();
}

void TextUndoRecorder::beginEdit(int from, int to, EditKind kind)
{
    // The depth is counted before any early return, so each beginEdit() needs its endEdit() even
    // with no document or with registration off.
    if (m_scopeDepth++ > 0 || m_document == nullptr)
        return;
    const int length = textLength(*m_document);
    m_snapshotFrom = std::clamp(std::min(from, to), 0, length);
    m_snapshotTo = std::clamp(std::max(from, to), 0, length);
    m_oldTextLength = length;
    m_scopeKind = kind;
    m_changed = false;
    m_overflowed = false;
    m_spanFrom = m_spanEnd = m_delta = 0;
    m_adopting.reset();
    if (!isRegistrationEnabled())
        return;
    m_selectionBefore = m_currentSelection ? m_currentSelection() : TextRange{};
    if (m_scaffolding.has_value() && m_scaffolding->location >= 0 && m_scaffolding->end() <= length) {
        // The snapshot is of the text without the scaffolding, in its
        // positions: the step that takes the scaffolding in restores that.
        const TextRange standing = *m_scaffolding;
        // The range is widened to hold the scaffolding, which is then left out of the copy. With
        // scaffolding [8, 9) and an edit of [5, 12), the copy joins [5, 8) and [9, 12), and the
        // snapshot range becomes [5, 11) in a text one character shorter.
        const int low = std::min(m_snapshotFrom, standing.location);
        const int high = std::max(m_snapshotTo, standing.end());
        m_snapshot = styledSlice(*m_document, low, standing.location - low);
        m_snapshot.append(styledSlice(*m_document, standing.end(), high - standing.end()));
        m_snapshotTrailing = paragraphStartingAt(*m_document, high);
        m_snapshotFrom = low;
        m_snapshotTo = high - standing.length;
        m_oldTextLength = length - standing.length;
        // Only a candidate so far: contentsChanged() takes it over on the first change, and a
        // scope that changes nothing leaves the scaffolding standing.
        m_adopting = standing;
        return;
    }
    m_snapshot = styledSlice(*m_document, m_snapshotFrom, m_snapshotTo - m_snapshotFrom);
    m_snapshotTrailing = paragraphStartingAt(*m_document, m_snapshotTo);
}

bool TextUndoRecorder::endEdit(const QString& actionName)
{
    if (m_scopeDepth == 0)
        return false;
    if (--m_scopeDepth > 0)
        return m_changed;
    const bool changed = m_changed;
    m_adopting.reset();
    if (changed && isRegistrationEnabled() && m_document != nullptr) {
        const bool pushed = finishScope(actionName);
        // Typing after any other step starts a step of its own.
        if (pushed && (m_scopeKind != EditKind::typing || !actionName.isEmpty()))
            breakCoalescing();
        // Noted after the possible break, so that a follow-up edit coming next still matches while
        // typing that comes next carries a newer generation than the step.
        m_lastStepGeneration = m_coalescingGeneration;
    }
    m_snapshot = StyledText();
    m_snapshotTrailing.reset();
    return changed;
}

bool TextUndoRecorder::recordEdit(
    int from, int to, const std::function<void()>& edit, const QString& actionName, EditKind kind)
{
    beginEdit(from, to, kind);
    edit();
    return endEdit(actionName);
}

void TextUndoRecorder::contentsChanged(int position, int removed, int added)
{
    if (m_scopeDepth == 0 || m_replaying != Replay::none)
        return;
    if (!m_changed && m_adopting.has_value()) {
        // The first change of the scope: the scaffolding becomes its own.
        const TextRange adopted = *std::exchange(m_adopting, std::nullopt);
        m_scaffolding.reset();
        m_changed = true;
        // The span starts out as if the scope had inserted the scaffolding itself, and the
        // reported change is then merged into it below.
        m_spanFrom = adopted.location;
        m_spanEnd = adopted.end();
        m_delta = adopted.length;
    }
    if (!m_changed) {
        m_changed = true;
        m_spanFrom = position;
        m_spanEnd = position + added;
        m_delta = added - removed;
        return;
    }
    const int end = m_spanEnd;
    // A change that ends within the span shifts its end; one that reaches past it sets a new end.
    // From [10, 13) with delta 3, replacing 4 characters at 12 by 1 gives the end 13 and delta 0.
    // The old end is then 13 - 0 = 13: one removed character was new, and three were the old [10,
    // 13).
    m_spanEnd = position + removed <= end ? end + added - removed : position + added;
    m_spanFrom = std::min(m_spanFrom, position);
    m_delta += added - removed;
}

bool TextUndoRecorder::finishScope(const QString& actionName)
{
    // The document counts the paragraph end after the last character in
    // some reports; the text ends before it.
    const int newEnd = std::min(m_spanEnd, textLength(*m_document));
    // m_spanEnd counts in the new text; taking off the growth gives the same end in the old text,
    // where the snapshot's positions count.
    const int reportedOldEnd = m_spanEnd - m_delta;
    // One extra place is allowed only when the snapshot reaches the end of the text. For a text of
    // 10 that grows to 11, a report of 11 removed and 12 added at 0 gives an old end of 11, which
    // passes and is cut to 10 below.
    const int slack = m_snapshotTo == m_oldTextLength ? 1 : 0;
    if (m_spanFrom < m_snapshotFrom || reportedOldEnd > m_snapshotTo + slack || newEnd < m_spanFrom) {
        qCWarning(lcEditor) << "An edit of the text reached outside the range it announced; the undo history is"
                            << "cleared so that no step restores the wrong text";
        removeAllActions();
        return true;
    }
    const int oldEnd = std::min(reportedOldEnd, m_snapshotTo);
    TextEditStep::Content content;
    content.location = m_spanFrom;
    content.oldText = sliceOf(m_snapshot, m_spanFrom - m_snapshotFrom, oldEnd - m_spanFrom);
    if (content.oldText.text().endsWith(u'\n')) {
        const qsizetype after = oldEnd - m_snapshotFrom;
        // The paragraph behind the old text is read from the snapshot while characters follow
        // there; at its very end the format saved by beginEdit() stands in.
        content.oldTrailing = after < m_snapshot.length() ? paragraphOf(m_snapshot, after) : m_snapshotTrailing;
    }
    content.newLength = newEnd - m_spanFrom;
    content.before = m_selectionBefore;
    content.after = m_currentSelection ? m_currentSelection() : TextRange{};
    // Equal text on both sides means that only the look changed. joinsLastStep() comes last
    // because it already alters the step when it succeeds.
    if (m_scopeKind == EditKind::followUp && actionName.isEmpty() && content.oldText.length() == content.newLength
        && content.oldText.text() == styledSlice(*m_document, content.location, content.newLength).text()
        && joinsLastStep(content.location, content.newLength, content.after))
        return false;
    const bool typing = m_scopeKind == EditKind::typing && actionName.isEmpty();
    const QString name = actionName.isEmpty() ? u"Typing"_s : actionName;
    push(new TextEditStep(this, std::move(content), typing, m_coalescingGeneration, name));
    return true;
}

bool TextUndoRecorder::joinsLastStep(int location, int length, TextRange after)
{
    QUndoStack* stack = undoStack();
    // An index below the count means steps have been undone, so the last command does not describe
    // the text as it stands.
    if (m_lastStepGeneration != m_coalescingGeneration || stack->count() == 0 || stack->index() != stack->count())
        return false;
    // The top step may be the window's own, or one this recorder no longer
    // leads (a stack handed over): only a step of this recorder is grown.
    auto* last = dynamic_cast<TextEditStep*>(const_cast<QUndoCommand*>(stack->command(stack->count() - 1)));
    return last != nullptr && last->belongsTo(this) && last->absorbRestyle(location, length, after);
}

} // namespace lumivarka
