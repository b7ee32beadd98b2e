/*
 * Turns grouped contributors into HTML from the inside out: a person becomes a paragraph, a site
 * wraps its people and address, and a group wraps its sites. The title block and the end sections
 * share that nesting and differ in how a group is headed and framed. Text is escaped where it is
 * inserted, so callers pass it raw.
 */
#include "export/html/ContributorLayoutHTML.h"

#include "export/html/HTMLExporter.h"

#include <QStringList>

namespace lumivarka::ContributorLayout {

using HTMLExporter::escapeHTML;

namespace {

QString personHTML(const Person& person)
{
    // With both an email and a phone the two links are joined by a middle dot; with neither, the
    // contact span is left out altogether.
    QStringList links;
    if (person.email)
        links << QStringLiteral("<a href=\"mailto:") + escapeHTML(*person.email) + QStringLiteral("\">")
                + escapeHTML(*person.email) + QStringLiteral("</a>");
    // The link target takes the result of telephoneDigits, while the reader sees the number as it
    // was entered.
    if (person.phone)
        links << QStringLiteral("<a href=\"tel:") + escapeHTML(HTMLExporter::telephoneDigits(*person.phone))
                + QStringLiteral("\">") + escapeHTML(*person.phone) + QStringLiteral("</a>");
    QString out = QStringLiteral("<p class=\"person\"><span class=\"name\">") + escapeHTML(person.name)
        + QStringLiteral("</span>");
    if (!links.isEmpty())
        out += QStringLiteral("<span class=\"contact\">") + links.join(QStringLiteral(" \u00B7 "))
            + QStringLiteral("</span>");
    return out + QStringLiteral("</p>");
}

QString siteHTML(const Site& site)
{
    QString people;
    for (const Person& person : site.people)
        people += personHTML(person);
    QStringList lines;
    for (const QString& line : site.addressLines)
        lines << escapeHTML(line);
    return QStringLiteral("<div class=\"site\"><div class=\"people\">") + people
        + QStringLiteral("</div><p class=\"address\">") + lines.join(QStringLiteral("<br>"))
        + QStringLiteral("</p></div>");
}

} // namespace

QString sitesHTML(const Group& group)
{
    QString sites;
    for (const Site& site : group.sites)
        sites += siteHTML(site);
    return QStringLiteral("<div class=\"sites\">") + sites + QStringLiteral("</div>");
}

QString titleBlockHTML(const QList<Group>& groups)
{
    if (groups.isEmpty())
        return {};
    // The markup stays free of line breaks because marginTitleBlock sorts the title block line by
    // line; a break here would leave part of the contributors behind.
    QString out = QStringLiteral("      <div class=\"contributors\">");
    for (const Group& group : groups) {
        out += QStringLiteral("<section class=\"contributor-group\"><div class=\"contributor-title\">")
            + escapeHTML(group.title) + QStringLiteral("</div>") + sitesHTML(group) + QStringLiteral("</section>");
    }
    return out + QStringLiteral("</div>\n");
}

QString sectionsHTML(const QList<Group>& groups)
{
    QString out;
    for (const Group& group : groups) {
        out += QStringLiteral("\n      <h1 class=\"unnumbered\">") + escapeHTML(group.title)
            + QStringLiteral("</h1>\n      <div class=\"contributors\">") + sitesHTML(group)
            + QStringLiteral("</div>\n");
    }
    return out;
}

} // namespace lumivarka::ContributorLayout
