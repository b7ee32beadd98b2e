#pragma once

// CitedReferences — which of the library's references a manuscript cites,
// in the order of their first citation, and which cited keys the library
// lacks (those come out broken in exports). Keys match as whole texts, so a
// key that differs from a library key only in letter case is missing; of
// several library entries with one key the first counts.
//
// Pure functions of their arguments; any thread.

#include "model/Reference.h"

#include <QList>
#include <QStringList>
#include <QStringView>

namespace lumivarka {

struct CitedReferences {
    QList<Reference> items;
    QStringList unresolved;

    static CitedReferences find(QStringView manuscript, const QList<Reference>& library);

    // The second line of a cited reference's row: the first author's family
    // name, the year and the title, those present joined with " · ";
    // "Untitled reference" when none is.
    static QString summary(const Reference& reference);
};

} // namespace lumivarka
