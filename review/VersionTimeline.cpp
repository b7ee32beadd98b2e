/*
 * Turns the paper's revision list into rows ready for display, and switches tracking and the
 * comparison on and off. It keeps no state: rows() copies what it needs, so rows must be asked for
 * again after a change. select() relies on the canOpen that rows() worked out.
 */
#include "review/VersionTimeline.h"

#include "document/PaperDocument.h"
#include "document/VersionHistory.h"
#include "platform/PreferencesStore.h"
#include "review/CommentAuthors.h"
#include "review/ReviewLabels.h"
#include "review/RevisionViewing.h"

using namespace Qt::StringLiterals;

namespace lumivarka::versionTimeline {

bool isTracking(const PaperDocument& document)
{
    return document.trackHistory() || document.isShared();
}

QList<TimelineRow> rows(const PaperDocument& document, const RevisionViewing* viewing)
{
    const QList<SavedRevision>& revisions = document.revisions();
    const HistoryContext context = commentAuthors::historyContext(document);
    const std::optional<SavedRevision> shown
        = viewing != nullptr ? viewing->viewingRevision() : std::optional<SavedRevision>();
    QList<TimelineRow> result;
    // Walks backwards while index keeps the position in the oldest-first list: three revisions
    // give rows 2, 1, 0. The index is signed, so an empty list starts at -1 and gives no rows.
    for (qsizetype index = revisions.size() - 1; index >= 0; --index) {
        const SavedRevision& revision = revisions[index];
        TimelineRow row;
        row.revision = revision;
        row.index = index;
        row.isCurrent = index == revisions.size() - 1;
        const bool hasHeads = !revision.headsBase64.isEmpty();
        row.canOpen = !row.isCurrent && hasHeads;
        // The current version is emphasised even without heads, though it can never be opened.
        row.isEmphasised = row.isCurrent || hasHeads;
        row.isSelected = shown.has_value() && shown->id == revision.id;
        row.author
            = authorDisplayName(revision.authorID, context, document.participants(), PreferencesStore::standard());
        // Unnamed collaborators are told apart by their actors.
        row.authorColor = reviewLabels::authorColor(row.author == u"Collaborator"_s ? revision.authorID : row.author);
        // The change is measured from the next older revision; the oldest has none, so 250 words
        // there read "+250 words".
        row.delta = reviewLabels::wordDeltaLabel(
            revision.wordCount, index > 0 ? std::optional(revisions[index - 1].wordCount) : std::nullopt);
        row.time = row.isCurrent ? u"Current"_s : reviewLabels::relativeTimeLabel(revision.timestamp);
        row.help = row.isCurrent ? u"The paper as it is now."_s
            : row.canOpen        ? u"Show what changed since this version."_s
                                 : u"Saved before Lumivarka kept the text of each version — it can't be shown."_s;
        result.append(row);
    }
    return result;
}

void startTracking(PaperDocument& document)
{
    // Set first, so that the refresh already runs with tracking on.
    document.setTrackHistory(true);
    document.refreshSnapshotMirrorNow();
}

void stopTracking(PaperDocument& document, RevisionViewing* viewing)
{
    document.setTrackHistory(false);
    // Cleared before the refresh, so that it runs without the dropped versions.
    document.revisions().clear();
    document.refreshSnapshotMirrorNow();
    if (viewing != nullptr)
        viewing->setViewingRevision(std::nullopt);
}

void select(const TimelineRow& row, RevisionViewing& viewing)
{
    const std::optional<SavedRevision> shown = viewing.viewingRevision();
    // Compared by id, since both sides are copies of the revision.
    if (row.canOpen && !(shown.has_value() && shown->id == row.revision.id))
        viewing.setViewingRevision(row.revision);
    else
        viewing.setViewingRevision(std::nullopt);
}

} // namespace lumivarka::versionTimeline
