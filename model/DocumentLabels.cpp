/*
 * Turns kinds, roles and numbers into the words printed in a paper. The methods look them up by
 * the record's language, and abbreviated chooses between the short and full forms of kind and
 * supplement names. Kind and role lookups have a fallback of their own for a missing entry, so
 * callers get a text in either case.
 */
#include "model/DocumentLabels.h"

#include "model/LanguageLabels.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

const DocumentLabels& DocumentLabels::standard()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // until the program ends.
    static const DocumentLabels labels{
        .language = DocumentLanguage::english,
        .abbreviated = false,
        .presentation = {
            .abbreviatesInText = false,
            .figureCaption = {.punctuation = u":"_s, .above = false, .stacked = false, .italicTitle = false},
            .tableCaption = {.punctuation = u":"_s, .above = false, .stacked = false, .italicTitle = false},
            .supplementPrefix = u"S"_s,
        },
    };
    return labels;
}

QString DocumentLabels::kindName(ReferenceKind kind) const
{
    const QMap<ReferenceKind, KindName>& names = kindNames(language);
    const auto it = names.constFind(kind);
    // A missing entry falls back to the English figure word, whatever the kind or language.
    if (it == names.cend())
        return abbreviated ? u"Fig."_s : u"Figure"_s;
    return abbreviated ? it->abbreviated : it->full;
}

QString DocumentLabels::inTextName(ReferenceKind kind) const
{
    if (kind != ReferenceKind::table)
        return kindName(kind);
    const QMap<ReferenceKind, KindName>& names = kindNames(language);
    const auto it = names.constFind(kind);
    return it == names.cend() ? u"Table"_s : it->full;
}

QString DocumentLabels::roleName(ContributorRole role, qsizetype count) const
{
    const QMap<ContributorRole, RoleName>& names = roleNames(language);
    const auto it = names.constFind(role);
    // A role without an entry gives an empty text, not an English word.
    if (it == names.cend())
        return QString();
    return count == 1 ? it->singular : it->plural;
}

QString DocumentLabels::metadataLabel(MetadataKind kind) const
{
    return label(kind, language);
}

QString DocumentLabels::supplementLabel(std::optional<int> number, QStringView separator) const
{
    const SupplementLabels& words = supplementLabels(language);
    // This is a copy, so appending leaves the language's own words unchanged. The prefix goes only
    // with a number: a missing one gives "Supplement ?" in English, not "Supplement S?".
    QString label = abbreviated ? words.abbreviation : words.noun;
    label += separator;
    if (number)
        label += presentation.supplementPrefix + QString::number(*number);
    else
        label += u'?';
    return label;
}

} // namespace lumivarka
