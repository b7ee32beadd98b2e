#pragma once

// BrandEditorSession — the state behind the brand editor: the brand's files
// as last loaded or saved, the draft as read from them (`original`), the draft
// being edited, and the one failure line the editor shows.
//
// There is no save button: the view calls savePending() a moment after the
// last edit and when the user leaves. A save writes only what differs between
// the draft and `original` into the existing `_brand.yml` (comments and
// unmodelled keys stay), keeps the files the new file names and drops the
// rest (a replaced logo), and records the brand through the store.
//
// A save that is refused (a colour without a name of its own) or fails keeps
// the draft pending and says why in problem(); savePending() then reports
// false so the editor does not let the user walk away from the edits.
//
// Main thread only; file work runs synchronously.

#include "brands/BrandDraft.h"
#include "brands/BrandLibrary.h"
#include "model/BrandBundle.h"

#include <QString>

#include <optional>

namespace lumivarka {

class BrandLibraryStore;

class BrandEditorSession {
public:
    BrandEditorSession(BrandLibraryStore& store, BrandLibraryEntry entry);

    static inline const QString namesProblem = QStringLiteral("Each colour needs a name of its own.");

    // Reads the brand's folder. On failure the draft stays as it was (none at
    // first) and problem() says "The brand file couldn't be read: …".
    void load();

    const BrandLibraryEntry& entry() const { return m_entry; }
    const std::optional<BrandBundle>& bundle() const { return m_bundle; }
    const std::optional<BrandDraft>& original() const { return m_original; }
    const std::optional<BrandDraft>& draft() const { return m_draft; }
    const std::optional<QString>& problem() const { return m_problem; }

    void setDraft(BrandDraft draft);
    // The logos section adds picked images to the working files.
    void setBundle(BrandBundle bundle);
    void setProblem(std::optional<QString> problem);

    bool hasUnsavedChanges() const;
    // The draft's name without surrounding spaces and tabs, else the entry's.
    QString displayName() const;

    // Saves the draft when it differs from `original`. True when nothing is
    // left pending: saved, nothing to save, or the brand is no longer in the
    // library (a deleted brand is never written again). False when the edits
    // stay pending; problem() then says why.
    bool savePending();

    // The brand as the library holds it (as last saved) copied to
    // `destination`, replacing what is there. Clears or sets problem().
    bool exportTo(const QString& destination);
    // Removes the brand and its folder. False, with problem() set, on failure.
    bool deleteBrand();

    // The refusal for palette names, when there is one.
    static std::optional<QString> paletteNamesProblem(const BrandDraft& draft);

private:
    BrandLibraryStore& m_store;
    BrandLibraryEntry m_entry;
    std::optional<BrandBundle> m_bundle;
    std::optional<BrandDraft> m_original;
    std::optional<BrandDraft> m_draft;
    std::optional<QString> m_problem;
};

} // namespace lumivarka
