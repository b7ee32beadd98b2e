/*
 * Turns a metadata kind into its texts, and a typed label back into a kind. A constant table holds
 * one row per kind, and the text functions copy one field of that row into a QString. The way back
 * goes through a hash built on first use from the label columns of the table and then the synonym
 * list. Which kinds belong to authors and which to the title page follows from positions in the
 * enum, so the enum, its EnumInfo table and the rows here have to change together.
 */
#include "model/MetadataKind.h"

#include "platform/Unicode.h"

#include <QHash>

#include <string_view>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// One row of the table below. The views point at string literals, which live as long as the
// program, so a row can be constexpr and own nothing. `label` is the English text and also what
// label() falls back to for a language its switch does not handle.
struct KindTexts {
    std::u16string_view label;
    std::u16string_view symbol;
    std::u16string_view placeholder;
    std::u16string_view german;
    std::u16string_view french;
    std::u16string_view spanish;
};

// Indexed by the kind's position in declaration order.
constexpr std::array<KindTexts, 29> kindTexts{{
    {u"Email", u"at", u"name@university.edu", u"E-Mail", u"E-mail", u"Correo electrónico"},
    {u"Phone", u"phone", u"+1 555 0100", u"Telefon", u"Téléphone", u"Teléfono"},
    {u"Website", u"globe", u"https://…", u"Website", u"Site web", u"Sitio web"},
    {u"Department", u"building.2", u"Department of …", u"Abteilung", u"Département", u"Departamento"},
    {u"Role", u"briefcase", u"Principal Investigator", u"Rolle", u"Rôle", u"Rol"},
    {u"Equal contribution", u"equal.circle", u"Contributed equally", u"Gleicher Beitrag", u"Contribution égale",
        u"Contribución igual"},
    {u"Present address", u"mappin.and.ellipse", u"Current institution", u"Aktuelle Adresse", u"Adresse actuelle",
        u"Dirección actual"},
    {u"Degree", u"graduationcap", u"MD, PhD", u"Akademischer Grad", u"Diplôme", u"Título académico"},
    {u"City", u"mappin", u"Berlin", u"Stadt", u"Ville", u"Ciudad"},
    {u"Country", u"globe.europe.africa", u"Germany", u"Land", u"Pays", u"País"},
    {u"Street address", u"signpost.right", u"Main Street 12, 10115", u"Anschrift", u"Adresse postale",
        u"Dirección postal"},
    {u"Contribution", u"checklist", u"Conceptualization, data curation, writing", u"Beitrag", u"Contribution",
        u"Contribución"},
    {u"Abstract", u"text.justify.leading", u"One-paragraph summary of the paper", u"Zusammenfassung", u"Résumé",
        u"Resumen"},
    {u"Subtitle", u"text.append", u"A clarifying second title line", u"Untertitel", u"Sous-titre", u"Subtítulo"},
    {u"Article type", u"newspaper", u"Original Research", u"Artikeltyp", u"Type d'article", u"Tipo de artículo"},
    {u"Keywords", u"tag", u"triage, machine learning", u"Schlüsselwörter", u"Mots-clés", u"Palabras clave"},
    {u"Date", u"calendar", u"June 2026", u"Datum", u"Date", u"Fecha"},
    {u"DOI", u"link", u"10.1000/xyz123", u"DOI", u"DOI", u"DOI"},
    {u"Funding", u"dollarsign.circle", u"Grant no. …", u"Förderung", u"Financement", u"Financiación"},
    {u"Conflict of Interest", u"exclamationmark.triangle", u"The authors declare none.", u"Interessenkonflikt",
        u"Conflit d'intérêts", u"Conflicto de intereses"},
    {u"Data Availability", u"tray.full", u"Available at …", u"Datenverfügbarkeit", u"Disponibilité des données",
        u"Disponibilidad de datos"},
    {u"Acknowledgments", u"hand.raised", u"We thank …", u"Danksagung", u"Remerciements", u"Agradecimientos"},
    {u"Institution", u"building.columns", u"Institution", u"Institution", u"Institution", u"Institución"},
    {u"License", u"checkmark.seal", u"CC BY 4.0", u"Lizenz", u"Licence", u"Licencia"},
    {u"Running title", u"text.alignleft", u"Short running head", u"Kolumnentitel", u"Titre courant", u"Título corto"},
    {u"Logo", u"photo", u"Institution or journal mark", u"Logo", u"Logo", u"Logo"},
    {u"Logo (dark)", u"photo.fill", u"The mark for dark backgrounds", u"Logo (dunkel)", u"Logo (sombre)",
        u"Logo (oscuro)"},
    {u"Sponsor", u"building.columns.circle", u"Organization and address, one per line", u"Sponsor", u"Promoteur",
        u"Promotor"},
    {u"Version", u"number.circle", u"1.0", u"Version", u"Version", u"Versión"},
}};

