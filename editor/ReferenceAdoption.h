#pragma once

// ReferenceAdoption — takes references picked from the reference manager into
// the paper: its reference list and the links to their source libraries.
// Implemented by the editor's root view, which owns the paper; registered on
// its EditorProviderRegistry. Main thread.

#include "model/Reference.h"
#include "model/ReferenceSource.h"

#include <QList>
#include <QMap>
#include <QString>

namespace lumivarka {

class ReferenceAdoption {
public:
    virtual ~ReferenceAdoption() = default;
    // Both lists whole, as the paper is to keep them: `references` replaces
    // the paper's references, then `sources` their sources.
    virtual void adoptReferences(const QList<Reference>& references, const QMap<QString, ReferenceSource>& sources) = 0;
};

} // namespace lumivarka
