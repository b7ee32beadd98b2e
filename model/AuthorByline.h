#pragma once

// The byline shown above the manuscript: each author in a short form with
// initials ("A.-L. M. van Dorp"), numbered by affiliation, and the distinct
// affiliation lines the numbers point to. Academic and courtesy titles are
// dropped; surname particles ("van", "de", "zu" …) stay with the surname.
// Pure text processing, no state.

#include "model/AuthorEntry.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace lumivarka::AuthorByline {

struct Author {
    // The short form of the name.
    QString name;
    // The name with spaces and tabs removed at both ends.
    QString fullName;
    // 1-based position of the author's affiliation line in the byline's list;
    // nothing when the author has no affiliation line.
    std::optional<int> affiliationIndex;

    bool operator==(const Author&) const = default;
};

// The authors in the order given, each with its affiliation number, and the
// affiliation lines in order of first appearance. Equal lines (compared
// exactly) share a number; an author whose short name is empty is left out and
// numbers nothing.
std::pair<QList<Author>, QList<QString>> build(const QList<AuthorEntry>& entries);

// The short form of a name: "Dr. Anna-Lena Maria van Dorp" gives
// "A.-L. M. van Dorp", "Dorp, Lena van" gives "L. Dorp". Initials keep the
// case the name has. A name of titles only stays as it is; a blank name gives
// the empty text.
QString shortName(QStringView name);

} // namespace lumivarka::AuthorByline
