#pragma once

// Figures, display equations and tables numbered by kind in document order,
// and the test that tells a figure paragraph.
//
// Only the manuscript's top-level blocks count: a figure, table or equation
// inside a list or block quote is neither numbered nor given an id. An id
// marker (ElementID.h) in an HTML block waits, across any other blocks, for
// the next figure, table or equation, which takes it whatever its kind.

#include "markdown/Document.h"

#include <QMap>
#include <QString>

namespace lumivarka {

// A figure paragraph: exactly one of the paragraph's direct children is an
// image, and its direct text children, joined and trimmed of spaces and tabs,
// are empty. Other children (line breaks, emphasis, links, code, HTML) are not
// looked at; an image inside a link or emphasis is no direct child.
bool isLoneImageParagraph(markdown::Node paragraph);

// Element id -> number (from 1), counted separately for figures, equations
// and tables. Every element advances its kind's counter, with an id or
// without, so a number is the element's position among all of its kind. An
// id only counts when it has the form of some kind; an id given to several
// elements keeps the number of the last.
QMap<QString, int> elementNumbers(const markdown::Document& document);

} // namespace lumivarka
