/*
 * Sends files to a runtime one after another and keeps two separate sets of records: what each
 * language's runtime was sent, and which hash went with which size and date. stage() builds a pass
 * that stageNext() carries on: a pool thread hashes the file, the main thread has the runtime
 * write it, and the write's callback records the hash and calls stageNext() again.
 * verifyDataHashes() and rememberDataSource() feed the same hash records, while the resets clear
 * only the sent ones. The records have no lock, so the pool jobs work on copies and leave the
 * members alone.
 */
#include "codecells/DataFileStaging.h"

#include "compute/ComputeRuntime.h"
#include "platform/DisposableWork.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Runs `work` on a pool thread and hands its result to `then` on the main
// thread, unless `owner` has gone by then.
template <typename Result>
void offMainThread(QObject* owner, std::function<Result()> work, std::function<void(Result)> then)
{
    // The guard is tested only inside the queued call, on the main thread, so an owner living
    // there cannot go between the test and `then`.
    QPointer<QObject> guard(owner);
    disposableWork::pool()->start([guard, work = std::move(work), then = std::move(then)] {
        Result result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, then, result = std::move(result)] {
                if (guard)
                    then(result);
            },
            Qt::QueuedConnection);
    });
}

struct HashResult {
    QString key;
    QString hash;
    std::optional<DataFileSignature> signature;
};

} // namespace

// The state of one run over the sources. The pending callbacks share it, so it lives as long as
// any of them does. `sources` is a copy taken at the start, so a file attached midway waits for
// the next run, and `runtime` is guarded because it may be deleted between two files.
struct DataFileStaging::StagingPass {
    ComputeLanguage language;
    QPointer<ComputeRuntime> runtime;
    QList<DataSourceRef> sources;
    qsizetype next = 0;
    std::function<void()> done;
    Progress progress;
};

DataFileStaging::DataFileStaging(Binding<QList<DataSourceRef>> dataSources, QObject* parent)
    : QObject(parent)
    , m_dataSources(std::move(dataSources))
{
}

DataFileStaging::~DataFileStaging() = default;

std::optional<DataFileStaging::FileHash> DataFileStaging::hashFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    FileHash result;
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        // A negative count is an error and zero is the end of the file. An error part way drops
        // everything read so far, so the hash of half a file is never returned.
        const qint64 read = file.read(piece.data(), piece.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        hash.addData(QByteArrayView(piece.constData(), read));
        result.size += read;
    }
    result.hash = QString::fromLatin1(hash.result().toHex());
    return result;
}

namespace {

// Data files belong to the paper: a file attached from a cell of one
// language is read by the others too, under the same "/data/" name, unless
// the language has a file of that name of its own. Script files stay their
// language's.
bool isForLanguage(const DataSourceRef& source, const QList<DataSourceRef>& sources, ComputeLanguage language)
{
    if (dataSourceLanguage(source) == language)
        return true;
    // A "r" source named a.csv, asked about for Python, gets past this line because its path
    // starts with "/data/"; it is then shared unless some Python source is also named a.csv. LaTeX
    // takes only its own files.
    if (language == ComputeLanguage::latex || !source.projectPath().startsWith(u"/data/"_s))
        return false;
    return std::ranges::none_of(sources,
        [&](const DataSourceRef& other) { return dataSourceLanguage(other) == language && other.name == source.name; });
}

} // namespace

void DataFileStaging::stage(
    ComputeLanguage language, ComputeRuntime& runtime, std::function<void()> done, Progress progress)
{
    auto pass = std::make_shared<StagingPass>();
    pass->progress = std::move(progress);
    pass->language = language;
    pass->runtime = &runtime;
    pass->sources = m_dataSources.get();
    pass->done = std::move(done);
    stageNext(std::move(pass));
}

