/*
 * Answers whether an editor command can be carried out now, and ties each registered effect to the
 * life of its receipt. A command kind is first mapped to the provider interface it needs, then
 * that interface's slot is checked for a provider; a command that needs none passes without a
 * lookup. Registrations and removals change what is found, so providersChanged() tells listeners
 * to ask again.
 */
#include "editor/EditorProviderRegistry.h"

#include "editor/InlineMathInsertion.h"

namespace lumivarka {

std::optional<CommandProviderKind> providerKind(EditorCommandKind kind)
{
    switch (kind) {
    case EditorCommandKind::restructure:
    case EditorCommandKind::appendStructure:
        return CommandProviderKind::structureEdit;
    case EditorCommandKind::scrollToHeading:
    case EditorCommandKind::scrollToCitation:
    case EditorCommandKind::scrollToComment:
        return CommandProviderKind::scrollTarget;
    case EditorCommandKind::insertImage:
    case EditorCommandKind::insertCodeBlock:
    case EditorCommandKind::insertFigure:
    case EditorCommandKind::insertTable:
        return CommandProviderKind::blockInsertion;
    case EditorCommandKind::insertCitation:
    case EditorCommandKind::insertValueReference:
        return CommandProviderKind::inlineInsertion;
    case EditorCommandKind::insertInlineMath:
        return CommandProviderKind::inlineMath;
    case EditorCommandKind::presentImagePicker:
    case EditorCommandKind::presentValueReferencePicker:
    case EditorCommandKind::presentCrossReferencePicker:
        return CommandProviderKind::picker;
    case EditorCommandKind::listNumbering:
    case EditorCommandKind::setHeading:
    case EditorCommandKind::bold:
    case EditorCommandKind::italic:
    case EditorCommandKind::underline:
    case EditorCommandKind::inlineCode:
    case EditorCommandKind::bulletList:
    case EditorCommandKind::numberedList:
    case EditorCommandKind::toggleQuote:
    case EditorCommandKind::addComment:
    case EditorCommandKind::focusBody:
        return std::nullopt;
    }
    // Reached when the value matches no case above; it then counts as needing no provider.
    return std::nullopt;
}

EditorProviderRegistry::EditorProviderRegistry(QObject* parent)
    : QObject(parent)
{
}

EditorProviderRegistry::~EditorProviderRegistry() = default;

ProviderRegistration EditorProviderRegistry::addEffect(ElementAction action, ElementRequestEffect& effect)
{
    m_requestEffects[action] = &effect;
    // The effect is already stored here, so a directly connected listener finds it, though the
    // caller has no receipt yet.
    Q_EMIT providersChanged();
    return ProviderRegistration(this, [action, registered = &effect](EditorProviderRegistry& registry) {
        const auto found = registry.m_requestEffects.find(action);
        // A later registration may have taken the action. If A and then B register, ending A's
        // receipt finds B and leaves it; ending B's erases the entry, and A does not come back.
        if (found != registry.m_requestEffects.end() && found->second == registered) {
            registry.m_requestEffects.erase(found);
            Q_EMIT registry.providersChanged();
        }
    });
}

bool EditorProviderRegistry::provides(CommandProviderKind kind) const
{
    switch (kind) {
    case CommandProviderKind::structureEdit:
        return get<StructureEditProvider>() != nullptr;
    case CommandProviderKind::scrollTarget:
        return get<ScrollTargetProvider>() != nullptr;
    case CommandProviderKind::blockInsertion:
        return get<BlockInsertionProvider>() != nullptr;
    case CommandProviderKind::inlineInsertion:
        return get<InlineInsertionProvider>() != nullptr;
    case CommandProviderKind::picker:
        return get<PickerProvider>() != nullptr;
    case CommandProviderKind::inlineMath:
        // Inline math insertion has its own slot, so a registered InlineMathSession alone does not
        // enable the command.
        return get<InlineMathInsertion>() != nullptr;
    }
    return false;
}

bool EditorProviderRegistry::provides(EditorCommandKind kind) const
{
    const std::optional<CommandProviderKind> needed = providerKind(kind);
    // For example, bold needs nothing and gives true even in an empty registry, while insertTable
    // needs blockInsertion and follows that slot.
    return !needed || provides(*needed);
}

} // namespace lumivarka
