/*
 * Supplies the fixed English, German, French and Spanish words for papers. The four table
 * functions follow one scheme: a function-local static array holds one row per language, is built
 * on the first call, and is indexed with caseIndex(), and the caller gets a const reference to the
 * row instead of a copy. languageOwnName() stands apart, choosing by switch and returning a string
 * by value. Nothing inside a row names its language, so the order of the rows alone ties the words
 * to the right one.
 */
#include "model/LanguageLabels.h"

#include <array>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Indexed by the language's position in declaration order: en, de, fr, es.
template <typename T>
using PerLanguage = std::array<T, EnumInfo<DocumentLanguage>::table.size()>;

} // namespace

const ExportLabels& exportLabels(DocumentLanguage language)
{
    // The array takes its size from the enum's table, not from the rows written here. A language
    // added there without a row here would still compile, and its labels would be
    // value-initialized to empty strings; the same holds for the other tables below, where the row
    // would be an empty map or empty labels. Designated initializers must keep the order in which
    // ExportLabels declares its fields.
    static const PerLanguage<ExportLabels> tables{{
        {
            .contents = u"Contents"_s,
            .figures = u"Figures"_s,
            .tables = u"Tables"_s,
            .references = u"References"_s,
            .abstract = u"Abstract"_s,
            .keywords = u"Keywords"_s,
            .published = u"Published"_s,
            .reference = u"Reference"_s,
            .section = u"Section"_s,
            .preprintNotice = u"Preprint — not peer-reviewed"_s,
            .figurePlaceholder = u"Figure to be inserted"_s,
            .imageNotFound = u"Image not found"_s,
        },
        {
            .contents = u"Inhaltsverzeichnis"_s,
            .figures = u"Abbildungen"_s,
            .tables = u"Tabellen"_s,
            .references = u"Literatur"_s,
            .abstract = u"Zusammenfassung"_s,
            .keywords = u"Schlüsselwörter"_s,
            .published = u"Veröffentlicht"_s,
            .reference = u"Verweis"_s,
            .section = u"Abschnitt"_s,
            .preprintNotice = u"Preprint — nicht begutachtet"_s,
            .figurePlaceholder = u"Abbildung folgt"_s,
            .imageNotFound = u"Bild nicht gefunden"_s,
        },
        {
            .contents = u"Sommaire"_s,
            .figures = u"Figures"_s,
            .tables = u"Tableaux"_s,
            .references = u"Références"_s,
            .abstract = u"Résumé"_s,
            .keywords = u"Mots-clés"_s,
            .published = u"Publié"_s,
            .reference = u"Référence"_s,
            .section = u"Section"_s,
            .preprintNotice = u"Prépublication — non évaluée par les pairs"_s,
            .figurePlaceholder = u"Figure à insérer"_s,
            .imageNotFound = u"Image introuvable"_s,
        },
        {
            .contents = u"Índice"_s,
            .figures = u"Figuras"_s,
            .tables = u"Tablas"_s,
            .references = u"Referencias"_s,
            .abstract = u"Resumen"_s,
            .keywords = u"Palabras clave"_s,
            .published = u"Publicado"_s,
            .reference = u"Referencia"_s,
            .section = u"Sección"_s,
            .preprintNotice = u"Preprint — sin revisión por pares"_s,
            .figurePlaceholder = u"Figura pendiente"_s,
            .imageNotFound = u"Imagen no encontrada"_s,
        },
    }};
    // French is third in the enum, so its index is 2 and the third row answers, with "Sommaire" as
    // its contents title. Reordering the enum means reordering the rows of every table.
    return tables[caseIndex(language)];
}

