#pragma once

// ControllerMirroring — the selection's state mirrored into the window's
// EditorController: emptiness, selection, block selection, the active
// inline styles, heading level, list kind and quote; while an abstract's
// own editor has the focus, that editor's state instead.
//
// Owned by the MarkdownTextViewCoordinator; main thread only.

namespace lumivarka {

class AbstractStyleSource;
class MarkdownTextViewCoordinator;

class ControllerMirroring {
public:
    explicit ControllerMirroring(MarkdownTextViewCoordinator& coordinator);
    ControllerMirroring(const ControllerMirroring&) = delete;
    ControllerMirroring& operator=(const ControllerMirroring&) = delete;

    void refresh();
    // The abstract editor that has the keyboard focus, when one does.
    AbstractStyleSource* editingAbstractContainer() const;

private:
    MarkdownTextViewCoordinator& m_coordinator;
};

} // namespace lumivarka
