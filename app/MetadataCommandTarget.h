#pragma once

// MetadataCommandTarget — the metadata commands of a document window as the
// app-wide menus reach them: the authors sheet, the bibliography library, a
// new abstract section and a document structure. The window publishes it on
// FocusedValuesBoard and must withdraw it before it goes. Main thread.

#include "model/DocumentLanguage.h"
#include "model/StructurePreset.h"

namespace lumivarka {

class MetadataCommandTarget {
public:
    virtual ~MetadataCommandTarget() = default;
    virtual void openAuthors() = 0;
    virtual void openLibrary() = 0;
    // False while the window has no library drawer: the item shows disabled.
    virtual bool canOpenLibrary() const = 0;
    virtual void insertAbstract(DocumentLanguage language) = 0;
    virtual void applyStructure(StructurePreset preset) = 0;
    // False while a structure cannot be applied: the submenu shows disabled.
    virtual bool canApplyStructure() const = 0;
    // The paper's language: the abstract languages and structure titles
    // follow it.
    virtual DocumentLanguage documentLanguage() const = 0;
};

} // namespace lumivarka
