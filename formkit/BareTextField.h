#pragma once

// The look of a text field set into running text (a title line, a caption):
// plain text only, no frame and no scroll bars, wrapped at the widget's width
// (at words, inside a word wider than the line), Tab moving the focus on.
// The owner still chooses its margins, background and size policy.

class QTextEdit;

namespace lumivarka {

void makeBareTextField(QTextEdit& field);

} // namespace lumivarka
