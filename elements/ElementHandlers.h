#pragma once

// ElementHandlers — the element layer's share of what an editor does to its
// figures, tables and equations as a whole:
//   - renumbering: after an element came, went or moved, and after undo and
//     redo, figures, tables and display equations are numbered again in text
//     order, exactly as reading the Markdown numbers them, and the
//     cross-reference chips whose target number changed are rebuilt. A figure
//     or table whose number changes gets a new attachment (its view is made
//     again); an equation keeps its cell, whose view the editor tells
//     (CodeCellChanges.h), and a cell switched from LaTeX to another
//     language loses its number. The pass registers no undo step of its own
//     and changes nothing when every number is right;
//   - the figure menu of the text view: the figure view's own actions, or
//     "Replace Image…" and "Delete Figure" when the figure has no view;
//   - figure image replacement: new picture bytes go into the paper's media
//     under a new name and the figure's character is replaced by a new
//     attachment that keeps caption, number and element id, as one undo step;
//   - the abstracts' language requests: changing an abstract's language, and
//     adding an empty abstract in another language after one; a language
//     that another abstract already has beeps, as a paper holds one abstract
//     per language.
//
// Registered by EmbeddedElements on the window's provider registry
// (ElementRenumbering, FigureMenuProvider, the effects of the element
// actions figureReplace, abstractSetLanguage and abstractAdd) while the
// editor lives.
// Main thread.

#include "editor/ElementRenumbering.h"
#include "editor/ElementRequest.h"
#include "editor/FigureMenuProvider.h"
#include "manuscript/FigureSource.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace lumivarka {

class EditorProviderRegistry;
class FigureTextAttachment;
class MarkdownTextViewCoordinator;
class ProviderRegistration;

// Swaps the figure's picture: stores `data` in the paper's media under a new
// name ("media/" + eight hexadecimal digits + "." + extension) and replaces
// the figure's character by a new attachment with the same caption, number
// and element id, bound to `source` (none: unbound). With `undoable` the
// change is one undo step; without, it is not recorded. The Markdown is
// written at once. False, with nothing written, when the figure is not in the
// editor's text.
bool replaceFigureImage(MarkdownTextViewCoordinator& coordinator, const std::shared_ptr<FigureTextAttachment>& figure,
    const QByteArray& data, const QString& fileExtension, const std::optional<FigureSource>& source, bool undoable);

class ElementHandlers final : public ElementRenumbering, public FigureMenuProvider {
public:
    explicit ElementHandlers(MarkdownTextViewCoordinator* coordinator);
    ElementHandlers(const ElementHandlers&) = delete;
    ElementHandlers& operator=(const ElementHandlers&) = delete;

    // Registers every interface and effect on `registry`; the handlers are
    // registered while the receipts live.
    void registerOn(EditorProviderRegistry& registry, std::vector<ProviderRegistration>& receipts);

    void renumberElementsNow() override;
    QMenu* figureMenu(TextRange figure, QWidget* parent) override;

    // The range the last figure menu was made for.
    std::optional<TextRange> figureMenuRange() const { return m_figureMenuRange; }

    // Asks for a picture file for the figure (a window-modal file dialog) and
    // replaces the figure's picture with it, unbound. A cancelled dialog or an
    // unreadable file changes nothing.
    void chooseReplacementImage(const std::shared_ptr<FigureTextAttachment>& figure);

private:
    using Handler = void (ElementHandlers::*)(const ElementRequest&);
    class Effect final : public ElementRequestEffect {
    public:
        Effect(ElementHandlers& owner, Handler handler)
            : m_owner(owner)
            , m_handler(handler)
        {
        }
        void apply(const ElementRequest& request) override { (m_owner.*m_handler)(request); }

    private:
        ElementHandlers& m_owner;
        Handler m_handler;
    };

    void figureReplaceRequested(const ElementRequest& request);
    void abstractSetLanguage(const ElementRequest& request);
    void abstractAdd(const ElementRequest& request);
    std::shared_ptr<FigureTextAttachment> figureAtMenuRange() const;

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    std::optional<TextRange> m_figureMenuRange;
    bool m_renumbering = false;
    Effect m_figureReplace{*this, &ElementHandlers::figureReplaceRequested};
    Effect m_abstractSetLanguage{*this, &ElementHandlers::abstractSetLanguage};
    Effect m_abstractAdd{*this, &ElementHandlers::abstractAdd};
};

} // namespace lumivarka
