#pragma once

// EmbeddedElements — puts the live block element views into one editor: the
// code cell, abstract and figure views as hosted views of its text view
// (ElementViewHost), attachment adoption on its text core, the selection
// ring around the block the selection holds, and, on the window's provider
// registry, block insertion, element renumbering, the figure menu and the
// figure picture replacement, the figures fed by code outputs, the reveal of
// headings, citations, comment ranges and cross-reference targets, and the
// slide of moved blocks.
//
// Made once per editor view, as its child; everything it installs ends with
// it. Main thread.

#include "editor/ProviderRegistration.h"
#include "elements/AttachmentAdoption.h"
#include "elements/BlockInsertion.h"
#include "elements/BlockSelectionRing.h"
#include "elements/ElementHandlers.h"
#include "elements/ElementHandlersMoveSlide.h"
#include "elements/ElementHandlersReveal.h"
#include "elements/FigureCodeOutputs.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace lumivarka {

class MarkdownTextView;
class MarkdownTextViewCoordinator;

class EmbeddedElements final : public QObject {
    Q_OBJECT
public:
    explicit EmbeddedElements(MarkdownTextView* editor);
    ~EmbeddedElements() override;

    const BlockSelectionRing& selectionRing() const { return m_ring; }
    // Hides the text view's selection fill while the selection holds inline
    // chips only (they draw their own selected look); the ring keeps it hidden
    // while a block is ringed either way.
    void setChipsOnlySelection(bool chipsOnly);
    ElementReveal& reveal() { return m_reveal; }
    ElementMoveSlider& moveSlide() { return m_moveSlide; }
    FigureCodeOutputs& figureOutputs() { return m_figureOutputs; }

private:
    // The coordinator outlives the editor view by a turn of the event loop;
    // it must not keep an adopter that is gone.
    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    ElementAttachmentAdopter m_adopter;
    BlockSelectionRing m_ring;
    bool m_chipsOnlySelection = false;
    ElementBlockInsertion m_insertion;
    ElementHandlers m_handlers;
    ElementReveal m_reveal;
    ElementMoveSlider m_moveSlide;
    FigureCodeOutputs m_figureOutputs;
    // Last, so that the providers leave the registry before they go.
    std::vector<ProviderRegistration> m_registrations;
};

} // namespace lumivarka
