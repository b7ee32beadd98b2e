#pragma once

// What the header above a paper's text shows, worked out from the title page
// without any widgets: which logo file, at what size, and the label-and-value
// lines of the title page's remaining fields. The header view
// (TitlePageHeader.h) only draws these. Pure functions, any thread.

#include "model/DocumentLabels.h"
#include "model/DocumentLanguage.h"
#include "model/MetadataField.h"
#include "model/TitlePage.h"

#include <QFont>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace lumivarka::TitlePageHeaderContent {

// The logo path the header shows: in the dark appearance the distinct dark
// logo first; then the logo; then the distinct dark logo in either
// appearance, so a paper with only a dark logo shows it everywhere.
std::optional<QString> logoReference(const TitlePage& titlePage, bool darkAppearance);

// The media file name a logo path points at: its last path component.
QString logoFileName(const QString& reference);

// A logo is never enlarged and fits inside 200 × 36 keeping its aspect ratio;
// each side is rounded to whole points, halves away from zero. An image with
// a side of 0 or less is shown at 0 × 0.
QSize logoDisplaySize(QSizeF imageSize);

// Whether a field is one of the header's properties lines: not a logo, dark
// logo or subtitle (the header shows those elsewhere), and not blank in both
// label and value.
bool showsInHeaderProperties(const MetadataField& field);

struct PropertyLine {
    // Empty when the line is the value alone.
    QString label;
    QString value;

    friend bool operator==(const PropertyLine&, const PropertyLine&) = default;
};

// The properties lines in the fields' stored order. A label that names a
// known kind shows that kind's label in the paper's language; any other
// label shows itself, trimmed. A date value shows in the language's long
// style when it reads as a date, else as written.
QList<PropertyLine> propertyLines(const TitlePage& titlePage, DocumentLanguage language);

struct ContributorLine {
    QString heading; // upper case
    QString names; // joined by " · "
    friend bool operator==(const ContributorLine&, const ContributorLine&) = default;
};

// The people of a study protocol who are not its authors, one line per group:
// investigators, collaborators and the sponsor, headed in the paper's
// language. A site without people stands for itself by its first address
// line. Nothing for a paper that is not a protocol.
QList<ContributorLine> contributorLines(const TitlePage& titlePage, const DocumentLabels& labels);

// `names` as it shows in `font` on lines `width` pixels wide, at most
// `maxLines` of them: the text as it is when it fits, else cut at the end
// of the last line with an ellipsis.
QString namesWithinLines(const QString& names, const QFont& font, int width, int maxLines = 2);

} // namespace lumivarka::TitlePageHeaderContent
