/*
 * Holds four fixed heading tables and turns the one a preset names into section templates,
 * Markdown or a map of word targets. presetMarkdown() and lengthTargets() both go through
 * templates(), so for the same preset and language the map's keys are the very titles that stand
 * in the headings. Titles are picked by the numeric value of an enum, which makes the order of
 * DocumentLanguage, and for the menu titles that of StructurePreset, part of the data.
 */
#include "model/StructurePreset.h"

#include <array>
#include <span>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Titles in the order of DocumentLanguage: English, German, French, Spanish.
using Titles = std::array<const char16_t*, 4>;

// One heading of a preset. The titles are pointers to literals, so the tables can be constexpr and
// no text is copied until title() builds a QString.
struct Row {
    int level;
    qint64 targetWords; // 0: no target
    Titles titles;
};

// The one table with word targets: 500 + 800 + 800 + 1000 = 3100 words over four level 1 sections.
// Row order is the document's structure, since a level 2 heading belongs to the nearest level 1
// heading above it.
constexpr Row imrad[] = {
    {1, 500, {u"Introduction", u"Einleitung", u"Introduction", u"Introducción"}},
    {1, 800, {u"Methods", u"Methodik", u"Méthodes", u"Métodos"}},
    {2, 0,
        {u"Study design and setting", u"Studiendesign und Setting", u"Schéma d’étude et cadre",
            u"Diseño y contexto del estudio"}},
    {2, 0, {u"Participants", u"Patienten und Teilnehmende", u"Participants", u"Participantes"}},
    {2, 0,
        {u"Outcomes and variables", u"Zielgrößen und Variablen", u"Critères de jugement et variables",
            u"Variables de resultado"}},
    {2, 0, {u"Statistical analysis", u"Statistische Auswertung", u"Analyse statistique", u"Análisis estadístico"}},
    {1, 800, {u"Results", u"Ergebnisse", u"Résultats", u"Resultados"}},
    {1, 1000, {u"Discussion", u"Diskussion", u"Discussion", u"Discusión"}},
    {2, 0, {u"Limitations", u"Limitationen", u"Limites", u"Limitaciones"}},
    {1, 0, {u"Conclusions", u"Schlussfolgerungen", u"Conclusions", u"Conclusiones"}},
};

// No row here has a target, so lengthTargets() gives an empty map for this preset.
constexpr Row caseReport[] = {
    {1, 0, {u"Introduction", u"Einleitung", u"Introduction", u"Introducción"}},
    {1, 0, {u"Case presentation", u"Falldarstellung", u"Présentation du cas", u"Presentación del caso"}},
    {2, 0,
        {u"History and presentation", u"Anamnese und Aufnahmebefund", u"Anamnèse et présentation",
            u"Anamnesis y presentación"}},
    {2, 0, {u"Diagnostic assessment", u"Diagnostik", u"Évaluation diagnostique", u"Evaluación diagnóstica"}},
    {2, 0, {u"Treatment", u"Therapie", u"Traitement", u"Tratamiento"}},
    {2, 0,
        {u"Outcome and follow-up", u"Verlauf und Nachbeobachtung", u"Évolution et suivi", u"Evolución y seguimiento"}},
    {1, 0, {u"Discussion", u"Diskussion", u"Discussion", u"Discusión"}},
    {1, 0, {u"Conclusion", u"Schlussfolgerung", u"Conclusion", u"Conclusión"}},
};

constexpr Row systematicReview[] = {
    {1, 0, {u"Introduction", u"Einleitung", u"Introduction", u"Introducción"}},
    {1, 0, {u"Methods", u"Methodik", u"Méthodes", u"Métodos"}},
    {2, 0, {u"Eligibility criteria", u"Einschlusskriterien", u"Critères d’éligibilité", u"Criterios de elegibilidad"}},
    {2, 0,
        {u"Information sources and search", u"Informationsquellen und Suche", u"Sources d’information et recherche",
            u"Fuentes de información y búsqueda"}},
    {2, 0, {u"Study selection", u"Studienauswahl", u"Sélection des études", u"Selección de estudios"}},
    {2, 0, {u"Data extraction", u"Datenextraktion", u"Extraction des données", u"Extracción de datos"}},
    {2, 0, {u"Risk of bias", u"Verzerrungsrisiko", u"Risque de biais", u"Riesgo de sesgo"}},
    {2, 0, {u"Synthesis of results", u"Synthese der Ergebnisse", u"Synthèse des résultats", u"Síntesis de resultados"}},
    {1, 0, {u"Results", u"Ergebnisse", u"Résultats", u"Resultados"}},
    {2, 0, {u"Search results", u"Suchergebnisse", u"Résultats de la recherche", u"Resultados de la búsqueda"}},
    {2, 0,
        {u"Study characteristics", u"Studienmerkmale", u"Caractéristiques des études",
            u"Características de los estudios"}},
    {2, 0,
        {u"Results of syntheses", u"Ergebnisse der Synthesen", u"Résultats des synthèses",
            u"Resultados de las síntesis"}},
    {1, 0, {u"Discussion", u"Diskussion", u"Discussion", u"Discusión"}},
    {2, 0, {u"Limitations", u"Limitationen", u"Limites", u"Limitaciones"}},
    {1, 0, {u"Conclusions", u"Schlussfolgerungen", u"Conclusions", u"Conclusiones"}},
};

