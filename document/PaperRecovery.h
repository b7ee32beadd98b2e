#pragma once

// PaperRecovery — where papers that were never saved go when the program is
// told to end (a termination signal, the end of the session) and cannot ask
// where to put them: whole packages, one per paper, named by the paper's
// document id, in a private folder of the user's data folder
// ($XDG_DATA_HOME/Lumivarka/Lumivarka/Recovery). The next start opens each
// one again as a paper without a file, and the copy goes once the user has
// saved the paper somewhere or chose not to keep it.
//
// Keeping a paper here is not a save of it: the paper keeps its unsaved
// changes, so closing it normally still asks.
//
// Main thread.

#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>

namespace lumivarka {

class PaperDocument;

class PaperRecovery {
public:
    // `folder` empty: standardFolder().
    explicit PaperRecovery(QString folder = {});

    static QString standardFolder();
    const QString& folder() const { return m_folder; }

    // A place in the folder for the paper with `documentID` that no kept
    // package holds yet (two copies of one package share their id).
    QString freePathFor(const QUuid& documentID) const;
    // Writes the paper as it is now (its editors flushed) to `path`, replacing
    // an earlier copy there; the reason when it could not.
    std::expected<void, QString> keep(PaperDocument& document, const QString& path) const;
    // The packages kept, oldest first.
    QStringList keptPapers() const;
    // Deletes a kept package; nothing outside the folder is ever touched.
    void discard(const QString& path) const;

private:
    QString m_folder;
};

} // namespace lumivarka
