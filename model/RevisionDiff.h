#pragma once

// What restoring an earlier revision of the manuscript would change.
//
// Both texts are cut into word and white-space tokens and compared with a
// shortest edit script; the result is a list of runs, each saying whether its
// text stays, would be removed by the restore, or would be brought back by it.
// Reading the `same` and `broughtBack` runs in order gives the revision's text;
// reading `same` and `removedByRestore` gives the current text. No run is
// empty and neighbouring runs never share a kind.

#include "platform/RawEnum.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace lumivarka {

enum class RevisionDiffKind { same, removedByRestore, broughtBack };

template <>
struct EnumInfo<RevisionDiffKind> {
    static constexpr std::array table{
        EnumCase{RevisionDiffKind::same, u"same"},
        EnumCase{RevisionDiffKind::removedByRestore, u"removedByRestore"},
        EnumCase{RevisionDiffKind::broughtBack, u"broughtBack"},
    };
};

struct RevisionDiffSegment {
    QString text;
    RevisionDiffKind kind = RevisionDiffKind::same;

    friend bool operator==(const RevisionDiffSegment&, const RevisionDiffSegment&) = default;
};

namespace RevisionDiff {

// Maximal runs of characters (grapheme clusters) that are all white space or
// all not; joined together they give the text back exactly.
QList<QString> tokens(QStringView text);

// The runs of a restore from `old` (the revision) over `current`. Where the
// texts differ, the revision's tokens come first, then the current text's.
QList<RevisionDiffSegment> segments(QStringView old, QStringView current);

} // namespace RevisionDiff

} // namespace lumivarka
