/*
 * Copies the state at the selection or caret into the window's EditorController. A refresh first
 * looks for an abstract's editor around the focused widget; if there is one, its state is mirrored
 * and the main text's selection is not consulted. Otherwise the state comes from the main text
 * view, its typing attributes and the document. Nothing is remembered between calls, so a refresh
 * is needed after each change that should show, and the coordinator must outlive this object.
 */
#include "editor/ControllerMirroring.h"

#include "editor/AbstractStyleSource.h"
#include "editor/BlockElements.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "richtext/InlineStyle.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttributes.h"

#include <QTextDocument>

namespace lumivarka {

ControllerMirroring::ControllerMirroring(MarkdownTextViewCoordinator& coordinator)
    : m_coordinator(coordinator)
{
}

AbstractStyleSource* ControllerMirroring::editingAbstractContainer() const
{
    if (m_coordinator.textView() == nullptr)
        return nullptr;
    const QWidget* window = m_coordinator.textView()->window();
    // A window's focusWidget() is the child that last took the focus there, and it remains set
    // while another window is active.
    QWidget* focused = window != nullptr ? window->focusWidget() : nullptr;
    if (focused == nullptr || focused == m_coordinator.textView())
        return nullptr;
    // The focus may sit on a widget nested inside the abstract's editor, so the parents are
    // climbed until one implements AbstractStyleSource.
    for (QObject* candidate = focused; candidate != nullptr; candidate = candidate->parent()) {
        if (auto* source = dynamic_cast<AbstractStyleSource*>(candidate))
            return source;
    }
    return nullptr;
}

void ControllerMirroring::refresh()
{
    if (m_coordinator.textView() == nullptr || m_coordinator.controller() == nullptr)
        return;
    const QTextDocument& document = m_coordinator.core().document();
    EditorController& controller = *m_coordinator.controller();
    // Set ahead of the branch: emptiness describes the main document even while an abstract is
    // being edited.
    controller.setIsEmpty(textLength(document) == 0);

    if (const AbstractStyleSource* abstract = editingAbstractContainer()) {
        const AbstractStyleState state = abstract->activeStyleState();
        controller.setIsEditingAbstract(true);
        controller.setIsBlockSelected(false);
        controller.setHasSelection(state.hasSelection);
        controller.setActiveStyles(state.styles);
        // Heading, list and quote are reset, or the values last mirrored from the main text would
        // stay on show.
        controller.setActiveHeadingLevel(std::nullopt);
        controller.setActiveListKind(std::nullopt);
        controller.setActiveIsQuote(false);
        return;
    }

    const TextRange selection = m_coordinator.textView()->selection();
    const AttributeSet typing = m_coordinator.textView()->typingAttributes();
    controller.setIsEditingAbstract(false);
    controller.setIsBlockSelected(selection.length == 1 && blockAttachmentAt(document, selection.location));
    controller.setHasSelection(selection.length > 0);

    if (selection.length > 0) {
        // A style counts only when every character of the selection has it.
        qint64 common = ~qint64(0);
        // The mask starts with all bits set and each run clears those it lacks: a bold italic run
        // followed by a bold one leaves bold alone.
        for (const AttributeRun& run : attributeRuns(document, selection))
            common &= inlineStyle(run.attributes.character).rawValue;
        controller.setActiveStyles(InlineStyle{common});
        controller.setActiveHeadingLevel(headingLevel(document, selection.location));
    } else {
        // With only a caret there are no characters to inspect, so the typing attributes, which
        // the next typed character takes on, decide.
        controller.setActiveStyles(inlineStyle(typing.character));
        const std::optional<qint64> level = intAttribute(typing.paragraph, TextAttribute::paperHeadingLevel);
        controller.setActiveHeadingLevel(level.has_value() ? std::optional<int>(int(*level)) : std::nullopt);
    }
    controller.setActiveListKind(listKind(document, selection.location));
    controller.setActiveIsQuote(selection.length > 0
            ? isQuote(document, selection.location)
            : typing.paragraph.hasProperty(propertyID(TextAttribute::paperQuote)));
    m_coordinator.textView()->refreshPlaceholder();
}

} // namespace lumivarka
