#pragma once

// VersionTimeline — what the history tab of the review sidebar shows and
// does, without widgets: whether the paper keeps its version history, the
// rows of its saved versions (newest first) with what each row says, and
// turning tracking on and off.
//
// A shared paper keeps its history whatever its own flag says; its switch
// reads on and cannot be changed. Stopping discards the recorded versions
// (the next save writes the CRDT copy without history) and ends any
// comparison; the text and the comments stay.
//
// Main thread only.

#include "document/SavedRevision.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace lumivarka {

class PaperDocument;
class RevisionViewing;

struct TimelineRow {
    SavedRevision revision;
    qsizetype index = 0; // in the paper's list, oldest first
    bool isCurrent = false; // the newest version: the text as it is now
    bool canOpen = false; // an older version whose text this copy holds
    bool isEmphasised = false;
    bool isSelected = false;
    QString author; // "You", a participant's name or "Collaborator"
    QColor authorColor;
    QString delta; // the change in words from the version before
    QString time; // "Current" or the relative time
    QString help;
};

namespace versionTimeline {

// Tracking shows (the list) when the paper tracks its history or is shared.
bool isTracking(const PaperDocument& document);
// The rows, newest first.
QList<TimelineRow> rows(const PaperDocument& document, const RevisionViewing* viewing);
void startTracking(PaperDocument& document);
// After the user confirmed: off, the versions dropped, the comparison ended.
void stopTracking(PaperDocument& document, RevisionViewing* viewing);
// A click on a row: an openable row opens, or closes when it is the one
// shown; any other row ends the comparison.
void select(const TimelineRow& row, RevisionViewing& viewing);

} // namespace versionTimeline

} // namespace lumivarka
