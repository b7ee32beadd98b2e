/*
 * Reads a file on a pool thread, checks its size and content, and hands back its text or a
 * message. Each load() makes a cancel flag of its own, shared with the worker and the callbacks it
 * queues; a newer load() or the destructor sets it. The worker checks it between pieces, and the
 * queued callbacks check it again when they run, since a read can be abandoned after its result
 * was posted.
 */
#include "bibliography/library/BibTeXFileLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QThreadPool>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 pieceSize = 256 * 1024;
// Progress at most this often, so that the event loop is not flooded.
constexpr qint64 progressIntervalMs = 50;

QString quoted(const QString& path)
{
    return u"\u201C"_s + QFileInfo(path).fileName() + u"\u201D"_s;
}

} // namespace

BibTeXFileLoader::BibTeXFileLoader(QObject* parent)
    : QObject(parent)
{
}

BibTeXFileLoader::~BibTeXFileLoader()
{
    // The worker shares ownership of the flag, so it can still read it once the loader is gone.
    if (m_cancel != nullptr)
        m_cancel->store(true);
}

bool BibTeXFileLoader::looksLikeBibTeX(QStringView text)
{
    // "@" and letters, then spaces or tabs, then "{": how the reader opens an entry.
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    // In "me@home, @book {k" the letters after the first "@" end at a comma, so the search moves
    // on; the second is followed by letters, a space and "{", which counts. A line break before
    // the brace does not.
    for (qsizetype at = text.indexOf(u'@'); at >= 0; at = text.indexOf(u'@', at + 1)) {
        qsizetype i = at + 1;
        while (i < text.size() && isLetter(text[i]))
            ++i;
        if (i == at + 1)
            continue;
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
        if (i < text.size() && text[i] == u'{')
            return true;
    }
    return false;
}

void BibTeXFileLoader::load(const QString& path)
{
    if (m_cancel != nullptr)
        m_cancel->store(true);
    // A fresh flag, not the old one set back to false: that would revive the read just abandoned.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    m_loading = true;
    const QPointer<BibTeXFileLoader> self(this);
    const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
    const qint64 limit = m_sizeLimit;
    // Results are handed back on the main thread (through the application
    // object, which outlives every loader), and only while this loader still
    // waits for this read.
    auto deliver = [self, cancel](std::expected<QString, QString> result) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, cancel, result = std::move(result)] {
                if (self == nullptr || cancel->load())
                    return;
                // Cleared before the signal, so that a slot sees the loader idle and may call
                // load() again.
                self->m_loading = false;
                Q_EMIT self->finished(result);
            },
            Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start([self, cancel, path, limit, deliver] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            deliver(std::unexpected(u"Couldn\u2019t read that file."_s));
            return;
        }
        const qint64 total = file.size();
        // Refuses a large file before any of it is read into memory.
        if (total > limit) {
            deliver(std::unexpected(quoted(path) + u" is too large to import: BibTeX files of up to "_s
                + QString::number(limit / (1024 * 1024)) + u" MB are read."_s));
            return;
        }
        QByteArray bytes;
        bytes.reserve(total);
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        while (!file.atEnd()) {
            if (cancel->load())
                return;
            const QByteArray piece = file.read(pieceSize);
            // An empty piece alone is not taken as a failure; the file's error state decides.
            if (piece.isEmpty() && file.error() != QFileDevice::NoError) {
                deliver(std::unexpected(u"Couldn\u2019t read that file."_s));
                return;
            }
            bytes.append(piece);
            // Checked again on what was really read, because a file can grow after its size was
            // taken.
            if (bytes.size() > limit) {
                deliver(std::unexpected(quoted(path) + u" is too large to import."_s));
                return;
            }
            if (sinceProgress.elapsed() >= progressIntervalMs) {
                sinceProgress.restart();
                const qint64 done = bytes.size();
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, cancel, done, total] {
                        if (self != nullptr && !cancel->load())
                            Q_EMIT self->progress(done, total);
                    },
                    Qt::QueuedConnection);
            }
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(bytes);
        if (!looksLikeBibTeX(text)) {
            deliver(std::unexpected(quoted(path)
                + u" doesn\u2019t look like a BibTeX file: it holds no entry such as "
                  u"@article{key, \u2026}."_s));
            return;
        }
        deliver(std::move(text));
    });
}

} // namespace lumivarka
