#pragma once

// BibTeXImportRun — one import worked out off the main thread: the text read
// and merged into a copy of the library taken at the start. finished() comes
// once, from the event loop, with the copy it was merged into, so that the
// caller can tell whether the library moved meanwhile. Main thread object.

#include "bibliography/library/BibTeXImport.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace lumivarka {

class BibTeXImportRun final : public QObject {
    Q_OBJECT
public:
    explicit BibTeXImportRun(QObject* parent = nullptr);
    ~BibTeXImportRun() override;

    // A run still going is abandoned.
    void start(const QString& text, const QList<Reference>& library);
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void finished(const lumivarka::BibTeXImport::Result& result, const QList<lumivarka::Reference>& mergedInto);

private:
    std::shared_ptr<std::atomic_bool> m_cancel;
    bool m_running = false;
};

} // namespace lumivarka
