/*
 * Merges on a pool thread and posts the result back through a queued call, which emits finished()
 * with the library copy it used. Starting again or destroying the object sets the old run's flag,
 * so its result is dropped.
 */
#include "bibliography/library/BibTeXImportRun.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace lumivarka {

BibTeXImportRun::BibTeXImportRun(QObject* parent)
    : QObject(parent)
{
}

BibTeXImportRun::~BibTeXImportRun()
{
    if (m_cancel != nullptr)
        m_cancel->store(true);
}

void BibTeXImportRun::start(const QString& text, const QList<Reference>& library)
{
    if (m_cancel != nullptr)
        m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic_bool>(false);
    m_running = true;
    const QPointer<BibTeXImportRun> self(this);
    const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
    const Date now = Date::now();
    QThreadPool::globalInstance()->start([self, cancel, text, library, now] {
        BibTeXImport::Result result = BibTeXImport::run(text, library, now);
        // The merge is not given the flag, so an abandoned one runs to its end and is discarded
        // here.
        if (cancel->load())
            return;
        // Handed back through the application object, which outlives every run.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, cancel, library, result = std::move(result)] {
                if (self == nullptr || cancel->load())
                    return;
                // Cleared first, so that a slot may start the next run from within finished().
                self->m_running = false;
                Q_EMIT self->finished(result, library);
            },
            Qt::QueuedConnection);
    });
}

} // namespace lumivarka
