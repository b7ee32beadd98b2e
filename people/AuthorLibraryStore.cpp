/*
 * Keeps the library in memory and turns each real change into an immediate signal and a delayed
 * write. setLibrary() schedules the save, and the delay, an explicit flush or the application's
 * quit then leads to save(). A flag remembers that the logo file is due; only a successful save
 * clears it, so a failed logo write carries over to the next save.
 */
#include "people/AuthorLibraryStore.h"

#include "platform/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace lumivarka {

QString AuthorLibraryStore::logoFileURL()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    const QString root = folders.isEmpty() ? QDir::tempPath() : folders.constFirst();
    return QDir(root).filePath(u"Lumivarka/library-logo"_s);
}

AuthorLibraryStore& AuthorLibraryStore::shared()
{
    // Never destroyed: the quit flush has run by the time static objects go.
    static AuthorLibraryStore* const store = [] {
        const QString logoURL = logoFileURL();
        PreferencesStore& defaults = PreferencesStore::standard();
        return new AuthorLibraryStore(AuthorLibrary::load(defaults, logoURL), defaults, logoURL);
    }();
    return *store;
}

// The flag reads `library` before m_library takes it over. This rests on the declaration order in
// the class, where m_logoNeedsWrite stands before m_library; swapped, the flag would be read from
// a moved-from value.
AuthorLibraryStore::AuthorLibraryStore(
    AuthorLibrary library, PreferencesStore& defaults, QString logoURL, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_logoURL(std::move(logoURL))
    , m_pendingSave(500ms, [this] { save(); })
    , m_logoNeedsWrite(library.logo.has_value())
    , m_library(std::move(library))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AuthorLibraryStore::flushPendingSave);
}

AuthorLibraryStore::~AuthorLibraryStore() = default;

void AuthorLibraryStore::setLibrary(AuthorLibrary library)
{
    if (library == m_library)
        return;
    // Compared before the move below, while both logos are still there.
    const bool logoChanged = library.logo != m_library.logo;
    m_library = std::move(library);
    // Only ever raised here: a change that leaves the logo alone must not cancel a logo write that
    // is still due.
    if (logoChanged)
        m_logoNeedsWrite = true;
    Q_EMIT libraryChanged();
    scheduleSave();
}

void AuthorLibraryStore::scheduleSave()
{
    m_pendingSave.schedule();
}

void AuthorLibraryStore::flushPendingSave()
{
    m_pendingSave.performNow();
}

void AuthorLibraryStore::save()
{
    const std::expected<void, FileError> saved = m_library.save(m_defaults, m_logoURL, m_logoNeedsWrite);
    if (saved) {
        m_logoNeedsWrite = false;
        return;
    }
    qCCritical(lcPreferences, "Saving the People library failed (logo at %s): %s", qUtf8Printable(m_logoURL),
        qUtf8Printable(saved.error().description()));
}

} // namespace lumivarka
