#pragma once

// Which of a reference's open fields matter for each kind of work: the inputs
// the reference form offers beside type, key, authors, title and year, and
// the fields that name the work's container (its journal, book, event,
// publisher or institution).
//
// Constant tables; safe on any thread.

#include "model/Reference.h"
#include "model/ReferenceType.h"

#include <QList>
#include <QString>

namespace lumivarka {

struct ReferenceFieldSlot {
    // The extra control attached to an input.
    enum class Accessory { none, doi, url };

    // The entry of Reference::fields this input edits.
    QString field;
    QString label;
    // May be empty.
    QString placeholder;
    bool isMultiline = false;
    Accessory accessory = Accessory::none;

    bool operator==(const ReferenceFieldSlot&) const = default;

    // The type-specific inputs of the kind, in order, followed by its common
    // tail (DOI, URL, possibly the access date, and the note). Never empty.
    static QList<ReferenceFieldSlot> slots(ReferenceType type);
    // Whether the kind's inputs include one for `field`.
    static bool hasSlot(ReferenceType type, QStringView field);
};

// The text of the reference's container: the first of its kind's container
// fields that holds a non-empty value (nothing is trimmed), or the empty text.
// A reference of an unrecognised kind is read like a journal article.
QString containerTitle(const Reference& reference);

} // namespace lumivarka
