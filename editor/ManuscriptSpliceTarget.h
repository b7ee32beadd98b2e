#pragma once

// ManuscriptSpliceTarget — where the editor's Markdown goes when the editor
// knows what an edit changed: the new manuscript together with the splices
// that take the manuscript last written to it, so that the paper's CRDT
// records the edit as it happened instead of diffing the whole text.
// Registered on the window's EditorProviderRegistry by the window that
// holds the paper; without one the editor writes through its binding alone.
// Main thread.

#include "model/TextSplice.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace lumivarka {

class ManuscriptSpliceTarget {
public:
    virtual ~ManuscriptSpliceTarget() = default;
    // False when the paper of `documentID` is not this target's: the editor
    // writes through its binding then.
    virtual bool spliceManuscript(const QUuid& documentID, const QString& markdown, const QList<TextSplice>& splices)
        = 0;
};

} // namespace lumivarka