// Compares the number of rows only. A kind added to the enum table alone stops the build, but two
// swapped rows compile and give each kind the other's texts, and raising the 29 without writing a
// row leaves the last row empty.
static_assert(kindTexts.size() == EnumInfo<MetadataKind>::table.size());

QString text(std::u16string_view view)
{
    // QChar and char16_t both hold one UTF-16 code unit, which is what the cast relies on. The
    // size is passed along because a view need not end in a null, and this constructor copies the
    // characters.
    return QString(reinterpret_cast<const QChar*>(view.data()), static_cast<qsizetype>(view.size()));
}

const KindTexts& textsOf(MetadataKind kind)
{
    // The access is unchecked, so the index has to be the kind's place in the enum: 0 for email up
    // to 28 for version.
    return kindTexts[caseIndex(kind)];
}

// Label lookup tables, built once: lower-cased English labels first, then the
// German, French and Spanish ones, then the synonyms. A label keeps the first
// kind it was entered for, which is the order the lookup must follow.
const QHash<QString, MetadataKind>& labelIndex()
{
    // A function-local static is initialised once even if several threads ask at the same time.
    // Nothing called inside the initialiser may ask for labelIndex() again, since that would
    // re-enter an initialisation still in progress.
    static const QHash<QString, MetadataKind> index = [] {
        QHash<QString, MetadataKind> result;
        const auto kinds = allCases<MetadataKind>();
        const auto enter = [&](MetadataKind kind, std::u16string_view label) {
            const QString key = text(label).toLower();
            if (!result.contains(key))
                result.insert(key, kind);
        };
        // Separate passes over all kinds, one per language, rather than one pass over the rows:
        // every English label is in before the first German one, so a translation that equals
        // another kind's English label cannot take it over.
        for (MetadataKind kind : kinds)
            enter(kind, textsOf(kind).label);
        for (MetadataKind kind : kinds)
            enter(kind, textsOf(kind).german);
        for (MetadataKind kind : kinds)
            enter(kind, textsOf(kind).french);
        for (MetadataKind kind : kinds)
            enter(kind, textsOf(kind).spanish);
        // Synonyms go in as written, without toLower(), while the lookup key is lower-cased, so a
        // synonym with a capital letter would never be found. One that a label already covers is
        // skipped: "e-mail" is there from the German "E-Mail".
        for (const MetadataSynonyms& entry : metadataKindSynonyms()) {
            for (const QString& synonym : entry.labels) {
                if (!result.contains(synonym))
                    result.insert(synonym, entry.kind);
            }
        }
        return result;
    }();
    return index;
}

} // namespace

QString label(MetadataKind kind)
{
    return text(textsOf(kind).label);
}

QString label(MetadataKind kind, DocumentLanguage language)
{
    const KindTexts& texts = textsOf(kind);
    switch (language) {
    case DocumentLanguage::english:
        return text(texts.label);
    case DocumentLanguage::german:
        return text(texts.german);
    case DocumentLanguage::french:
        return text(texts.french);
    case DocumentLanguage::spanish:
        return text(texts.spanish);
    }
    // Reached only when `language` holds none of the values handled above. The switch has no
    // default case, so a compiler that warns about unhandled enumerators can point here when a
    // language is added.
    return text(texts.label);
}

