#pragma once

// Normal forms of the public identifiers of a work (DOI, PubMed id, arXiv id,
// ISBN), under which two references are recognised as the same work whatever
// way each was written: a resolver link or a bare DOI, an ISBN-10 or its
// ISBN-13, a versioned or unversioned arXiv id.
//
// Pure functions, callable from any thread.

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

// Trimmed, lower-cased, without the first of the prefixes "https://doi.org/",
// "http://doi.org/", "https://dx.doi.org/", "http://dx.doi.org/", "doi:" that
// it starts with (only that one), and without " .,;" at both ends. Possibly
// empty.
QString normalizedDOI(QStringView text);

// The decimal digits (of any script) and "X" of the upper-cased text, in
// order: what is left of an ISBN once its hyphens, spaces and prefix go.
QString isbnCharacters(QStringView text);

// The ISBN as 13 characters: the decimal digits and "X" of the upper-cased
// text; 13 of them are taken as they are (no checksum test), 10 become "978",
// the first nine and a fresh ISBN-13 check digit. Any other count gives nothing.
std::optional<QString> isbn13(QStringView text);

// The arXiv id inside an arXiv DOI ("10.48550/arxiv.2101.12345v2" gives
// "2101.12345v2"); nothing for any other DOI. Expects a normalised DOI.
std::optional<QString> arxivIdFromNormalizedDOI(QStringView normalizedDoi);

// The id without a trailing version ("2101.12345v2" gives "2101.12345").
QString removingArxivVersion(QStringView arxivId);

// The decimal digits of the text (of any script), in order ("PMID 12345"
// gives "12345").
QString numericCharacters(QStringView text);

} // namespace lumivarka
