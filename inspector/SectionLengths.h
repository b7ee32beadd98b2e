#pragma once

// SectionLengths — the measured length of each section that has a length
// target, for the outline's readouts.
//
// Targets are stored under a heading's title as the outline shows it, and
// the readouts are placed by the outline's ordinals; the text of a section
// comes from the line scan. The two are joined by the line a heading starts
// on, so a heading the two readings title differently ("Using C#", whose
// closing "#" the line scan drops) still finds its target, and a heading one
// of them does not see gets no readout rather than another section's.
//
// Pure functions of their arguments; any thread.

#include "inspector/outline/OutlineNavigation.h"
#include "model/LengthCount.h"
#include "model/LengthLimit.h"

#include <QHash>
#include <QMap>

namespace lumivarka::SectionLengths {

struct Entry {
    LengthCount count;
    LengthLimit target;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// By outline ordinal. A section's text is its lines after the heading up to
// the next heading of the same or a higher level, subsections included.
QHash<int, Entry> measure(QStringView manuscript, DocumentLanguage language, const QMap<QString, LengthLimit>& targets,
    const QList<OutlineItem>& sections);

// Whether a count goes past its target, in the target's unit; reaching the
// target exactly does not.
bool exceeds(const LengthCount& count, const LengthLimit& target);

} // namespace lumivarka::SectionLengths
