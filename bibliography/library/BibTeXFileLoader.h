#pragma once

// BibTeXFileLoader — reads a chosen .bib file off the main thread, so that a
// large one does not stop the window: in pieces, reporting how far it has
// come, refusing a file over the size limit, decoding UTF-8 (an invalid byte
// sequence becomes U+FFFD) and telling a file that holds no BibTeX entry
// apart. finished() comes once, from the event loop. Main thread object.

#include <QObject>
#include <QString>

#include <atomic>
#include <expected>
#include <memory>

namespace lumivarka {

class BibTeXFileLoader final : public QObject {
    Q_OBJECT
public:
    // Far above any real bibliography (tens of thousands of entries take a
    // few megabytes), low enough that the text stays workable.
    static constexpr qint64 defaultSizeLimit = 64LL * 1024 * 1024;

    explicit BibTeXFileLoader(QObject* parent = nullptr);
    ~BibTeXFileLoader() override;

    void setSizeLimit(qint64 bytes) { m_sizeLimit = bytes; }
    // Starts reading; a read still running is abandoned.
    void load(const QString& path);
    bool isLoading() const { return m_loading; }

    // Whether the text holds something the BibTeX reader takes for an entry.
    static bool looksLikeBibTeX(QStringView text);

Q_SIGNALS:
    void progress(qint64 done, qint64 total);
    // The file's text, or the message the sheet shows.
    void finished(const std::expected<QString, QString>& result);

private:
    std::shared_ptr<std::atomic_bool> m_cancel;
    qint64 m_sizeLimit = defaultSizeLimit;
    bool m_loading = false;
};

} // namespace lumivarka
