#pragma once

// Keeps a manuscript's element ids in the form of their elements' kinds.
//
// Everything that meets an element id learns the element's kind from the id
// (ElementID.h). When a paper opens, each figure, equation or table whose id
// does not have the form of its own kind gets a fresh id of the right form,
// and its id marker and every cross-reference "[#old]" follow. A manuscript
// whose ids all fit comes back unchanged.
//
// One id on elements of different kinds: the elements of one kind keep the id
// and its cross-references (the kind the id's form names, when such an
// element exists; else the kind of the first element that carries it); the
// elements of each other kind get one fresh id per kind, written only into
// their own markers. Each id then names elements of one kind.

#include "markdown/Document.h"
#include "model/ReferenceKind.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace lumivarka::ElementIDCanonicalizer {

struct Element {
    QString id;
    ReferenceKind kind;

    friend bool operator==(const Element&, const Element&) = default;
};

// The manuscript with every misfitting id renamed. Never fails; a text that
// cannot be parsed (only a text over markdown::Document::maximumInputSize)
// comes back unchanged.
QString canonicalize(const QString& manuscript);

// One entry per top-level figure, equation or table that an id marker names,
// in document order, whatever the id's form.
QList<Element> elementIDs(const markdown::Document& document);

// `text` with every id marker of `oldID` ("<!--", white space,
// "lumivarka-id:", white space, the id, white space, "-->") and every
// cross-reference "[#" + oldID + "]" rewritten to `newID`, code blocks
// included. White space in the marker stays as written. Both ids are taken
// literally, not as patterns.
QString rename(QStringView oldID, QStringView newID, const QString& text);

} // namespace lumivarka::ElementIDCanonicalizer
