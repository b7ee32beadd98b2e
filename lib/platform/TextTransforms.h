#pragma once

// Script and accent transforms of text, backed by ICU.
//
// Used where a text must become something an ASCII-minded reader or a search
// can match: citation keys built from authors' names, slugs, search over
// titles in any script.

#include <QLocale>
#include <QString>

#include <optional>

namespace lumivarka::icu {

// The text in Latin script (ICU's "Any-Latin": "Μιχαήλ" -> "Michaḗl",
// "東京" -> "dōng jīng"). Latin text passes through unchanged; accents stay.
// Nothing when ICU cannot build or run the transform.
std::optional<QString> toLatin(const QString& text);

// The text without its combining marks: decomposed, every nonspacing mark
// (category Mn) dropped, composed again ("Ångström" -> "Angstrom"). Letters
// that are not a base letter plus a mark keep their form ("ø", "ł", "ß").
// Nothing when ICU's normaliser is unavailable.
std::optional<QString> strippingDiacritics(const QString& text);

// A key under which texts that differ only in case or accents compare equal:
// case-folded (with the dotted and dotless i of Turkish and Azerbaijani for
// those locales), then stripped of combining marks, in composed form. For
// comparing and searching only; never shown to the user.
QString foldCaseAndDiacritics(const QString& text, const QLocale& locale);

} // namespace lumivarka::icu
