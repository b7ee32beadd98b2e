/*
 * Checks the label lookups of four document languages against literal expected words, and with
 * them the caption lead, the standard labels and the raw values of the cross-reference styles. The
 * first test walks languageRows and compares each table and lookup with the row of its language.
 * The later tests use small local tables for rules which a list of words cannot show, such as
 * which count takes the singular or when an abbreviation is ignored. No test changes shared state,
 * so they can run in any order.
 */
#include "model/DocumentLabels.h"
#include "model/CrossReferenceStyle.h"
#include "model/LanguageLabels.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Converts to UTF-8 because std::string compares with the tables' const char* by content, accents
// included, and a failed EXPECT_EQ then prints the text itself.
std::string labelUtf8(const QString& text)
{
    return text.toStdString();
}

using Pair = std::pair<const char*, const char*>;

// Expected words of one language. The arrays are matched by position with the field and enum
// arrays at the top of LabelTablesOfEveryLanguage: index 3 of exportTexts, "References" in
// English, is compared with ExportLabels::references. A new label therefore needs the same
// position there and in every row. A row with too few words still compiles, but its remaining
// pointers are null and cannot be compared with a string.
struct LanguageRow {
    DocumentLanguage language;
    // Raw value of the language, checked in both directions, from enum to text and back.
    const char* code;
    std::array<const char*, 12> exportTexts; // in ExportLabels field order
    std::array<Pair, 3> kinds; // figure, table, equation: full, abbreviated
    std::array<const char*, 4> supplement; // noun, abbreviation, heading, providedSeparately
    std::array<Pair, 3> roles; // author, investigator, collaborator: singular, plural
    std::array<const char*, 5> metadata; // doi, abstract, keywords, runningTitle, logoDark
};

// Holds one row for each DocumentLanguage. Equal words within a pair are real expectations: German
// "Prüfer" is both singular and plural, and Spanish "Tabla" is its own abbreviation.
const LanguageRow languageRows[] = {
    {DocumentLanguage::english, "en",
        {"Contents", "Figures", "Tables", "References", "Abstract", "Keywords", "Published", "Reference", "Section",
            "Preprint — not peer-reviewed", "Figure to be inserted", "Image not found"},
        {Pair{"Figure", "Fig."}, Pair{"Table", "Tab."}, Pair{"Equation", "Eq."}},
        {"Supplement", "Suppl.", "Supplementary material", "provided separately"},
        {Pair{"Author", "Authors"}, Pair{"Investigator", "Investigators"}, Pair{"Collaborator", "Collaborators"}},
        {"DOI", "Abstract", "Keywords", "Running title", "Logo (dark)"}},
    {DocumentLanguage::german, "de",
        {"Inhaltsverzeichnis", "Abbildungen", "Tabellen", "Literatur", "Zusammenfassung", "Schlüsselwörter",
            "Veröffentlicht", "Verweis", "Abschnitt", "Preprint — nicht begutachtet", "Abbildung folgt",
            "Bild nicht gefunden"},
        {Pair{"Abbildung", "Abb."}, Pair{"Tabelle", "Tab."}, Pair{"Gleichung", "Gl."}},
        {"Supplement", "Suppl.", "Zusatzmaterial", "separat bereitgestellt"},
        {Pair{"Autor", "Autoren"}, Pair{"Prüfer", "Prüfer"}, Pair{"Kooperationspartner", "Kooperationspartner"}},
        {"DOI", "Zusammenfassung", "Schlüsselwörter", "Kolumnentitel", "Logo (dunkel)"}},
    {DocumentLanguage::french, "fr",
        {"Sommaire", "Figures", "Tableaux", "Références", "Résumé", "Mots-clés", "Publié", "Référence", "Section",
            "Prépublication — non évaluée par les pairs", "Figure à insérer", "Image introuvable"},
        {Pair{"Figure", "Fig."}, Pair{"Tableau", "Tabl."}, Pair{"Équation", "Éq."}},
        {"Supplément", "Suppl.", "Matériel supplémentaire", "fourni séparément"},
        {Pair{"Auteur", "Auteurs"}, Pair{"Investigateur", "Investigateurs"}, Pair{"Collaborateur", "Collaborateurs"}},
        {"DOI", "Résumé", "Mots-clés", "Titre courant", "Logo (sombre)"}},
    {DocumentLanguage::spanish, "es",
        {"Índice", "Figuras", "Tablas", "Referencias", "Resumen", "Palabras clave", "Publicado", "Referencia",
            "Sección", "Preprint — sin revisión por pares", "Figura pendiente", "Imagen no encontrada"},
        {Pair{"Figura", "Fig."}, Pair{"Tabla", "Tabla"}, Pair{"Ecuación", "Ec."}},
        {"Suplemento", "Supl.", "Material suplementario", "proporcionado por separado"},
        {Pair{"Autor", "Autores"}, Pair{"Investigador", "Investigadores"}, Pair{"Colaborador", "Colaboradores"}},
        {"DOI", "Resumen", "Palabras clave", "Título corto", "Logo (oscuro)"}},
};

} // namespace

