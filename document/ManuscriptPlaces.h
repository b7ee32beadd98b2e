#pragma once

// Where a place in the manuscript went when another copy's changes were
// merged into it. Two copies that both typed a space at one place hold two
// equal spaces side by side: a diff of the texts before and after cannot
// tell which is whose, the characters themselves can. Main thread.

#include <QString>

#include <optional>

namespace lumivarka {

class ManuscriptPlaces {
public:
    virtual ~ManuscriptPlaces() = default;

    // Where scalar offset `offset` of `before` is in `after`, when `before`
    // is the manuscript as it was just before the last merge and `after` the
    // manuscript that merge made; nothing otherwise.
    virtual std::optional<qsizetype> placeAfterMerge(
        const QString& before, const QString& after, qsizetype offset) const = 0;
};

} // namespace lumivarka
