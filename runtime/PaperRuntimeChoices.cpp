/*
 * Turns a paper's machine-local choices into preference entries and reads them back. Each entry's
 * key ends in the paper's id, so papers don't share choices. Declined folders are normalized the
 * same way on writing and on lookup, and the R library getter adds a check of the disk to the
 * plain stored path.
 */
#include "runtime/PaperRuntimeChoices.h"

#include "platform/PreferencesStore.h"
#include "platform/RawEnum.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// One list per paper, holding all its declined folders.
QString declinedKey(const QString& documentID)
{
    return u"lumivarkaProjectOfferDeclined."_s + documentID;
}

// "." and ".." resolved, no trailing slash, links kept.
QString standardized(const QString& folder)
{
    // "/a/b/../c/" becomes "/a/c". A relative path is taken from the current directory, and a
    // folder reached through a link stays distinct from its target.
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

QString PaperRuntimeChoices::externalEnvironmentKey(ComputeLanguage language, const QString& documentID)
{
    return u"lumivarkaExternalEnv."_s + rawValue(language) + u'.' + documentID;
}

std::optional<QString> PaperRuntimeChoices::externalEnvironmentPath(
    ComputeLanguage language, const QString& documentID) const
{
    auto path = m_preferences.stringValue(externalEnvironmentKey(language, documentID));
    // An empty stored string reads as no choice, matching the setter, which removes the entry
    // instead of storing one.
    if (!path || path->isEmpty())
        return std::nullopt;
    return path;
}

void PaperRuntimeChoices::setExternalEnvironmentPath(
    const std::optional<QString>& path, ComputeLanguage language, const QString& documentID)
{
    if (!path || path->isEmpty())
        m_preferences.remove(externalEnvironmentKey(language, documentID));
    else
        m_preferences.setString(externalEnvironmentKey(language, documentID), *path);
}

bool PaperRuntimeChoices::isProjectOfferDeclined(const QString& folder, const QString& documentID) const
{
    return m_preferences.stringListValue(declinedKey(documentID))
        .value_or(QStringList())
        .contains(standardized(folder));
}

void PaperRuntimeChoices::recordDeclinedProjectOffer(const QString& folder, const QString& documentID)
{
    QStringList declined = m_preferences.stringListValue(declinedKey(documentID)).value_or(QStringList());
    // Declining the same folder twice, even spelled differently, leaves one entry.
    if (declined.contains(standardized(folder)))
        return;
    declined << standardized(folder);
    m_preferences.setStringList(declinedKey(documentID), declined);
}

std::optional<QString> PaperRuntimeChoices::externalRLibrary(const QString& documentID) const
{
    const auto path = externalEnvironmentPath(ComputeLanguage::r, documentID);
    // Checked on every call without touching the preference, so a library on an unmounted disk
    // counts again once the disk is back.
    if (path && QFileInfo(*path).isDir())
        return path;
    return std::nullopt;
}

} // namespace lumivarka
