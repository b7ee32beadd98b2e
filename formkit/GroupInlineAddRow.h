#pragma once

// GroupInlineAddRow — an add button that looks like a row of its group (plus
// circle and title in the accent colour); clicking emits clicked().
// Main thread only.

#include "formkit/PressableButton.h"

namespace lumivarka {

class GroupInlineAddRow final : public PressableButton {
    Q_OBJECT
public:
    explicit GroupInlineAddRow(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;
};

} // namespace lumivarka