const QMap<ReferenceKind, KindName>& kindNames(DocumentLanguage language)
{
    // Each pair is the full name, then the abbreviated one. Both are QString, so a swapped pair
    // compiles and shows up only in the printed text. A kind without an entry is simply absent
    // from the map, and QMap::value() would then give a KindName with two empty strings.
    static const PerLanguage<QMap<ReferenceKind, KindName>> tables{{
        {
            {ReferenceKind::figure, {u"Figure"_s, u"Fig."_s}},
            {ReferenceKind::table, {u"Table"_s, u"Tab."_s}},
            {ReferenceKind::equation, {u"Equation"_s, u"Eq."_s}},
        },
        {
            {ReferenceKind::figure, {u"Abbildung"_s, u"Abb."_s}},
            {ReferenceKind::table, {u"Tabelle"_s, u"Tab."_s}},
            {ReferenceKind::equation, {u"Gleichung"_s, u"Gl."_s}},
        },
        {
            {ReferenceKind::figure, {u"Figure"_s, u"Fig."_s}},
            {ReferenceKind::table, {u"Tableau"_s, u"Tabl."_s}},
            {ReferenceKind::equation, {u"Équation"_s, u"Éq."_s}},
        },
        {
            {ReferenceKind::figure, {u"Figura"_s, u"Fig."_s}},
            // Spanish has no shorter form of the word.
            {ReferenceKind::table, {u"Tabla"_s, u"Tabla"_s}},
            {ReferenceKind::equation, {u"Ecuación"_s, u"Ec."_s}},
        },
    }};
    return tables[caseIndex(language)];
}

const SupplementLabels& supplementLabels(DocumentLanguage language)
{
    // Filled by position: noun, abbreviation, heading, then the note for material provided
    // separately. A field inserted in the middle of SupplementLabels would shift the later texts
    // in each row.
    static const PerLanguage<SupplementLabels> tables{{
        {u"Supplement"_s, u"Suppl."_s, u"Supplementary material"_s, u"provided separately"_s},
        {u"Supplement"_s, u"Suppl."_s, u"Zusatzmaterial"_s, u"separat bereitgestellt"_s},
        {u"Supplément"_s, u"Suppl."_s, u"Matériel supplémentaire"_s, u"fourni séparément"_s},
        {u"Suplemento"_s, u"Supl."_s, u"Material suplementario"_s, u"proporcionado por separado"_s},
    }};
    return tables[caseIndex(language)];
}

const QMap<ContributorRole, RoleName>& roleNames(DocumentLanguage language)
{
    // Singular first, then plural. The German words for investigator and collaborator are the same
    // in both numbers, yet both are filled in so that callers can pick by count without a special
    // case.
    static const PerLanguage<QMap<ContributorRole, RoleName>> tables{{
        {
            {ContributorRole::author, {u"Author"_s, u"Authors"_s}},
            {ContributorRole::investigator, {u"Investigator"_s, u"Investigators"_s}},
            {ContributorRole::collaborator, {u"Collaborator"_s, u"Collaborators"_s}},
        },
        {
            {ContributorRole::author, {u"Autor"_s, u"Autoren"_s}},
            {ContributorRole::investigator, {u"Prüfer"_s, u"Prüfer"_s}},
            {ContributorRole::collaborator, {u"Kooperationspartner"_s, u"Kooperationspartner"_s}},
        },
        {
            {ContributorRole::author, {u"Auteur"_s, u"Auteurs"_s}},
            {ContributorRole::investigator, {u"Investigateur"_s, u"Investigateurs"_s}},
            {ContributorRole::collaborator, {u"Collaborateur"_s, u"Collaborateurs"_s}},
        },
        {
            {ContributorRole::author, {u"Autor"_s, u"Autores"_s}},
            {ContributorRole::investigator, {u"Investigador"_s, u"Investigadores"_s}},
            {ContributorRole::collaborator, {u"Colaborador"_s, u"Colaboradores"_s}},
        },
    }};
    return tables[caseIndex(language)];
}

QString languageOwnName(DocumentLanguage language)
{
    // Without a default label, compilers that check enum switches can warn when a new language has
    // no name here.
    switch (language) {
    case DocumentLanguage::english:
        return u"English"_s;
    case DocumentLanguage::german:
        return u"Deutsch"_s;
    case DocumentLanguage::french:
        return u"Français"_s;
    case DocumentLanguage::spanish:
        return u"Español"_s;
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; without it,
    // control would run off the end of a function that must return a string.
    return u"English"_s;
}

} // namespace lumivarka
