#pragma once

// FigureMenuProvider — the context menu of a figure in the text and the tap on
// its badge. Implemented by the figure elements; registered on the window's
// EditorProviderRegistry. Without it a figure gets the text's standard menu.
// Main thread.

#include "richtext/TextStorage.h"

#include <QPoint>

class QMenu;
class QWidget;

namespace lumivarka {

class FigureMenuProvider {
public:
    virtual ~FigureMenuProvider() = default;
    // The menu for the figure character at `figure`, owned by `parent`; none
    // leaves the standard menu.
    virtual QMenu* figureMenu(TextRange figure, QWidget* parent) = 0;
};

} // namespace lumivarka
