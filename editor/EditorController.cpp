/*
 * Holds the state that the window's chrome and the editor share, and passes the chrome's requests
 * on to whichever editor is attached. Requests look the editor up through attachedEditor and do
 * without it when there is none. Find and replace use the stored query and write the editor's
 * result back into the current and total counts. The setters share one helper that stores a value
 * and signals only a real change, so setting the same value again is silent.
 */
#include "editor/EditorController.h"

#include "platform/Check.h"

namespace lumivarka {

namespace {

// Stores `value` and emits `changed` only when it differs from what is there.
template <typename T, typename Signal>
void assign(EditorController* controller, T& field, const T& value, Signal changed)
{
    // Also ends feedback loops, since a slot that writes the same value back causes no further
    // signal.
    if (field == value)
        return;
    // Stored before the signal, so a slot that reads the property sees the new value.
    field = value;
    Q_EMIT(controller->*changed)();
}

} // namespace

EditorController::EditorController(QObject* parent)
    : QObject(parent)
    , m_providers(new EditorProviderRegistry(this))
{
    // What can be performed depends on the providers as well as on the editor, so a change in
    // either is announced through the same signal.
    connect(m_providers, &EditorProviderRegistry::providersChanged, this, &EditorController::capabilitiesChanged);
}

EditorController::~EditorController() = default;

void EditorController::attachEditor(EditorCommandTarget* editor, QObject* owner)
{
    // The owner is what tells the controller that the editor has gone.
    LUMIVARKA_CHECK(editor != nullptr && owner != nullptr, return );
    // An editor attached earlier is simply replaced and need not detach first.
    m_editor = editor;
    m_editorOwner = owner;
    // Sent once both fields are set, because slots may ask canPerform straight away.
    Q_EMIT capabilitiesChanged();
}

void EditorController::detachEditor(const EditorCommandTarget* editor)
{
    // A replaced editor may detach late. If A is attached, then B, a detach from A does not match
    // and B stays. Null is refused separately, since it would match when no editor is attached.
    if (editor == nullptr || editor != m_editor)
        return;
    m_editor = nullptr;
    m_editorOwner = nullptr;
    Q_EMIT capabilitiesChanged();
}

EditorCommandTarget* EditorController::attachedEditor() const
{
    // The stored editor pointer counts only while its owner is there. Other methods should call
    // this instead of reading m_editor, which alone does not show that the editor still exists.
    return m_editorOwner != nullptr ? m_editor : nullptr;
}

bool EditorController::canPerform(EditorCommandKind kind) const
{
    // An answer for the chrome to consult; send does not check it and forwards every command to
    // the attached editor.
    return hasEditor() && m_providers->provides(kind);
}

QStringList EditorController::variableNames(ComputeLanguage language) const
{
    EditorCommandTarget* editor = attachedEditor();
    return editor != nullptr ? editor->variableNames(language) : QStringList();
}

void EditorController::markDocumentEdited() const
{
    if (EditorCommandTarget* editor = attachedEditor())
        editor->markDocumentEdited();
}

void EditorController::send(const EditorCommand& command) const
{
    if (EditorCommandTarget* editor = attachedEditor())
        editor->performEditorCommand(command);
}

void EditorController::navigateFind(std::optional<FindDirection> direction)
{
    EditorCommandTarget* editor = attachedEditor();
    // Without an editor the default result is stored, so counts from an earlier search do not
    // linger.
    const FindResult result = editor != nullptr ? editor->navigateFind(m_findQuery, direction) : FindResult{};
    // The counts are stored and signalled one after the other. Going from 3 of 10 to 1 of 2, a
    // slot on findCurrentChanged can still read the total 10.
    setFindCurrent(result.current);
    setFindTotal(result.total);
}

void EditorController::replaceFind(const QString& replacement, bool all)
{
    EditorCommandTarget* editor = attachedEditor();
    // Returns with the counts untouched, unlike navigateFind, which hands even an empty query to
    // the editor.
    if (editor == nullptr || m_findQuery.isEmpty())
        return;
    const FindResult result = editor->replaceFind(m_findQuery, replacement, all);
    setFindCurrent(result.current);
    setFindTotal(result.total);
}

void EditorController::dismissFind()
{
    // The query is kept; only the bar's visibility and the counts are reset.
    setIsFindPresented(false);
    setFindCurrent(0);
    setFindTotal(0);
    // Looked up after the signals above, because their slots may have changed which editor is
    // attached.
    if (EditorCommandTarget* editor = attachedEditor())
        editor->findDidDismiss();
}

void EditorController::setWantsImagePicker(bool value)
{
    assign(this, m_wantsImagePicker, value, &EditorController::wantsImagePickerChanged);
}

void EditorController::setWantsCitationPicker(bool value)
{
    assign(this, m_wantsCitationPicker, value, &EditorController::wantsCitationPickerChanged);
}

void EditorController::setActiveStyles(InlineStyle value)
{
    assign(this, m_activeStyles, value, &EditorController::activeStylesChanged);
}

void EditorController::setActiveHeadingLevel(std::optional<int> value)
{
    // No value is a state of its own: going from level 2 to none signals, and setting none again
    // does not.
    assign(this, m_activeHeadingLevel, value, &EditorController::activeHeadingLevelChanged);
}

void EditorController::setActiveListKind(std::optional<ListKind> value)
{
    assign(this, m_activeListKind, value, &EditorController::activeListKindChanged);
}

void EditorController::setActiveIsQuote(bool value)
{
    assign(this, m_activeIsQuote, value, &EditorController::activeIsQuoteChanged);
}

void EditorController::setIsEmpty(bool value)
{
    assign(this, m_isEmpty, value, &EditorController::isEmptyChanged);
}

void EditorController::setIsTyping(bool value)
{
    assign(this, m_isTyping, value, &EditorController::isTypingChanged);
}

void EditorController::setHasSelection(bool value)
{
    assign(this, m_hasSelection, value, &EditorController::hasSelectionChanged);
}

void EditorController::setIsEditingAbstract(bool value)
{
    assign(this, m_isEditingAbstract, value, &EditorController::isEditingAbstractChanged);
}

void EditorController::setIsBlockSelected(bool value)
{
    assign(this, m_isBlockSelected, value, &EditorController::isBlockSelectedChanged);
}

void EditorController::setPendingCommentAnchor(std::optional<MarkdownRange> value)
{
    // Setting an equal range again is silent, so a second comment on the same range is signalled
    // only if the anchor was cleared or changed in between.
    assign(this, m_pendingCommentAnchor, value, &EditorController::pendingCommentAnchorChanged);
}

void EditorController::setPendingCommentQuote(const QString& value)
{
    assign(this, m_pendingCommentQuote, value, &EditorController::pendingCommentQuoteChanged);
}

void EditorController::setCommentReveal(std::optional<CommentReveal> value)
{
    assign(this, m_commentReveal, value, &EditorController::commentRevealChanged);
}

void EditorController::setIsFindPresented(bool value)
{
    assign(this, m_isFindPresented, value, &EditorController::isFindPresentedChanged);
}

void EditorController::setFindQuery(const QString& value)
{
    // Only stores the query. The counts still belong to the former search until navigateFind or
    // replaceFind runs.
    assign(this, m_findQuery, value, &EditorController::findQueryChanged);
}

void EditorController::setFindCurrent(int value)
{
    assign(this, m_findCurrent, value, &EditorController::findCurrentChanged);
}

void EditorController::setFindTotal(int value)
{
    assign(this, m_findTotal, value, &EditorController::findTotalChanged);
}

} // namespace lumivarka