TEST(DocumentLabelsTest, LabelTablesOfEveryLanguage)
{
    // Pointers to members let one loop read all the fields: exported.*exportFields[0] is
    // exported.contents, which is "Contents" in the English row. The order must be that of
    // exportTexts. The array type is deduced from the elements, so a field of another type would
    // not compile here.
    const std::array exportFields{&ExportLabels::contents, &ExportLabels::figures, &ExportLabels::tables,
        &ExportLabels::references, &ExportLabels::abstract, &ExportLabels::keywords, &ExportLabels::published,
        &ExportLabels::reference, &ExportLabels::section, &ExportLabels::preprintNotice,
        &ExportLabels::figurePlaceholder, &ExportLabels::imageNotFound};
    const std::array supplementFields{&SupplementLabels::noun, &SupplementLabels::abbreviation,
        &SupplementLabels::heading, &SupplementLabels::providedSeparately};
    const std::array kinds{ReferenceKind::figure, ReferenceKind::table, ReferenceKind::equation};
    const std::array roles{ContributorRole::author, ContributorRole::investigator, ContributorRole::collaborator};
    // Same order as the metadata array of LanguageRow. These labels are reached through a method
    // that takes the kind, so enum values stand here instead of pointers to members.
    const std::array metadataKinds{MetadataKind::doi, MetadataKind::abstract, MetadataKind::keywords,
        MetadataKind::runningTitle, MetadataKind::logoDark};

    // A language added to the enum without a row stops the test here instead of staying unchecked.
    // The assertion is fatal because the loop below means little with an incomplete table.
    ASSERT_EQ(std::size(languageRows), allCases<DocumentLanguage>().size());
    for (const LanguageRow& row : languageRows) {
        // Adds the language code to each failure in this pass; the messages below name at most an
        // index.
        SCOPED_TRACE(row.code);
        EXPECT_EQ(labelUtf8(rawValue(row.language)), row.code);
        EXPECT_EQ(enumFromRawValue<DocumentLanguage>(QString::fromUtf8(row.code)), row.language);

        const ExportLabels& exported = exportLabels(row.language);
        // The bound is the size of the field array, and the same index reads the row, so the two
        // arrays must have equal lengths.
        for (std::size_t i = 0; i < exportFields.size(); ++i)
            EXPECT_EQ(labelUtf8(exported.*exportFields[i]), row.exportTexts[i]) << "export label " << i;

        const SupplementLabels& supplement = supplementLabels(row.language);
        for (std::size_t i = 0; i < supplementFields.size(); ++i)
            EXPECT_EQ(labelUtf8(supplement.*supplementFields[i]), row.supplement[i]) << "supplement label " << i;

        const QMap<ReferenceKind, KindName>& kindTable = kindNames(row.language);
        // The size shows up a kind that the table has but the test does not know. The opposite
        // case, a kind missing from the table, also fails below, since QMap::value then returns a
        // default-constructed KindName instead of failing itself.
        EXPECT_EQ(kindTable.size(), qsizetype(kinds.size()));
        // The two objects differ in the abbreviated flag alone, so a different result from
        // kindName can come only from it. For a German figure, full gives "Abbildung" and the
        // other one "Abb.".
        const DocumentLabels full{.language = row.language, .abbreviated = false, .presentation = {}};
        const DocumentLabels abbreviated{.language = row.language, .abbreviated = true, .presentation = {}};
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            SCOPED_TRACE(labelUtf8(rawValue(kinds[i])));
            EXPECT_EQ(labelUtf8(kindTable.value(kinds[i]).full), row.kinds[i].first);
            EXPECT_EQ(labelUtf8(kindTable.value(kinds[i]).abbreviated), row.kinds[i].second);
            // The same words are expected through DocumentLabels as straight from the table, which
            // ties kindName to the language and to the flag.
            EXPECT_EQ(labelUtf8(full.kindName(kinds[i])), row.kinds[i].first);
            EXPECT_EQ(labelUtf8(abbreviated.kindName(kinds[i])), row.kinds[i].second);
        }

        const QMap<ContributorRole, RoleName>& roleTable = roleNames(row.language);
        // Works as for the kinds: the size finds surplus roles, the loop finds missing or wrong
        // ones. The choice between singular and plural by count is left to
        // RoleNameIsSingularOnlyForExactlyOne.
        EXPECT_EQ(roleTable.size(), qsizetype(roles.size()));
        for (std::size_t i = 0; i < roles.size(); ++i) {
            SCOPED_TRACE(labelUtf8(rawValue(roles[i])));
            EXPECT_EQ(labelUtf8(roleTable.value(roles[i]).singular), row.roles[i].first);
            EXPECT_EQ(labelUtf8(roleTable.value(roles[i]).plural), row.roles[i].second);
        }

        // The words for abstract and keywords are expected here and in exportTexts alike, for
        // example "Zusammenfassung" in both German arrays, so rewording one lookup alone makes
        // them differ.
        for (std::size_t i = 0; i < metadataKinds.size(); ++i)
            EXPECT_EQ(labelUtf8(full.metadataLabel(metadataKinds[i])), row.metadata[i]) << "metadata label " << i;
    }
}

