#pragma once

// The fixed words a paper prints around the user's text, in its document
// language. The tables are part of the program: there are no resource files and
// no fallback to the system language. DocumentLabels picks from them.

#include "model/ContributorRole.h"
#include "model/DocumentLanguage.h"
#include "model/ReferenceKind.h"

#include <QMap>
#include <QString>

namespace lumivarka {

struct ExportLabels {
    QString contents;
    QString figures;
    QString tables;
    QString references;
    QString abstract;
    QString keywords;
    QString published;
    QString reference; // a cross-reference to something that is no figure, table or equation
    QString section; // a cross-reference to a section
    QString preprintNotice;
    QString figurePlaceholder; // stands in for a figure without an image
    QString imageNotFound; // stands in for a figure whose file is missing

    friend bool operator==(const ExportLabels&, const ExportLabels&) = default;
};

struct KindName {
    QString full;
    QString abbreviated;

    friend bool operator==(const KindName&, const KindName&) = default;
};

// A supplement's label begins with the noun, or the abbreviation when labels
// are abbreviated; `heading` titles the supplementary-material section.
struct SupplementLabels {
    QString noun;
    QString abbreviation;
    QString heading;
    QString providedSeparately;

    friend bool operator==(const SupplementLabels&, const SupplementLabels&) = default;
};

struct RoleName {
    QString singular;
    QString plural;

    friend bool operator==(const RoleName&, const RoleName&) = default;
};

// The language's name in that language ("Deutsch"), as menus list it.
QString languageOwnName(DocumentLanguage language);

// The tables live as long as the program.
const ExportLabels& exportLabels(DocumentLanguage language);
const QMap<ReferenceKind, KindName>& kindNames(DocumentLanguage language);
const SupplementLabels& supplementLabels(DocumentLanguage language);
const QMap<ContributorRole, RoleName>& roleNames(DocumentLanguage language);

} // namespace lumivarka
