#pragma once

// Line-level helpers shared by the section scan, the section edits and the
// abstracts-first reordering, which all read the manuscript as lines split
// at "\n" rather than through the Markdown parser.

#include "manuscript/AbstractSections.h"
#include "model/DocumentLanguage.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace lumivarka::internal {

// Follows code fences line by line: a trimmed line beginning with three or
// more backticks, else three or more tildes, opens a fence with that run as
// its marker; inside, a trimmed line beginning with the marker closes it.
class FenceTracker {
public:
    // Takes the next line, trimmed of spaces and tabs. True when it opens or
    // closes a fence or lies inside one.
    bool isFenceOrInside(QStringView trimmed);

private:
    QString m_marker;
};

// The line ranges of the manuscript's abstracts, in document order.
QList<LineRange> abstractLineRanges(QStringView manuscript, DocumentLanguage language);

} // namespace lumivarka::internal
