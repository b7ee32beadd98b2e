#pragma once

// StructureStartView — what an empty paper shows in place of an empty page:
// an invitation to start typing, or to lay down the sections of a common
// article type from the menu "Choose a Structure" (titles in the paper's
// language).
//
// apply() is what a choice does: on a paper whose body (outside abstracts)
// is blank it stores the preset's section length targets (replacing targets
// of the same titles, keeping the others) and has the editor append the
// preset's headings, after an abstract when the paper has none yet, as one
// undo step; on a paper with text it beeps and changes nothing. The targets
// stay when the step is undone. Main thread only.

#include "model/DocumentLanguage.h"
#include "model/StructurePreset.h"

#include <QWidget>

class QToolButton;
class QMenu;

namespace lumivarka {

class EditorController;
class PaperContent;

class StructureStartView final : public QWidget {
    Q_OBJECT
public:
    explicit StructureStartView(DocumentLanguage language, QWidget* parent = nullptr);

    QMenu* presetMenu() const { return m_menu; }

    // False (after a beep) when the paper's body is not blank.
    static bool apply(PaperContent& paper, EditorController& controller, StructurePreset preset);

Q_SIGNALS:
    void chosen(lumivarka::StructurePreset preset);

private:
    QToolButton* m_button = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace lumivarka
