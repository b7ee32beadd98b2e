#pragma once

// The cross-reference popover: the targets a cross-reference chip may point
// at, as a pop-up list under the chip with its current target checked.
// Choosing an entry emits its id. Main thread.

#include "inline/CrossReferenceTargets.h"

#include <QMenu>

namespace lumivarka {

class CrossReferencePopover final : public QMenu {
    Q_OBJECT
public:
    CrossReferencePopover(const QList<CrossReferenceTarget>& targets, const QString& currentID, QWidget* parent);

Q_SIGNALS:
    void targetChosen(const QString& id);
};

} // namespace lumivarka
