/*
 * Gives the editor the citation year suffixes that CitationFormatter works out from the Markdown
 * and the references, through one shared object that keeps no state.
 */
#include "editor/ReferenceCitationSuffixes.h"

#include "references/InTextCitations.h"

namespace lumivarka {

const ReferenceCitationSuffixes& ReferenceCitationSuffixes::instance()
{
    static const ReferenceCitationSuffixes suffixes;
    return suffixes;
}

QMap<QString, QString> ReferenceCitationSuffixes::citationSuffixes(
    const QString& markdown, const QList<Reference>& references) const
{
    return CitationFormatter::citationYearSuffixes(markdown, references);
}

} // namespace lumivarka
