#pragma once

// FigureCodeOutputs — figures fed by the image outputs of code cells:
//   - "Connect to Code Output…" of a figure pops up a menu of every image
//     output of the paper's cells, in text order ("Python cell 2 · output 3";
//     a single disabled "No outputs available" when there is none). Picking
//     a Python or R output puts its bytes in the figure bound to that output
//     (language and 0-based position among that language's image outputs);
//     picking a LaTeX output puts the cell's LaTeX typeset as a one-page PDF,
//     unbound. Both are one undo step;
//   - after a run of a language, every figure bound to an output of that
//     language whose bytes changed shows the new output, without an undo
//     step.
// The picture swap itself is replaceFigureImage (ElementHandlers.h).
//
// One per editor, made by the element layer's root object for the editor;
// registered on the window's provider registry (BoundFigureRefresh and the
// effect of the element action figureUseCodeOutput) while the receipts live.
// Main thread.

#include "editor/BoundElementRefresh.h"
#include "editor/ElementRequest.h"
#include "manuscript/FigureSource.h"
#include "model/ComputeLanguage.h"

#include <QByteArray>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTextDocument;

namespace lumivarka {

class EditorProviderRegistry;
class FigureTextAttachment;
class MarkdownTextViewCoordinator;
class ProviderRegistration;

// One image output a figure can show, as the code output menu offers it.
struct CodeOutputChoice {
    QString title; // "Python cell 1", "Python cell 2 · output 3"
    QByteArray data; // the output's bytes as the cell keeps them
    std::optional<QString> latex; // a LaTeX cell's source
    std::optional<FigureSource> source; // a Python or R output's binding
};

// Every image output of the cells of `document`, in text order. Only cells
// with an image output count in the cell numbers, across languages.
std::vector<CodeOutputChoice> codeOutputChoices(const QTextDocument& document);

class FigureCodeOutputs final : public QObject, public BoundFigureRefresh, public ElementRequestEffect {
public:
    explicit FigureCodeOutputs(MarkdownTextViewCoordinator* coordinator, QObject* parent = nullptr);
    ~FigureCodeOutputs() override;

    void registerOn(EditorProviderRegistry& registry, std::vector<ProviderRegistration>& receipts);

    // The code output menu for `figure`; picking an item acts on that figure.
    std::unique_ptr<QMenu> makeCodeOutputMenu(const std::shared_ptr<FigureTextAttachment>& figure);
    // Pops the menu up under the figure; nothing when it is not in this
    // editor's text.
    void showCodeOutputMenu(const std::shared_ptr<FigureTextAttachment>& figure);
    // The menu popped up last, while it is open.
    QMenu* openCodeOutputMenu() const { return m_menu; }

    // Puts a chosen output in `figure` as one undo step.
    void useCodeOutput(const std::shared_ptr<FigureTextAttachment>& figure, const CodeOutputChoice& choice);

    struct BoundFigure {
        std::shared_ptr<FigureTextAttachment> figure;
        QString languageRaw;
        qsizetype outputIndex = 0;
    };
    struct OutputsAndFigures {
        QList<QByteArray> outputs; // the image outputs of the language's cells, joined in text order
        std::vector<BoundFigure> figures; // the figures bound to the language, in text order
    };
    OutputsAndFigures codeOutputsAndBoundFigures(ComputeLanguage language) const;

    // BoundFigureRefresh.
    void refreshFiguresFromCodeOutputs(ComputeLanguage language) override;

    // The effect of figureUseCodeOutput.
    void apply(const ElementRequest& request) override;

private:
    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    QPointer<QMenu> m_menu;
};

} // namespace lumivarka
