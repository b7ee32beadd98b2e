#pragma once

// DataFileStaging — the paper's data files as one editor's runtimes have
// them. Before a cell runs, stage() sends every data file of the cell's
// language that the runtime does not have yet, or that changed on disk since
// it was sent, to "/data/" + its name (or "/src/" + its name for a script of
// the language), and records the file's content hash in the paper, which is
// what makes values computed from an older file stale. verifyDataHashes()
// re-hashes the recorded files whose size or date changed, each time the
// paper's text is loaded: as it opens, and on a reload or a revert.
//
// Files are read and hashed on a pool thread, one at a time; everything else
// happens on the main thread. A source whose name is more than one path
// component is never sent: the name comes from the paper, and a paper may
// come from anyone.

#include "codecells/DataFileSignature.h"
#include "editor/Binding.h"
#include "model/ComputeLanguage.h"
#include "model/DataSourceRef.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace lumivarka {

class ComputeRuntime;

class DataFileStaging final : public QObject {
    Q_OBJECT
public:
    explicit DataFileStaging(Binding<QList<DataSourceRef>> dataSources, QObject* parent = nullptr);
    ~DataFileStaging() override;

    // How far the file `name` has gone: bytes written and its size.
    using Progress = std::function<void(const QString& name, qint64 written, qint64 total)>;

    // `done` runs once every data file of `language` was considered; failed
    // reads and writes are passed over silently, the run goes ahead without
    // the file. Files go in pieces, so a large one costs a piece of memory,
    // not its size; `progress` hears of each piece. Never call it for a
    // language whose staging is under way.
    void stage(ComputeLanguage language, ComputeRuntime& runtime, std::function<void()> done, Progress progress = {});

    // Records that the file under `key` had `hash` when it had `signature`,
    // and writes the hash into the paper's first source of that key when it
    // differs. True when the paper changed.
    bool recordDataHash(const QString& hash, const std::optional<DataFileSignature>& signature, const QString& key);

    // Re-hashes, in the background, the data files with a recorded hash whose
    // size or date changed since then; then records the results and signals
    // hashesRecorded(). Does nothing for a paper whose code may not run here.
    void verifyDataHashes(bool codeTrusted);

    // A file the user attached just now: the paper's sources of its name and
    // language are replaced by it. With `sent` the runtime holds it already,
    // and it counts as sent and hashed until it changes; without, the
    // language's next run sends it.
    void rememberDataSource(const QString& name, const QByteArray& bookmark, ComputeLanguage language,
        const QString& contentHash, const std::optional<DataFileSignature>& signature, bool sent = true);

    // The language's runtime was replaced: its files go again at its next run.
    void resetLanguage(ComputeLanguage language);
    void resetAll();

    bool isStaged(ComputeLanguage language, const QString& name) const;

    // The lower-case hex SHA-256 of a file and its size, read a piece at a
    // time; nothing when it cannot be read. Any thread.
    struct FileHash {
        QString hash;
        qint64 size = 0;
    };
    static std::optional<FileHash> hashFile(const QString& path);

Q_SIGNALS:
    // A verification recorded its hashes, or a staging changed one: values
    // that depend on data files are to be checked for staleness.
    void hashesRecorded();

private:
    struct StagingPass;
    void stageNext(std::shared_ptr<StagingPass> pass);

    Binding<QList<DataSourceRef>> m_dataSources;
    QMap<ComputeLanguage, QSet<QString>> m_stagedNames;
    QHash<QString, DataFileSignature> m_stagedSignatures;
    QHash<QString, DataFileSignature> m_hashedSignatures;
    // The hash recorded with each signature above.
    QHash<QString, QString> m_hashedContents;
};

} // namespace lumivarka
