/*
 * Translates between reference kinds and the entry type and subtype texts of BibTeX. One constant
 * table, indexed by the position of the kind, supplies the label and both texts, and the reverse
 * lookup scans the same table, so writing and reading cannot drift apart. Older entry types
 * resolve through a separate alias map. The groups and aliases are built on first use and then
 * shared by reference. The choice type at the end wraps either a known kind or an unrecognised
 * text, and hashes in line with its equality.
 */
#include "model/ReferenceType.h"

#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

struct TypeRow {
    const char16_t* label;
    const char16_t* bibTeXType;
    const char16_t* subtype; // nullptr: none
};

// In declaration order of ReferenceType.
constexpr std::array<TypeRow, 27> typeRows{{
    {u"Journal article", u"article", nullptr},
    {u"Preprint", u"online", u"preprint"},
    {u"Magazine article", u"article", u"magazine"},
    {u"Newspaper article", u"article", u"newspaper"},
    {u"Book", u"book", nullptr},
    {u"Book chapter", u"incollection", nullptr},
    {u"Encyclopedia or dictionary entry", u"inreference", nullptr},
    {u"Conference paper", u"inproceedings", nullptr},
    {u"Presentation or talk", u"unpublished", u"presentation"},
    {u"Report", u"report", nullptr},
    {u"Clinical guideline", u"report", u"guideline"},
    {u"Thesis", u"thesis", nullptr},
    {u"Standard or norm", u"standard", nullptr},
    {u"Patent", u"patent", nullptr},
    {u"Law or regulation", u"legislation", nullptr},
    {u"Court decision", u"jurisdiction", nullptr},
    {u"Dataset", u"dataset", nullptr},
    {u"Software or code", u"software", nullptr},
    {u"Manual or documentation", u"manual", nullptr},
    {u"Web page", u"online", nullptr},
    {u"Blog post", u"online", u"blog"},
    {u"Trial registration", u"online", u"trial"},
    {u"Video", u"video", nullptr},
    {u"Audio or podcast", u"audio", nullptr},
    {u"Personal communication", u"letter", nullptr},
    {u"Unpublished work", u"unpublished", nullptr},
    {u"Other", u"misc", nullptr},
}};

// Catches a kind added without a row, but not rows in the wrong order, which would silently give
// kinds each other's texts.
static_assert(typeRows.size() == EnumInfo<ReferenceType>::table.size());

// The row is found by position alone, so a new kind must be inserted at the same place in the
// enum, its name table and the rows.
const TypeRow& row(ReferenceType type)
{
    return typeRows[caseIndex(type)];
}

// The lookups compare for exact equality against lower-case table texts and alias keys, so input
// has to pass through here first.
QString normalized(QStringView text)
{
    return unicode::trimmedSpacesAndTabs(text).toString().toLower();
}

} // namespace

QString label(ReferenceType type)
{
    return QString::fromUtf16(row(type).label);
}

const QList<ReferenceTypeGroup>& referenceTypeGroups()
{
    using enum ReferenceType;
    static const QList<ReferenceTypeGroup> groups{
        {u"Articles"_s, {journalArticle, preprint, magazineArticle, newspaperArticle}},
        {u"Books"_s, {book, bookChapter, referenceEntry}},
        {u"Conferences & talks"_s, {conferencePaper, presentation}},
        {u"Reports, standards & law"_s, {report, guideline, thesis, standard, patent, legislation, legalCase}},
        {u"Data, code & documentation"_s, {dataset, software, manual}},
        {u"Web & media"_s, {webpage, blogPost, trialRegistration, video, audio}},
        {u"Other"_s, {personalCommunication, unpublished, other}},
    };
    return groups;
}

QString bibTeXType(ReferenceType type)
{
    return QString::fromUtf16(row(type).bibTeXType);
}

std::optional<QString> bibTeXSubtype(ReferenceType type)
{
    // A null pointer marks a kind without subtype and has to be tested before the conversion,
    // which would otherwise yield an empty text instead of nothing.
    const char16_t* subtype = row(type).subtype;
    if (!subtype)
        return std::nullopt;
    return QString::fromUtf16(subtype);
}

const QHash<QString, ReferenceType>& bibTeXAliases()
{
    static const QHash<QString, ReferenceType> aliases{
        {u"conference"_s, ReferenceType::conferencePaper},
        {u"electronic"_s, ReferenceType::webpage},
        {u"www"_s, ReferenceType::webpage},
        {u"phdthesis"_s, ReferenceType::thesis},
        {u"mastersthesis"_s, ReferenceType::thesis},
        {u"mathesis"_s, ReferenceType::thesis},
        {u"techreport"_s, ReferenceType::report},
        {u"inbook"_s, ReferenceType::bookChapter},
        {u"bookinbook"_s, ReferenceType::bookChapter},
        {u"computerprogram"_s, ReferenceType::software},
        {u"webpage"_s, ReferenceType::webpage},
        {u"web"_s, ReferenceType::webpage},
        {u"artifactsoftware"_s, ReferenceType::software},
    };
    return aliases;
}

// Tries the most specific match first: entry type with subtype, then alias, then entry type alone.
// For example "online" with "blog" is a blog post, "online" with an unknown subtype is a web page,
// and "phdthesis" is a thesis through the alias map.
std::optional<ReferenceType> referenceTypeFromBibTeX(QStringView entryType, std::optional<QStringView> subtype)
{
    const QString type = normalized(entryType);
    if (subtype) {
        const QString wantedSubtype = normalized(*subtype);
        for (const ReferenceType candidate : allCases<ReferenceType>()) {
            // Aliases are not resolved at this stage, so the subtype counts only beside an entry
            // type that the table itself uses.
            const TypeRow& candidateRow = row(candidate);
            if (candidateRow.subtype && type == QStringView(candidateRow.bibTeXType)
                && wantedSubtype == QStringView(candidateRow.subtype))
                return candidate;
        }
    }
    if (const auto alias = bibTeXAliases().constFind(type); alias != bibTeXAliases().constEnd())
        return *alias;
    for (const ReferenceType candidate : allCases<ReferenceType>()) {
        const TypeRow& candidateRow = row(candidate);
        // Rows with a subtype are skipped here. Otherwise a bare "report" would still work by row
        // order, but the result would depend on that order instead of on the one row without
        // subtype.
        if (!candidateRow.subtype && type == QStringView(candidateRow.bibTeXType))
            return candidate;
    }
    return std::nullopt;
}

std::optional<ReferenceType> ReferenceTypeChoice::knownType() const
{
    if (const ReferenceType* type = std::get_if<ReferenceType>(&m_value))
        return *type;
    return std::nullopt;
}

std::optional<QString> ReferenceTypeChoice::rawEntryType() const
{
    if (const QString* text = std::get_if<QString>(&m_value))
        return *text;
    return std::nullopt;
}

size_t qHash(const ReferenceTypeChoice& choice, size_t seed)
{
    // The leading 0 or 1 separates the two alternatives, as equality does: a known journal article
    // and the raw text "article" are different choices.
    if (const std::optional<ReferenceType> type = choice.knownType())
        return qHashMulti(seed, 0, rawValue(*type));
    // The dereference relies on the variant holding a text whenever it holds no kind.
    return qHashMulti(seed, 1, *choice.rawEntryType());
}

} // namespace lumivarka