QString symbolName(MetadataKind kind)
{
    return text(textsOf(kind).symbol);
}

QString placeholder(MetadataKind kind)
{
    return text(textsOf(kind).placeholder);
}

const QList<MetadataSynonyms>& metadataKindSynonyms()
{
    // A kind without an entry is recognised by its labels alone. If two entries shared a synonym,
    // the earlier entry would get it, because labelIndex() keeps the kind entered first.
    static const QList<MetadataSynonyms> synonyms{
        {MetadataKind::email, {u"e-mail"_s, u"mail"_s}},
        {MetadataKind::website, {u"url"_s, u"web"_s, u"homepage"_s, u"site"_s}},
        {MetadataKind::phone, {u"tel"_s, u"telephone"_s}},
        {MetadataKind::funding, {u"funding source"_s, u"grant"_s, u"grants"_s}},
        {MetadataKind::conflictOfInterest, {u"conflicts of interest"_s, u"competing interests"_s, u"coi"_s}},
        {MetadataKind::dataAvailability, {u"data availability statement"_s, u"availability"_s}},
        {MetadataKind::acknowledgments, {u"acknowledgements"_s, u"acknowledgement"_s, u"thanks"_s}},
        {MetadataKind::institution, {u"affiliation"_s, u"organization"_s, u"organisation"_s}},
        {MetadataKind::keywords, {u"keyword"_s, u"tags"_s}},
        {MetadataKind::date,
            {u"published"_s, u"publication date"_s, u"datum"_s, u"veröffentlicht"_s, u"publié"_s,
                u"date de publication"_s, u"fecha"_s, u"publicado"_s, u"fecha de publicación"_s}},
        {MetadataKind::runningTitle, {u"running head"_s, u"short title"_s}},
        {MetadataKind::logo, {u"institution logo"_s, u"journal logo"_s, u"logotype"_s}},
        {MetadataKind::logoDark,
            {u"dark logo"_s, u"logo dark"_s, u"logo (dunkel)"_s, u"logo (sombre)"_s, u"logo (oscuro)"_s}},
        {MetadataKind::city, {u"town"_s}},
        {MetadataKind::streetAddress, {u"address"_s, u"street"_s, u"postal address"_s}},
        {MetadataKind::sponsor, {u"study sponsor"_s, u"trial sponsor"_s}},
        {MetadataKind::version, {u"protocol version"_s, u"document version"_s}},
        {MetadataKind::country, {u"nation"_s, u"state"_s}},
        {MetadataKind::contribution,
            {u"author contribution"_s, u"author contributions"_s, u"credit"_s, u"credit statement"_s}},
    };
    return synonyms;
}

std::optional<MetadataKind> metadataKindFromLabel(QStringView label)
{
    // QString::toLower() ignores the user's locale, so the key matches the index on every system.
    // "  Sous-titre " becomes "sous-titre" and finds subtitle; "Sous-titre:" keeps its colon and
    // counts as a custom label.
    const QString normalized = unicode::trimmedSpacesAndTabs(label).toString().toLower();
    const auto& index = labelIndex();
    const auto it = index.constFind(normalized);
    if (it == index.constEnd())
        return std::nullopt;
    return *it;
}

QList<MetadataKind> metadataKinds(MetadataScope scope)
{
    QList<MetadataKind> kinds;
    for (MetadataKind kind : allCases<MetadataKind>()) {
        // With contribution at 11, abstract at 12 and subtitle at 13, authors get 0 to 11 and the
        // title page 13 to 28, which leaves abstract out. A kind inserted into the enum joins the
        // scope of the range it lands in.
        const auto index = caseIndex(kind);
        const bool inScope = scope == MetadataScope::author ? index <= caseIndex(MetadataKind::contribution)
                                                            : index >= caseIndex(MetadataKind::subtitle);
        if (inScope)
            kinds.append(kind);
    }
    return kinds;
}

} // namespace lumivarka