void DataFileStaging::stageNext(std::shared_ptr<StagingPass> pass)
{
    // The loop passes over sources that need no sending and leaves through the return at its end
    // once a file's work is started; the callbacks come back here for the rest. `next` moves on
    // before any check, so a skipped or failed source is not met again in this pass.
    while (pass->next < pass->sources.size()) {
        const DataSourceRef source = pass->sources.at(pass->next++);
        if (!isForLanguage(source, pass->sources, pass->language) || source.bookmark.isEmpty()
            || !isDataSourceName(source.name))
            continue;
        const std::optional<QUrl> url = source.resolvedURL();
        // When the runtime has gone, the remaining sources are passed over here one by one and
        // `done` still runs.
        if (!url.has_value() || pass->runtime == nullptr)
            continue;
        const QString path = url->toLocalFile();
        // The key under the source's own language, which may differ from the pass's:
        // recordDataHash() needs it to find the source in the paper.
        const QString key = dataSourceKey(source.languageRaw, source.name);
        // What this language's runtime was sent, kept under its own language
        // (a file another language attached is sent to each on its own).
        const QString stagedKey = dataSourceKey(rawValue(pass->language), source.name);
        // Taken before the content is read. If the file changes during the read, the older
        // signature is what gets stored, so the next comparison differs and the file is read
        // again.
        const std::optional<DataFileSignature> signature = dataFileSignature(path);
        QSet<QString>& staged = m_stagedNames[pass->language];
        // A file already marked is passed over when no signature can be read now, or when the
        // stored one is equal. Sent at 100 bytes and now 120, it goes again; so does one marked
        // without a signature that has since appeared.
        if (staged.contains(source.name)
            && (!signature.has_value()
                || (m_stagedSignatures.contains(stagedKey) && m_stagedSignatures.value(stagedKey) == *signature)))
            continue;
        // Marked before the read: an unreadable file is tried again only once
        // it changes.
        staged.insert(source.name);
        if (signature.has_value())
            m_stagedSignatures.insert(stagedKey, *signature);
        else
            m_stagedSignatures.remove(stagedKey);
        const QString projectPath = source.projectPath();
        offMainThread<std::optional<FileHash>>(
            this, [path] { return hashFile(path); },
            [this, pass, key, signature, projectPath, path, name = source.name](std::optional<FileHash> content) {
                if (!content.has_value() || pass->runtime == nullptr) {
                    stageNext(pass);
                    return;
                }
                // The guard in offMainThread() covers only the handover from the pool. The write
                // ends later still, so its callback needs a guard of its own.
                QPointer<DataFileStaging> self(this);
                ComputeKernel::Progress progress;
                if (pass->progress)
                    progress = [pass, name](qint64 written, qint64 total) {
                        if (pass->progress)
                            pass->progress(name, written, total);
                    };
                pass->runtime->writeFileFrom(
                    projectPath, path, pass->language,
                    [self, pass, key, signature, hash = content->hash](std::expected<void, ComputeError>) {
                        if (!self)
                            return;
                        // The hash is the file's, whether or not the runtime
                        // took it.
                        if (self->recordDataHash(hash, signature, key))
                            Q_EMIT self->hashesRecorded();
                        self->stageNext(pass);
                    },
                    std::move(progress));
            });
        return;
    }
    // `done` is moved out before it is called, so it cannot run twice for one pass, and what it
    // captured is released once it returns even if a callback still holds the pass.
    if (pass->done)
        std::exchange(pass->done, {})();
}

bool DataFileStaging::recordDataHash(
    const QString& hash, const std::optional<DataFileSignature>& signature, const QString& key)
{
    // Signature and hash are stored or dropped together, because verifyDataHashes() uses a
    // signature only when the hash beside it matches the paper's.
    if (signature.has_value()) {
        m_hashedSignatures.insert(key, *signature);
        m_hashedContents.insert(key, hash);
    } else {
        m_hashedSignatures.remove(key);
        m_hashedContents.remove(key);
    }
    QList<DataSourceRef> sources = m_dataSources.get();
    for (DataSourceRef& source : sources) {
        if (dataSourceKey(source.languageRaw, source.name) != key)
            continue;
        // A source without a hash compares as different, so a first staging writes one and returns
        // true. An equal hash leaves the paper unwritten.
        if (source.contentHash == hash)
            return false;
        source.contentHash = hash;
        m_dataSources.set(sources);
        return true;
    }
    return false;
}

