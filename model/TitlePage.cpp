/*
 * Finds and edits title-page fields by the kind their label stands for, and converts the page to
 * and from JSON. Lookups walk customFields from the front, so the user's order decides between
 * fields of the same kind. value() and runningTitle() step over blank fields, whereas subtitle()
 * stops at the first match, which is also the field setSubtitle() changes.
 */
#include "model/TitlePage.h"

#include "platform/Json.h"
#include "platform/Unicode.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The kind is worked out from the label at each call, so a relabelled field counts as its new kind
// from the next lookup on.
bool hasKind(const MetadataField& field, MetadataKind kind)
{
    return metadataKindFromLabel(field.label) == kind;
}

} // namespace

std::optional<QString> TitlePage::value(MetadataKind kind) const
{
    for (const MetadataField& field : customFields) {
        if (!hasKind(field, kind))
            continue;
        QString trimmed = unicode::trimmingWhitespaceAndNewlines(field.value);
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

QString TitlePage::subtitle() const
{
    const auto it = std::ranges::find_if(
        customFields, [](const MetadataField& field) { return hasKind(field, MetadataKind::subtitle); });
    return it == customFields.end() ? QString() : it->value;
}

void TitlePage::setSubtitle(const QString& text)
{
    const auto it = std::ranges::find_if(
        customFields, [](const MetadataField& field) { return hasKind(field, MetadataKind::subtitle); });
    // The text is tested untrimmed: one made only of spaces is stored and does not remove the
    // field.
    if (text.isEmpty()) {
        // Only the first match goes; if there is a second subtitle field, subtitle() returns that
        // one afterwards.
        if (it != customFields.end())
            customFields.erase(it);
        return;
    }
    if (it != customFields.end()) {
        it->value = text;
        return;
    }
    // The label must be one that metadataKindFromLabel() reads as a subtitle; otherwise the next
    // call would miss this field and append another.
    customFields.append(MetadataField{.label = u"Subtitle"_s, .value = text});
}

std::optional<QString> TitlePage::runningTitle() const
{
    for (const MetadataField& field : customFields) {
        if (!hasKind(field, MetadataKind::runningTitle))
            continue;
        QString trimmed = unicode::trimmingWhitespaceAndNewlines(field.value);
        if (!trimmed.isEmpty())
            return trimmed;
    }
    QString trimmedTitle = unicode::trimmingWhitespaceAndNewlines(title);
    if (!trimmedTitle.isEmpty())
        return trimmedTitle;
    return std::nullopt;
}

std::optional<QString> TitlePage::distinctDarkLogo() const
{
    const std::optional<QString> dark = value(MetadataKind::logoDark);
    if (!dark)
        return std::nullopt;
    // Both values come trimmed from value(), so outer white space does not make them distinct. A
    // missing light logo compares unequal, and the dark one is returned.
    if (value(MetadataKind::logo) == dark)
        return std::nullopt;
    return dark;
}

std::optional<TitlePage> TitlePage::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    TitlePage page;
    page.title = json::toString(object.value(u"title"_s)).value_or(QString());
    page.authors = json::toString(object.value(u"authors"_s)).value_or(QString());
    page.affiliation = json::toString(object.value(u"affiliation"_s)).value_or(QString());
    page.structuredAuthors = json::decodeLossyList<AuthorEntry>(object, u"structuredAuthors", &AuthorEntry::fromJson);
    page.customFields = json::decodeLossyList<MetadataField>(object, u"customFields", &MetadataField::fromJson);
    return page;
}

QJsonObject TitlePage::toJson() const
{
    const auto fieldJson = [](const MetadataField& field) { return field.toJson(); };
    const auto authorJson = [](const AuthorEntry& author) { return author.toJson(); };
    return QJsonObject{
        {u"title"_s, title},
        {u"authors"_s, authors},
        {u"affiliation"_s, affiliation},
        {u"structuredAuthors"_s, json::encodeList(structuredAuthors, authorJson)},
        {u"customFields"_s, json::encodeList(customFields, fieldJson)},
    };
}

} // namespace lumivarka
