#pragma once

// EditorDismissButton — the text button that closes a drawer or sheet over
// the editor. Escape anywhere in its window clicks it, so a surface closes
// from the keyboard as from the mouse. Main thread only.

#include "formkit/PressableButton.h"

namespace lumivarka {

class EditorDismissButton final : public PressableButton {
    Q_OBJECT
public:
    explicit EditorDismissButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;
};

} // namespace lumivarka
