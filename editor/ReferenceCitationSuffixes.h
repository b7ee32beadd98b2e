#pragma once

// ReferenceCitationSuffixes — the year suffixes the references layer gives a
// manuscript's citations, so that the editor's chips read "2020a" and "2020b"
// exactly as the exported citations do. Stateless; one instance serves every
// editor.

#include "editor/CitationSuffixSource.h"

namespace lumivarka {

class ReferenceCitationSuffixes final : public CitationSuffixSource {
public:
    static const ReferenceCitationSuffixes& instance();

    QMap<QString, QString> citationSuffixes(const QString& markdown, const QList<Reference>& references) const override;
};

} // namespace lumivarka
