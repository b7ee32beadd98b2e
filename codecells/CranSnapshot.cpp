#include "codecells/CranSnapshot.h"

#include <QTimeZone>

namespace lumivarka {

std::optional<QString> cranSnapshotRepository(const ComputeEnvironment& environment, ComputeLanguage language)
{
    if (language != ComputeLanguage::r || !environment.rLock.has_value() || !environment.rLockAt.has_value())
        return std::nullopt;
    // The snapshot is named by its UTC day, whatever the writer's time zone.
    const QDate day = environment.rLockAt->toDateTime().toTimeZone(QTimeZone::utc()).date();
    if (!day.isValid())
        return std::nullopt;
    return cranSnapshotBase.toString() + QString::asprintf("/cran/%04d-%02d-%02d", day.year(), day.month(), day.day());
}

} // namespace lumivarka
