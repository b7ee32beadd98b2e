#pragma once

// GroupAddRow — a free-standing add button: "+" and the semibold title
// centred in the accent colour on a lightly filled, outlined rounded box that
// is clickable across its whole width. Main thread only.

#include "formkit/PressableButton.h"

namespace lumivarka {

class GroupAddRow final : public PressableButton {
    Q_OBJECT
public:
    explicit GroupAddRow(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;
};

} // namespace lumivarka
