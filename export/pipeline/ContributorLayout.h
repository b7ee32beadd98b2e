#pragma once

// The people of a paper who are not its authors (investigators and
// collaborators of a study, and the sponsor of a study protocol), grouped by
// role and by shared address, and written as Markdown. The HTML renderings of
// the same groups belong to the HTML export.
//
// Pure functions on values; any thread.

#include "model/AuthorEntry.h"
#include "model/DocumentLabels.h"
#include "model/TitlePage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumivarka::ContributorLayout {

struct Person {
    QString name; // trimmed, with ", " and the degree when the entry has one
    std::optional<QString> email;
    std::optional<QString> phone;
    friend bool operator==(const Person&, const Person&) = default;
};

// People who share exactly the same address lines.
struct Site {
    QList<Person> people;
    QStringList addressLines;
    friend bool operator==(const Site&, const Site&) = default;
};

struct Group {
    QString title;
    QList<Site> sites;
    friend bool operator==(const Group&, const Group&) = default;
};

// The entries with the author role, in their order.
QList<AuthorEntry> authorsOnly(const QList<AuthorEntry>& entries);

// The value, untrimmed, of the first field whose label names the article type.
std::optional<QString> articleTypeValue(const TitlePage& titlePage);

// "protocol" or "protokoll" anywhere in the lower-cased text.
bool isStudyProtocol(const std::optional<QString>& articleType);

// The lines of the first sponsor field, each trimmed of spaces and tabs, blank
// ones dropped; nothing when there is no such field or no line is left.
std::optional<QStringList> sponsorLines(const TitlePage& titlePage);

// Affiliation, department, street address, then city and country joined by
// ", "; blank ones left out.
QStringList addressLines(const AuthorEntry& entry);

// Investigators, then collaborators (people with a blank name left out, a role
// without people left out), then the sponsor unless `omittingSponsor`.
QList<Group> groups(const TitlePage& titlePage, const DocumentLabels& labels, bool omittingSponsor);

// The group as Markdown: under a "## " heading (title and suffix) with the
// sites as paragraphs, or with the title in bold leading the first site.
QString markdownBlock(const Group& group, bool asHeading, const QString& headingSuffix);

} // namespace lumivarka::ContributorLayout
