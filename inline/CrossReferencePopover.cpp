#include "inline/CrossReferencePopover.h"

#include "model/Supplement.h"

namespace lumivarka {

CrossReferencePopover::CrossReferencePopover(
    const QList<CrossReferenceTarget>& targets, const QString& currentID, QWidget* parent)
    : QMenu(parent)
{
    bool afterElements = false;
    for (const CrossReferenceTarget& target : targets) {
        const bool isSupplement = Supplement::isAnchor(target.id);
        if (isSupplement && afterElements)
            addSeparator();
        afterElements = !isSupplement;
        QAction* action = addAction(target.label);
        action->setCheckable(true);
        action->setChecked(target.id == currentID);
        action->setData(target.id);
        connect(action, &QAction::triggered, this, [this, id = target.id] { Q_EMIT targetChosen(id); });
    }
}

} // namespace lumivarka
