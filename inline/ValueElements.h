#pragma once

// ValueElements — the live value pills of one editor: hovering a pill lights
// the code cell that defines its value, "Reveal Source" expands that cell and
// brings it into view, a click opens the value popover whose display changes
// re-render every pill of the same expression (one undo step) and write the
// Markdown at once, Recompute re-runs the defining cell, and stale values
// are marked (ValueStaleness).
//
// Made once per editor view, as its child; everything it installs ends with
// it. Runs go to the editor's CodeRunProvider; without one, Recompute shows
// disabled. Main thread.

#include "inline/ValuePillPopover.h"
#include "inline/ValueSourceCells.h"
#include "inline/ValueStaleness.h"
#include "model/ValueDisplay.h"
#include "richtext/TextStorage.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace lumivarka {

class CodeRunProvider;
class MarkdownTextView;
class MarkdownTextViewCoordinator;
class TextAttachment;

class ValueElements final : public QObject {
    Q_OBJECT
public:
    explicit ValueElements(MarkdownTextView* editor);
    ~ValueElements() override;

    ValueStaleness& staleness() { return *m_staleness; }
    ValuePillPopover* popover() const { return m_popover; }
    // The cell lit for the hovered pill, while it lives.
    std::shared_ptr<TextAttachment> litSourceCell() const { return m_litCell.lock(); }

    void highlightValueSource(std::optional<int> location);
    void revealValueSource(TextRange pill);
    void presentValuePillPopover(TextRange pill, QRect rect);
    void applyDisplayToValuePills(const ValueDisplay& display, const QString& expression, ComputeLanguage language);
    // False when no cell defines the pill or nothing runs code.
    bool recomputeValueSource(TextRange pill);

private:
    CodeRunProvider* runner() const;
    bool canRunCode() const;

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    ValueStaleness* m_staleness = nullptr;
    std::weak_ptr<TextAttachment> m_litCell;
    bool m_hasLitCell = false;
    QPointer<ValuePillPopover> m_popover;
};

} // namespace lumivarka
