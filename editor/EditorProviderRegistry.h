#pragma once

// EditorProviderRegistry — where the parts of the program that extend the
// editor plug in: the outline, scrolling, block and inline insertion, the
// pickers, code runs, the mention search, element numbering, figure menus,
// the refresh of bound tables and figures after a run, the inline math
// session, the bibliography drawer, the manuscript's splices, the window's
// supplement viewer, the adoption of picked references, and the effects of
// element notifications. Each is a small interface
// (StructureEditProvider.h, BlockInsertionProvider.h, ...);
// one provider of each kind at a time, the newest registration winning.
//
// Ownership: the registry does not own providers. add() answers a
// ProviderRegistration; the provider is registered while that receipt lives,
// so the object that implements a provider keeps its receipt as a member.
//
// Commands: every EditorCommandKind is either carried out by the editor itself
// or needs a provider (providerKind()). provides() answers whether a command
// can be carried out now; the window's menus show commands that cannot as
// disabled, and a command that arrives anyway is logged as a warning and
// dropped (EditorCommandPerformer.h).
//
// One registry per window, owned by its EditorController. providersChanged()
// fires after every registration and removal. Main thread only.

#include "editor/EditorCommand.h"
#include "editor/ElementRequest.h"
#include "editor/ProviderRegistration.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>
#include <tuple>
#include <unordered_map>

namespace lumivarka {

class BlockInsertionProvider;
class BoundElementRefresh;
class BoundFigureRefresh;
class ElementMoveSlide;
class CodeCaptureProvider;
class CodeRunProvider;
class ElementRenumbering;
class FigureMenuProvider;
class InlineInsertionProvider;
class InlineMathInsertion;
class InlineMathSession;
class LibraryDrawerProvider;
class ManuscriptSpliceTarget;
class MentionSearchProvider;
class PickerProvider;
class ReferenceAdoption;
class ScrollTargetProvider;
class StructureEditProvider;
class SupplementViewer;

// The provider interface a command needs; none for the commands the editor
// carries out on its own (formatting, list numbering, comments, focus).
enum class CommandProviderKind { structureEdit, scrollTarget, blockInsertion, inlineInsertion, picker, inlineMath };
std::optional<CommandProviderKind> providerKind(EditorCommandKind kind);

class EditorProviderRegistry final : public QObject {
    Q_OBJECT
public:
    explicit EditorProviderRegistry(QObject* parent = nullptr);
    ~EditorProviderRegistry() override;

    // Registers `provider` as the one of its interface. P is one of the
    // provider interfaces listed above.
    template <typename P>
    ProviderRegistration add(P& provider)
    {
        std::get<P*>(m_providers) = &provider;
        Q_EMIT providersChanged();
        return ProviderRegistration(this, [registered = &provider](EditorProviderRegistry& registry) {
            P*& slot = std::get<P*>(registry.m_providers);
            if (slot == registered) {
                slot = nullptr;
                Q_EMIT registry.providersChanged();
            }
        });
    }

    // The provider of interface P, when one is registered.
    template <typename P>
    P* get() const
    {
        return std::get<P*>(m_providers);
    }

    // Registers the effect of an element view's `action`.
    ProviderRegistration addEffect(ElementAction action, ElementRequestEffect& effect);
    ElementRequestEffect* effect(ElementAction action) const
    {
        const auto found = m_requestEffects.find(action);
        return found != m_requestEffects.end() ? found->second : nullptr;
    }

    // Whether a command of `kind` can be carried out: the editor's own always,
    // the others while their provider is registered.
    bool provides(EditorCommandKind kind) const;
    bool provides(CommandProviderKind kind) const;

Q_SIGNALS:
    void providersChanged();

private:
    std::tuple<StructureEditProvider*, ScrollTargetProvider*, BlockInsertionProvider*, InlineInsertionProvider*,
        PickerProvider*, CodeRunProvider*, MentionSearchProvider*, ElementRenumbering*, FigureMenuProvider*,
        InlineMathSession*, InlineMathInsertion*, CodeCaptureProvider*, BoundElementRefresh*, ElementMoveSlide*,
        LibraryDrawerProvider*, BoundFigureRefresh*, ManuscriptSpliceTarget*, SupplementViewer*, ReferenceAdoption*>
        m_providers{};
    std::unordered_map<ElementAction, ElementRequestEffect*> m_requestEffects;
};

} // namespace lumivarka