void DataFileStaging::verifyDataHashes(bool codeTrusted)
{
    if (!codeTrusted)
        return;
    QList<DataSourceRef> hashed;
    for (const DataSourceRef& source : m_dataSources.get()) {
        if (source.contentHash.has_value())
            hashed.append(source);
    }
    if (hashed.isEmpty())
        return;
    // A signature vouches for a file only while the paper holds the hash
    // recorded with it: a paper reloaded from disk may carry the hash another
    // copy of it recorded.
    QHash<QString, DataFileSignature> known;
    // Built here because the job below runs on a pool thread and may not read the members. If the
    // record holds hash A but the paper now says B, the key stays out of `known` and the file is
    // read again, even with the same size and date.
    for (const DataSourceRef& source : hashed) {
        const QString key = dataSourceKey(source.languageRaw, source.name);
        const auto signature = m_hashedSignatures.constFind(key);
        if (signature != m_hashedSignatures.cend() && !known.contains(key)
            && m_hashedContents.value(key) == source.contentHash)
            known.insert(key, *signature);
    }
    offMainThread<QList<HashResult>>(
        this,
        [hashed, known] {
            QList<HashResult> results;
            for (const DataSourceRef& source : hashed) {
                const std::optional<QUrl> url = source.resolvedURL();
                if (!url.has_value())
                    continue;
                const QString path = url->toLocalFile();
                const QString key = dataSourceKey(source.languageRaw, source.name);
                const std::optional<DataFileSignature> signature = dataFileSignature(path);
                // A file that is gone does not stop here: hashFile() fails on it, no result is
                // added, and the paper keeps the hash it had.
                if (signature.has_value() && known.contains(key) && known.value(key) == *signature)
                    continue;
                const std::optional<FileHash> content = hashFile(path);
                if (!content.has_value())
                    continue;
                results.append({key, content->hash, signature});
            }
            return results;
        },
        [this](QList<HashResult> results) {
            if (results.isEmpty())
                return;
            for (const HashResult& result : results)
                recordDataHash(result.hash, result.signature, result.key);
            // The signal follows the re-reading, not a difference: a file saved again with the
            // same content still gives it, once for the whole batch.
            Q_EMIT hashesRecorded();
        });
}

void DataFileStaging::rememberDataSource(const QString& name, const QByteArray& bookmark, ComputeLanguage language,
    const QString& contentHash, const std::optional<DataFileSignature>& signature, bool sent)
{
    const QString languageRaw = rawValue(language);
    QList<DataSourceRef> sources = m_dataSources.get();
    // Every match goes, not just the first, so the one appended below is the only source of this
    // key that recordDataHash() can find.
    sources.removeIf(
        [&](const DataSourceRef& source) { return source.name == name && source.languageRaw == languageRaw; });
    DataSourceRef source;
    source.name = name;
    source.bookmark = bookmark;
    source.languageRaw = languageRaw;
    source.addedAt = Date::now();
    source.contentHash = contentHash;
    sources.append(source);
    m_dataSources.set(sources);

    // One key serves both kinds of record here, since the file's own language is also that of the
    // runtime that holds it.
    const QString key = dataSourceKey(languageRaw, name);
    if (signature.has_value()) {
        m_hashedSignatures.insert(key, *signature);
        m_hashedContents.insert(key, contentHash);
    } else {
        m_hashedSignatures.remove(key);
        m_hashedContents.remove(key);
    }
    // Taking the name out is what makes stageNext() send the file. The hash records above stay, as
    // the hash is known whether or not a runtime has the file.
    if (!sent) {
        m_stagedNames[language].remove(name);
        m_stagedSignatures.remove(key);
        return;
    }
    m_stagedNames[language].insert(name);
    if (signature.has_value())
        m_stagedSignatures.insert(key, *signature);
    else
        m_stagedSignatures.remove(key);
}

void DataFileStaging::resetLanguage(ComputeLanguage language)
{
    m_stagedNames.remove(language);
    // The line feed ends the prefix, so "r" does not also match the keys of a longer language
    // value that begins with r. The hash records are kept, since a new runtime does not change the
    // files.
    const QString prefix = rawValue(language) + u'\n';
    m_stagedSignatures.removeIf([&](const auto& entry) { return entry.key().startsWith(prefix); });
}

void DataFileStaging::resetAll()
{
    m_stagedNames.clear();
    m_stagedSignatures.clear();
}

bool DataFileStaging::isStaged(ComputeLanguage language, const QString& name) const
{
    // True from the moment stageNext() marks the file, which is before its write has ended.
    return m_stagedNames.value(language).contains(name);
}

} // namespace lumivarka
