#pragma once

// LibraryDrawerProvider — opens the window's bibliography library drawer at
// an entry, or on a new entry. Implemented by the drawer; registered on the
// window's EditorProviderRegistry. Without it the editor's "Open in Library"
// actions show disabled. Main thread.

#include <QString>

namespace lumivarka {

// Where the drawer opens: at the entry with `key`, or on a new entry whose
// key field starts as `key` (empty: nothing filled in).
struct BibliographyLibraryFocus {
    enum class Kind { entry, newEntry };
    Kind kind = Kind::newEntry;
    QString key;

    static BibliographyLibraryFocus entry(const QString& key) { return {Kind::entry, key}; }
    static BibliographyLibraryFocus newEntry(const QString& prefillKey = {}) { return {Kind::newEntry, prefillKey}; }

    friend bool operator==(const BibliographyLibraryFocus&, const BibliographyLibraryFocus&) = default;
};

class LibraryDrawerProvider {
public:
    virtual ~LibraryDrawerProvider() = default;
    virtual void openBibliographyLibrary(const BibliographyLibraryFocus& focus) = 0;
};

} // namespace lumivarka