// The lookup neither folds case nor trims nor cuts off a region: "de" is found, while "de-DE" and
// " de" give no value. A caller that holds a locale name has to reduce it to the bare code first.
TEST(DocumentLabelsTest, LanguageCodesAreExact)
{
    struct Row {
        const char* name;
        QString text;
    };
    const Row rejected[] = {
        {"upper case", u"EN"_s},
        {"region suffix with hyphen", u"de-DE"_s},
        {"region suffix with underscore", u"de_DE"_s},
        {"language name", u"english"_s},
        {"surrounding blank", u" de"_s},
        {"empty", QString()},
    };
    for (const Row& row : rejected) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(enumFromRawValue<DocumentLanguage>(row.text).has_value());
    }
}

// inTextName agrees with kindName except for an abbreviated table, where it returns the full word:
// German gives "Tab." from kindName but "Tabelle" in the text. Figures and equations keep their
// short form, as in "Fig." and "Éq.".
TEST(DocumentLabelsTest, TablesInRunningTextTakeTheFullWord)
{
    struct Row {
        const char* name;
        DocumentLanguage language;
        bool abbreviated;
        ReferenceKind kind;
        const char* kindName;
        const char* inTextName;
    };
    const Row rows[] = {
        {"Spanish abbreviation equals the word", DocumentLanguage::spanish, true, ReferenceKind::table, "Tabla",
            "Tabla"},
        {"German abbreviated table", DocumentLanguage::german, true, ReferenceKind::table, "Tab.", "Tabelle"},
        {"English abbreviated table", DocumentLanguage::english, true, ReferenceKind::table, "Tab.", "Table"},
        {"English figure follows the abbreviation", DocumentLanguage::english, true, ReferenceKind::figure, "Fig.",
            "Fig."},
        {"French abbreviated equation", DocumentLanguage::french, true, ReferenceKind::equation, "Éq.", "Éq."},
        {"German full table", DocumentLanguage::german, false, ReferenceKind::table, "Tabelle", "Tabelle"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The presentation keeps its defaults, so the row's language, flag and kind alone decide
        // the result.
        const DocumentLabels labels{.language = row.language, .abbreviated = row.abbreviated, .presentation = {}};
        EXPECT_EQ(labelUtf8(labels.kindName(row.kind)), row.kindName);
        EXPECT_EQ(labelUtf8(labels.inTextName(row.kind)), row.inTextName);
    }
}

// Exactly 1 selects the singular and every other count tried here the plural, including 0 and -1.
// A test such as count <= 1 would therefore be wrong: it would turn "Investigators" for nobody
// into "Investigator".
TEST(DocumentLabelsTest, RoleNameIsSingularOnlyForExactlyOne)
{
    struct Row {
        const char* name;
        DocumentLanguage language;
        ContributorRole role;
        // Signed, so that a row can hold a negative count.
        qsizetype count;
        const char* expected;
    };
    const Row rows[] = {
        {"none", DocumentLanguage::english, ContributorRole::investigator, 0, "Investigators"},
        {"one", DocumentLanguage::english, ContributorRole::investigator, 1, "Investigator"},
        {"two", DocumentLanguage::english, ContributorRole::investigator, 2, "Investigators"},
        {"negative", DocumentLanguage::english, ContributorRole::author, -1, "Authors"},
        {"Spanish one", DocumentLanguage::spanish, ContributorRole::collaborator, 1, "Colaborador"},
        {"Spanish many", DocumentLanguage::spanish, ContributorRole::collaborator, 3, "Colaboradores"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DocumentLabels labels{.language = row.language, .abbreviated = false, .presentation = {}};
        EXPECT_EQ(labelUtf8(labels.roleName(row.role, row.count)), row.expected);
    }
}

// The lead is the label, a blank and the number, followed by the punctuation unless the caption is
// stacked. With a full stop, "Tabla" and 1 give "Tabla 1.", but a stacked "Table" and 2 give
// "Table 2".
TEST(DocumentLabelsTest, CaptionLead)
{
    struct Row {
        const char* name;
        CaptionStyle style;
        const char* label;
        int number;
        const char* expected;
    };
    // Fields left out of a style keep their defaults, so the empty braces stand for a style
    // without punctuation. Designated initializers must follow the order in which CaptionStyle
    // declares its fields.
    const Row rows[] = {
        {"colon after the number", {.punctuation = u":"_s}, "Figure", 3, "Figure 3:"},
        {"stacked lead drops the full stop", {.punctuation = u"."_s, .stacked = true}, "Table", 2, "Table 2"},
        {"no punctuation", {}, "Abbildung", 12, "Abbildung 12"},
        {"placement does not change the lead", {.punctuation = u"."_s, .above = true, .italicTitle = true}, "Tabla", 1,
            "Tabla 1."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The label goes in as finished text; lead neither translates nor shortens it.
        EXPECT_EQ(labelUtf8(row.style.lead(QString::fromUtf8(row.label), row.number)), row.expected);
    }
}

// Pins the values that standard() hands out, so that changing one of these defaults has to be a
// deliberate step here too.
TEST(DocumentLabelsTest, StandardLabels)
{
    const DocumentLabels& standard = DocumentLabels::standard();
    // Each value is written out, so the comparison still holds the standard to these settings if
    // the defaults of CaptionStyle change.
    const CaptionStyle colonBelow{.punctuation = u":"_s, .above = false, .stacked = false, .italicTitle = false};
    EXPECT_EQ(standard.language, DocumentLanguage::english);
    EXPECT_FALSE(standard.abbreviated);
    EXPECT_FALSE(standard.presentation.abbreviatesInText);
    EXPECT_EQ(standard.presentation.figureCaption, colonBelow);
    EXPECT_EQ(standard.presentation.tableCaption, colonBelow);
    EXPECT_EQ(labelUtf8(standard.presentation.supplementPrefix), "S");
    // Follows the whole path of a caption: inTextName supplies "Figure", and lead appends the
    // number and the colon.
    EXPECT_EQ(labelUtf8(standard.presentation.figureCaption.lead(standard.inTextName(ReferenceKind::figure), 1)),
        "Figure 1:");

    // Works on a copy, since standard refers to a constant object. One flag changed two levels
    // down must make the objects unequal, so the comparison has to reach into the nested caption
    // styles.
    DocumentLabels stacked = standard;
    stacked.presentation.tableCaption.stacked = true;
    EXPECT_NE(stacked, standard);
}

// Two raw values differ from the enumerator names: automatic is written "auto" and shortForm is
// written "short". The enumerator names themselves must not be accepted as text.
TEST(DocumentLabelsTest, CrossReferenceStyleRawValues)
{
    const std::array styles{CrossReferenceStyle::automatic, CrossReferenceStyle::full, CrossReferenceStyle::shortForm};
    // Array equality covers the order as well as the content, so moving a style fails here just as
    // adding one does.
    EXPECT_EQ(allCases<CrossReferenceStyle>(), styles);
    EXPECT_EQ(rawValue(CrossReferenceStyle::automatic), u"auto"_s);
    EXPECT_EQ(rawValue(CrossReferenceStyle::shortForm), u"short"_s);
    EXPECT_EQ(enumFromRawValue<CrossReferenceStyle>(u"short"), CrossReferenceStyle::shortForm);
    EXPECT_FALSE(enumFromRawValue<CrossReferenceStyle>(u"shortForm").has_value());
    EXPECT_FALSE(enumFromRawValue<CrossReferenceStyle>(u"automatic").has_value());
}
