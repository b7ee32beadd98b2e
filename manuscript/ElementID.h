#pragma once

// Element ids: the names that figures, display equations and tables carry in
// the manuscript and that cross-references ("[#fig2]") cite.
//
// An id is written in a marker line before its element,
// "<!-- lumivarka-id: fig2 -->". An id names its kind when it is the kind's
// prefix ("fig", "eq", "tbl") followed by one or more numeric characters;
// every part of the system learns an element's kind from its id that way.
// Numbering and canonicalisation are in ElementNumbering.h and
// ElementIDCanonicalizer.h.

#include "model/ReferenceKind.h"

#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

// The id an id marker carries. `comment` is a whole line or one comment; it
// must be, after trimming white space and line breaks, "<!--" ... "-->" with
// an inside that (trimmed of spaces and tabs) begins "lumivarka-id:"
// (case-sensitive). The rest, trimmed of spaces and tabs, is the id; nothing
// when it is empty or holds any white space or line break.
std::optional<QString> elementIDFromComment(QStringView comment);

// The kind whose form the id has: its prefix, then one or more characters
// whose first scalar has a Unicode numeric type ("fig12", "tbl01", "eq٣").
// Nothing for "fig", "figure1", "fig1a", "Fig1" and the like.
std::optional<ReferenceKind> referenceKindFromElementID(QStringView id);

// The kind's prefix followed by the smallest n = 1, 2, ... (in decimal, no
// leading zeros) that is not in `existing`. Add the result to the set before
// asking for another.
QString newElementID(ReferenceKind kind, const QSet<QString>& existing);

} // namespace lumivarka
