/*
 * Arranges the people of a title page into titled groups and writes a group as Markdown. groups()
 * selects entries by role, and bySite() gathers those with identical address lines, so a shared
 * address is printed once below its people; the sponsor is fitted into the same shape as a single
 * person with an address. markdownBlock() then renders what groups() returned, one block per site.
 */
#include "export/pipeline/ContributorLayout.h"

#include "export/pipeline/TitlePageBlock.h"
#include "model/ContributorRole.h"
#include "model/MetadataKind.h"
#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka::ContributorLayout {

namespace {

// The degree becomes part of the name, as in "Name, MD", while email and phone stay empty when the
// entry has none.
Person personOf(const AuthorEntry& entry)
{
    Person person;
    person.name = unicode::trimmingSpacesAndTabs(entry.name);
    if (const auto degree = entry.value(MetadataKind::degree))
        person.name += u", "_s + *degree;
    person.email = entry.value(MetadataKind::email);
    person.phone = entry.value(MetadataKind::phone);
    return person;
}

// Sites keep the order in which they first appear. Address lines must match exactly, so a
// different spelling opens another site, and people without an address share one site with no
// lines.
QList<Site> bySite(const QList<AuthorEntry>& entries)
{
    QList<Site> sites;
    for (const AuthorEntry& entry : entries) {
        const QStringList lines = addressLines(entry);
        auto it
            = std::find_if(sites.begin(), sites.end(), [&](const Site& site) { return site.addressLines == lines; });
        if (it == sites.end()) {
            sites.append(Site{{}, lines});
            // Appending can move the list's storage, so the iterator is taken anew before it is
            // used.
            it = sites.end() - 1;
        }
        it->people.append(personOf(entry));
    }
    return sites;
}

// One line per person, with the parts divided by middle dots, then the address lines in italics.
// Two spaces before a line feed are a hard break in Markdown; without them the lines would flow
// into one.
QString siteBlock(const Site& site)
{
    QStringList lines;
    for (const Person& person : site.people) {
        QStringList parts{DocumentExporter::settingsLine(person.name)};
        if (person.email)
            parts.append(DocumentExporter::settingsText(*person.email));
        if (person.phone)
            parts.append(DocumentExporter::settingsText(*person.phone));
        lines.append(parts.join(u" \u00B7 "_s));
    }
    for (const QString& line : site.addressLines)
        lines.append(u'*' + DocumentExporter::settingsText(line) + u'*');
    return lines.join(u"  \n"_s);
}

} // namespace

QList<AuthorEntry> authorsOnly(const QList<AuthorEntry>& entries)
{
    QList<AuthorEntry> authors;
    for (const AuthorEntry& entry : entries) {
        if (entry.role == ContributorRole::author)
            authors.append(entry);
    }
    return authors;
}

// The first field whose label means article type decides, even if its value is empty.
std::optional<QString> articleTypeValue(const TitlePage& titlePage)
{
    for (const MetadataField& field : titlePage.customFields) {
        if (metadataKindFromLabel(field.label) == MetadataKind::articleType)
            return field.value;
    }
    return std::nullopt;
}

bool isStudyProtocol(const std::optional<QString>& articleType)
{
    if (!articleType)
        return false;
    const QString lowered = articleType->toLower();
    // "protokoll" does not contain "protocol", so the second spelling needs its own test. Any
    // longer phrase matches too, such as "Study Protocol".
    return lowered.contains(u"protocol"_s) || lowered.contains(u"protokoll"_s);
}

std::optional<QStringList> sponsorLines(const TitlePage& titlePage)
{
    for (const MetadataField& field : titlePage.customFields) {
        if (metadataKindFromLabel(field.label) != MetadataKind::sponsor)
            continue;
        QStringList lines;
        for (const QString& line : field.value.split(u'\n')) {
            // A line typed on another system may end in "\r".
            const QString trimmed
                = unicode::trimmingSpacesAndTabs(QStringView(line).chopped(line.endsWith(u'\r') ? 1 : 0));
            if (!trimmed.isEmpty())
                lines.append(trimmed);
        }
        // A returned list therefore has at least one line, which groups() depends on when it takes
        // the first as the name. The first sponsor field settles the result: if it is blank, later
        // ones are not consulted.
        if (lines.isEmpty())
            return std::nullopt;
        return lines;
    }
    return std::nullopt;
}

// Goes from the institution to the place and skips what is absent. City and country share one
// line, as in "Oslo, Norway"; if only one is given it stands alone without a comma. The result can
// be empty.
QStringList addressLines(const AuthorEntry& entry)
{
    QStringList lines;
    const QString affiliation = unicode::trimmingWhitespaceAndNewlines(entry.affiliation);
    if (!affiliation.isEmpty())
        lines.append(affiliation);
    for (const MetadataKind kind : {MetadataKind::department, MetadataKind::streetAddress}) {
        if (const auto value = entry.value(kind))
            lines.append(*value);
    }
    QStringList place;
    for (const MetadataKind kind : {MetadataKind::city, MetadataKind::country}) {
        if (const auto value = entry.value(kind))
            place.append(*value);
    }
    if (!place.isEmpty())
        lines.append(place.join(u", "_s));
    return lines;
}

// The order is fixed: investigators, collaborators, then the sponsor unless it is omitted. Entries
// with a blank name are ignored, and a role with nobody left produces no group, so no title stands
// without people.
QList<Group> groups(const TitlePage& titlePage, const DocumentLabels& labels, bool omittingSponsor)
{
    QList<Group> result;
    for (const ContributorRole role : {ContributorRole::investigator, ContributorRole::collaborator}) {
        QList<AuthorEntry> people;
        for (const AuthorEntry& entry : titlePage.structuredAuthors) {
            if (entry.role == role && !unicode::trimmedSpacesAndTabs(entry.name).isEmpty())
                people.append(entry);
        }
        if (people.isEmpty())
            continue;
        result.append(Group{labels.roleName(role, people.size()), bySite(people)});
    }
    if (!omittingSponsor) {
        if (const auto lines = sponsorLines(titlePage)) {
            // The first sponsor line becomes the name and the others the address: "Fund", "Road
            // 1", "Oslo" gives the person "Fund" with two address lines.
            Site site{{Person{lines->first(), std::nullopt, std::nullopt}}, lines->mid(1)};
            result.append(Group{labels.metadataLabel(MetadataKind::sponsor), {site}});
        }
    }
    return result;
}

// As a heading, the title is a block of its own and takes the suffix. Otherwise it is bold, sits
// directly above the first site in the same paragraph, and the suffix is not used.
QString markdownBlock(const Group& group, bool asHeading, const QString& headingSuffix)
{
    QStringList blocks;
    for (const Site& site : group.sites)
        blocks.append(siteBlock(site));
    if (asHeading) {
        blocks.prepend(u"## "_s + DocumentExporter::settingsText(group.title) + headingSuffix);
        return blocks.join(u"\n\n"_s);
    }
    const QString bold = u"**"_s + DocumentExporter::settingsText(group.title) + u"**"_s;
    // A group without sites has no first block to attach the title to, so the title is returned
    // alone.
    if (blocks.isEmpty())
        return bold;
    blocks.first() = bold + u"  \n"_s + blocks.first();
    return blocks.join(u"\n\n"_s);
}

} // namespace lumivarka::ContributorLayout
