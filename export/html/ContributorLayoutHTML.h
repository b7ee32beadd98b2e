#pragma once

// The non-author contributors of a paper as HTML: in the title block of a
// study protocol, and as sections at the end of the article of any other
// paper. The grouping itself is ContributorLayout's (export/pipeline).

#include "export/pipeline/ContributorLayout.h"

#include <QList>
#include <QString>

namespace lumivarka::ContributorLayout {

// One line: the groups side by side inside <div class="contributors">;
// empty for no groups.
QString titleBlockHTML(const QList<Group>& groups);

// Per group an unnumbered h1 and its sites; empty for no groups.
QString sectionsHTML(const QList<Group>& groups);

// The people and address of every site of a group, in <div class="sites">.
QString sitesHTML(const Group& group);

} // namespace lumivarka::ContributorLayout
