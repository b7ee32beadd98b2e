/*
 * Saves papers for benchmarks and builds a document controller on storage inside a caller's
 * folder. writePaper records trust in the standard preferences, not in those of a BenchController.
 */
#include "BenchPapers.h"

#include "compute/CodeTrustOrigin.h"
#include "document/PaperDocument.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace lumivarka::bench {

bool writePaper(const QString& path, const QString& manuscript, const PaperSettings& settings, CodeTrust trust)
{
    // A failed save returns before anything is recorded.
    if (!PaperDocument(manuscript, settings, FileMap{}, FileMap{}).save(path))
        return false;
    if (trust == CodeTrust::madeHere) {
        recordPaperCreatedHere(settings.id, PreferencesStore::standard());
        recordPaperSavedHere(settings.id, path, std::nullopt, PreferencesStore::standard());
    }
    return true;
}

namespace {

DocumentController::Options controllerOptions(const QTemporaryDir& folder, PreferencesStore& preferences)
{
    DocumentController::Options options;
    // The options hold only a pointer; BenchController declares its store before the controller,
    // so the store is built first and destroyed last.
    options.preferences = &preferences;
    options.recoveryFolder = folder.filePath(u"recovery"_s);
    return options;
}

} // namespace

BenchController::BenchController(const QTemporaryDir& folder)
    : m_preferences(folder.filePath(u"preferences.ini"_s))
    , m_controller(controllerOptions(folder, m_preferences))
{
}

} // namespace lumivarka::bench
