#include "editor/EditorController.h"

namespace lumivarka {

namespace {

// Stores `value` and emits `changed` only when it differs from what is there.
template <typename T, typename Signal>
void assign(EditorController* controller, T& field, const T& value, Signal changed)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(controller->*changed)();
}

} // namespace

EditorController::EditorController(QObject* parent)
    : QObject(parent)
{
}

EditorController::~EditorController() = default;

void EditorController::send(const EditorCommand& command) const
{
    if (perform)
        perform(command);
}

void EditorController::navigateFind(std::optional<FindDirection> direction)
{
    const FindResult result = findNavigate ? findNavigate(m_findQuery, direction) : FindResult{};
    setFindCurrent(result.current);
    setFindTotal(result.total);
}

void EditorController::dismissFind()
{
    setIsFindPresented(false);
    setFindCurrent(0);
    setFindTotal(0);
    if (findDismissed)
        findDismissed();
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
