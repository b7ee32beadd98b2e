#pragma once

// The kinds of metadata field a title page or an author can carry.
//
// A field stores only its label and value; its kind is recognised from the label
// each time it is needed, in any of the four document languages or through a
// synonym, so "Subtitle", "Untertitel" and "Sous-titre" all mean the same field.
// A label that names no kind is a custom field.

#include "model/DocumentLanguage.h"
#include "platform/RawEnum.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

enum class MetadataScope { author, document };

enum class MetadataKind {
    email,
    phone,
    website,
    department,
    role,
    equalContribution,
    presentAddress,
    degree,
    city,
    country,
    streetAddress,
    contribution,
    abstract,
    subtitle,
    articleType,
    keywords,
    date,
    doi,
    funding,
    conflictOfInterest,
    dataAvailability,
    acknowledgments,
    institution,
    license,
    runningTitle,
    logo,
    logoDark,
    sponsor,
    version,
};

template <>
struct EnumInfo<MetadataScope> {
    static constexpr std::array table{
        EnumCase{MetadataScope::author, u"author"},
        EnumCase{MetadataScope::document, u"document"},
    };
};

template <>
struct EnumInfo<MetadataKind> {
    static constexpr std::array table{
        EnumCase{MetadataKind::email, u"email"},
        EnumCase{MetadataKind::phone, u"phone"},
        EnumCase{MetadataKind::website, u"website"},
        EnumCase{MetadataKind::department, u"department"},
        EnumCase{MetadataKind::role, u"role"},
        EnumCase{MetadataKind::equalContribution, u"equalContribution"},
        EnumCase{MetadataKind::presentAddress, u"presentAddress"},
        EnumCase{MetadataKind::degree, u"degree"},
        EnumCase{MetadataKind::city, u"city"},
        EnumCase{MetadataKind::country, u"country"},
        EnumCase{MetadataKind::streetAddress, u"streetAddress"},
        EnumCase{MetadataKind::contribution, u"contribution"},
        EnumCase{MetadataKind::abstract, u"abstract"},
        EnumCase{MetadataKind::subtitle, u"subtitle"},
        EnumCase{MetadataKind::articleType, u"articleType"},
        EnumCase{MetadataKind::keywords, u"keywords"},
        EnumCase{MetadataKind::date, u"date"},
        EnumCase{MetadataKind::doi, u"doi"},
        EnumCase{MetadataKind::funding, u"funding"},
        EnumCase{MetadataKind::conflictOfInterest, u"conflictOfInterest"},
        EnumCase{MetadataKind::dataAvailability, u"dataAvailability"},
        EnumCase{MetadataKind::acknowledgments, u"acknowledgments"},
        EnumCase{MetadataKind::institution, u"institution"},
        EnumCase{MetadataKind::license, u"license"},
        EnumCase{MetadataKind::runningTitle, u"runningTitle"},
        EnumCase{MetadataKind::logo, u"logo"},
        EnumCase{MetadataKind::logoDark, u"logoDark"},
        EnumCase{MetadataKind::sponsor, u"sponsor"},
        EnumCase{MetadataKind::version, u"version"},
    };
};

// The English label, "Running title".
QString label(MetadataKind kind);
// The label in a document language; English gives label(kind).
QString label(MetadataKind kind, DocumentLanguage language);
// Name of the kind's icon in the symbol set the UI maps to its own icons.
QString symbolName(MetadataKind kind);
// Example text shown in an empty field of this kind.
QString placeholder(MetadataKind kind);

// The kind a label names: its English, German, French or Spanish label or a
// synonym, compared after trimming spaces and tabs (not line breaks) and
// lower-casing; exact matches only. Nothing for a custom label.
std::optional<MetadataKind> metadataKindFromLabel(QStringView label);

// The kinds offered in a scope, in declaration order: email to contribution for
// authors, subtitle to version for the title page. `abstract` is in neither.
QList<MetadataKind> metadataKinds(MetadataScope scope);

struct MetadataSynonyms {
    MetadataKind kind;
    QList<QString> labels;
};
// The further lower-case labels that name a kind, in table order.
const QList<MetadataSynonyms>& metadataKindSynonyms();

} // namespace lumivarka
