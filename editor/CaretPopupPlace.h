#pragma once

// Where a popup that belongs to the caret opens: the pickers that insert at
// the caret (cross-references, values, citations) all open by this one rule,
// so the writer's eyes stay on the line they are writing.

#include <QPoint>
#include <QRect>
#include <QSize>

class QTextEdit;

namespace lumivarka {

// Where a popup of `size` goes for `caret` (global coordinates): its left
// edge at the caret, `gap` below the caret's line; above the line where
// there is no room below and room above; moved to stay inside `frame`
// (global), however large the popup.
QPoint caretPopupPlace(QRect caret, QSize size, QRect frame, int gap = 4);

// The same for the caret of `text`, inside its window and the screen the
// window is on.
QPoint caretPopupPlace(const QTextEdit& text, QSize size, int gap = 4);

} // namespace lumivarka
