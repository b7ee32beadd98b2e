#pragma once

// The title block of a paper: title, authors as free text and as records, the
// free-text affiliation and the document's own metadata fields. The fields'
// meanings (subtitle, running title, logos …) come from their labels, so the
// accessors here look fields up by kind rather than by stored position.

#include "model/AuthorEntry.h"
#include "model/MetadataField.h"
#include "model/MetadataKind.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace lumivarka {

struct TitlePage {
    QString title;
    QString authors;
    QString affiliation;
    // In byline order.
    QList<AuthorEntry> structuredAuthors;
    // In the user's order.
    QList<MetadataField> customFields;

    bool operator==(const TitlePage&) const = default;

    // The first value of a field of this kind that is not blank after trimming
    // white space and line breaks, trimmed; blank fields are stepped over.
    std::optional<QString> value(MetadataKind kind) const;

    // The value of the first subtitle field as typed (untrimmed, possibly
    // blank); the empty text when there is none.
    QString subtitle() const;
    // An empty text removes the first subtitle field; otherwise the first
    // subtitle field takes the text (keeping its label and id), or a field
    // labelled "Subtitle" is appended.
    void setSubtitle(const QString& text);

    // The first non-blank running-title field, else the title, both trimmed of
    // white space and line breaks; nothing when both are blank.
    std::optional<QString> runningTitle() const;

    // The dark logo, unless it is missing or repeats the light logo.
    std::optional<QString> distinctDarkLogo() const;

    // Each key on its own: texts fall back to empty; the two lists are read
    // element by element, stepping over elements that cannot be read. Only a
    // value that is not an object fails.
    static std::optional<TitlePage> fromJson(const QJsonValue& source);
    QJsonObject toJson() const;
};

} // namespace lumivarka