constexpr Row studyProtocol[] = {
    {1, 0, {u"Background", u"Hintergrund", u"Contexte", u"Antecedentes"}},
    {1, 0, {u"Objectives", u"Ziele", u"Objectifs", u"Objetivos"}},
    {1, 0, {u"Methods", u"Methodik", u"Méthodes", u"Métodos"}},
    {2, 0, {u"Study design", u"Studiendesign", u"Schéma d’étude", u"Diseño del estudio"}},
    {2, 0, {u"Participants", u"Teilnehmende", u"Participants", u"Participantes"}},
    {2, 0, {u"Interventions", u"Interventionen", u"Interventions", u"Intervenciones"}},
    {2, 0, {u"Outcomes", u"Endpunkte", u"Critères de jugement", u"Resultados"}},
    {2, 0, {u"Sample size", u"Fallzahl", u"Taille de l’échantillon", u"Tamaño muestral"}},
    {2, 0, {u"Statistical analysis", u"Statistische Auswertung", u"Analyse statistique", u"Análisis estadístico"}},
    {1, 0, {u"Ethics and dissemination", u"Ethik und Verbreitung", u"Éthique et diffusion", u"Ética y difusión"}},
};

// The span points into a static table, so it stays valid after the return and copies no rows.
std::span<const Row> rows(StructurePreset preset)
{
    // With no default label, a compiler can warn when a new preset has no case here.
    switch (preset) {
    case StructurePreset::imrad:
        return imrad;
    case StructurePreset::caseReport:
        return caseReport;
    case StructurePreset::systematicReview:
        return systematicReview;
    case StructurePreset::studyProtocol:
        return studyProtocol;
    }
    // Reached only by a value outside the enum; templates() then gives an empty list and
    // presetMarkdown() a lone newline.
    return {};
}

// The language's number is the index, so it must be below 4: index 1 of the "Methods" row gives
// "Methodik". A further language needs a further title in every row and in the menu titles.
QString title(const Titles& titles, DocumentLanguage language)
{
    return QString::fromUtf16(titles[static_cast<std::size_t>(language)]);
}

} // namespace

QString localizedTitle(StructurePreset preset, DocumentLanguage language)
{
    // Must stay in the order of StructurePreset, whose value is the index: systematicReview is 2
    // and takes the third entry. A preset inserted into the enum needs its titles at the same
    // place here.
    static constexpr Titles menuTitles[] = {
        {u"Original article (IMRaD)", u"Originalarbeit (IMRaD)", u"Article original (IMRaD)",
            u"Artículo original (IMRaD)"},
        {u"Case report", u"Fallbericht", u"Cas clinique", u"Caso clínico"},
        {u"Systematic review", u"Systematische Übersichtsarbeit", u"Revue systématique", u"Revisión sistemática"},
        {u"Study protocol", u"Studienprotokoll", u"Protocole d’étude", u"Protocolo de estudio"},
    };
    return title(menuTitles[static_cast<std::size_t>(preset)], language);
}

QList<StructureSectionTemplate> templates(StructurePreset preset, DocumentLanguage language)
{
    QList<StructureSectionTemplate> result;
    for (const Row& row : rows(preset)) {
        // The table's 0 becomes an empty optional, so callers can tell "no target" from a limit
        // and get no limit of zero words.
        std::optional<LengthLimit> target;
        if (row.targetWords > 0)
            target = LengthLimit{row.targetWords, LengthUnit::words};
        result.append(StructureSectionTemplate{row.level, title(row.titles, language), target});
    }
    return result;
}

QString presetMarkdown(StructurePreset preset, DocumentLanguage language)
{
    QString markdown;
    for (const StructureSectionTemplate& section : templates(preset, language)) {
        // The separator goes in front of each heading but the first, so the text does not begin
        // with blank lines.
        if (!markdown.isEmpty())
            markdown += u"\n\n"_s;
        // Repeats "#" as often as the level says, so level 2 gives "## ". The title goes in as it
        // stands, so the tables must hold no text that Markdown would read as markup.
        markdown += QString(section.level, u'#') + u' ' + section.title;
    }
    return markdown + u'\n';
}

// The keys depend on the language: imrad in German gives Einleitung 500, Methodik 800, Ergebnisse
// 800 and Diskussion 1000. To match a manuscript's headings, pass the language they were written
// in.
QMap<QString, LengthLimit> lengthTargets(StructurePreset preset, DocumentLanguage language)
{
    QMap<QString, LengthLimit> targets;
    for (const StructureSectionTemplate& section : templates(preset, language)) {
        // The contains() test is needed because QMap::insert replaces the value of a key it
        // already has, which would let the last of two equal titles win.
        if (section.target && !targets.contains(section.title))
            targets.insert(section.title, *section.target);
    }
    return targets;
}

} // namespace lumivarka
