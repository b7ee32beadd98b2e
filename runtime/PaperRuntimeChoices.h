#pragma once

// Choices about a paper's native runtime that belong to this computer and
// this user, never to the paper's files: the external Python environment or
// R library a paper uses here, and the project folders whose environment
// offer the user declined. Keyed by the paper's UUID in the preferences.

#include "model/ComputeLanguage.h"

#include <QString>

#include <optional>

namespace lumivarka {

class PreferencesStore;

class PaperRuntimeChoices {
public:
    explicit PaperRuntimeChoices(PreferencesStore& preferences)
        : m_preferences(preferences)
    {
    }

    static QString externalEnvironmentKey(ComputeLanguage language, const QString& documentID);
    std::optional<QString> externalEnvironmentPath(ComputeLanguage language, const QString& documentID) const;
    // Nothing or an empty path removes the choice.
    void setExternalEnvironmentPath(
        const std::optional<QString>& path, ComputeLanguage language, const QString& documentID);
    bool isProjectOfferDeclined(const QString& folder, const QString& documentID) const;
    void recordDeclinedProjectOffer(const QString& folder, const QString& documentID);
    // The chosen R library while it is a folder.
    std::optional<QString> externalRLibrary(const QString& documentID) const;

private:
    PreferencesStore& m_preferences;
};

} // namespace lumivarka
