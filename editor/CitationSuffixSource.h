#pragma once

// CitationSuffixSource — the year-suffix letter of each cited key of a
// manuscript, for the paper's references (two works of one author and year
// get "a", "b" ...). Implemented by the references layer and handed to the
// editor's text core (MarkdownTextCore::setCitationSuffixSource). Main thread.

#include "model/Reference.h"

#include <QList>
#include <QMap>
#include <QString>

namespace lumivarka {

class CitationSuffixSource {
public:
    virtual ~CitationSuffixSource() = default;
    virtual QMap<QString, QString> citationSuffixes(
        const QString& markdown, const QList<Reference>& references) const = 0;
};

} // namespace lumivarka
