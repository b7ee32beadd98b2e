/*
 * Writes and reads the marker line that ties a table to a code variable, leaving the comment
 * delimiters and the escaping to the TableMarkers functions.
 */
#include "model/TableSource.h"

#include "model/TableMarkers.h"
#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString sourcePrefix = u"lumivarka-table:"_s;

bool isTableLanguage(QStringView language)
{
    return language == u"python" || language == u"r" || language == u"latex";
}

} // namespace

std::optional<TableSource> TableSource::fromComment(QStringView line)
{
    const std::optional<QStringView> inner = tableMarkerInnerText(line);
    if (!inner || !inner->startsWith(sourcePrefix))
        return std::nullopt;
    const QStringView rest = unicode::trimmedSpacesAndTabs(inner->mid(sourcePrefix.size()));
    const qsizetype space = rest.indexOf(u' ');
    // `rest` is trimmed and cannot begin with a space, so this catches a missing one: "python"
    // alone gives -1.
    if (space <= 0)
        return std::nullopt;
    const QStringView language = rest.first(space);
    const QStringView variable = rest.mid(space + 1);
    if (!isTableLanguage(language) || variable.isEmpty())
        return std::nullopt;
    // Only the variable needs unescaping, since the language has already matched one of three
    // names that hold no reference.
    return TableSource{.languageRaw = language.toString(), .variable = unescapeTableMarkerText(variable)};
}

QString TableSource::comment() const
{
    return u"<!-- "_s + sourcePrefix + u' ' + escapeTableMarkerText(languageRaw) + u' '
        + escapeTableMarkerText(variable) + u" -->"_s;
}

} // namespace lumivarka
