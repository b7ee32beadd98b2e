#pragma once

// What the tests of the sync coordinator and the remote merge share: waiting
// on the event loop, a data folder of their own, and quick packages on disk.

#include "PackageFixtures.h"
#include "document/DocumentSyncCoordinator.h"
#include "document/PaperDocument.h"
#include "testing/Waiting.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>

namespace lumivarka::testing {

// Runs the event loop until `done` holds or `timeout` has passed; false on timeout.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = patience)
{
    return spinUntil(done, timeout);
}

// Runs the event loop for `duration`.
inline void spin(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, duration);
}

// Lets background reads of a finished test end, and drops what they posted.
inline void drainBackgroundWork()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// Points the user's data folder (where resolved conflict copies go) somewhere
// else while it lives.
class DataHome {
public:
    explicit DataHome(const QString& path)
        : m_previous(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(path));
    }
    ~DataHome() { qputenv("XDG_DATA_HOME", m_previous); }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

private:
    QByteArray m_previous;
};

// Saves `paper` to `path` as the app does, telling `coordinator` (when given)
// that the writes are its own.
inline void savePaper(PaperDocument& paper, const QString& path, DocumentSyncCoordinator* coordinator = nullptr)
{
    if (coordinator)
        coordinator->noteOwnSaveBegan();
    auto saved = paper.save(path);
    if (coordinator)
        coordinator->noteOwnSaveEnded(saved.has_value());
    ASSERT_TRUE(saved.has_value()) << qPrintable(describe(saved.error()));
}

// The paper at `path`; a test failure and null when it does not open.
inline std::unique_ptr<PaperDocument> openedPaper(const QString& path)
{
    auto opened = PaperDocument::openPackage(path);
    EXPECT_TRUE(opened.has_value()) << qPrintable(path);
    return opened ? std::move(*opened) : nullptr;
}

} // namespace lumivarka::testing
