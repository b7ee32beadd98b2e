/*
 * Brings a chosen file into a language's runtime and uses the cell's output to report on it. The
 * checks and the loading line happen on the calling thread, hashing happens on a worker pool, and
 * the result returns to the application's thread for sending. The cell, staging, runtime and
 * editor are held only weakly across that gap, since each may go away meanwhile. Once the hash is
 * there, success and failure of the sending both end in `finish`, which remembers the file and
 * writes the closing line or the error.
 */
#include "codecells/DataFileAttach.h"

#include "codecells/DataFileStaging.h"
#include "compute/ComputeRuntime.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "platform/Bookmark.h"
#include "platform/DisposableWork.h"
#include "richtext/CodeBlockTextAttachment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The line break goes between lines only, so the first line of an empty output does not start with
// a blank one.
void appendLine(CodeBlockTextAttachment& cell, const QString& line)
{
    if (!cell.outputText.isEmpty())
        cell.outputText += u'\n';
    cell.outputText += line;
}

} // namespace

void attachDataFile(const std::shared_ptr<CodeBlockTextAttachment>& cell, const QString& path, DataFileStaging& staging,
    ComputeRuntime* runtime, MarkdownTextViewCoordinator* editor)
{
    if (cell == nullptr)
        return;
    const auto outputChanged = [editor = QPointer(editor)](const std::shared_ptr<CodeBlockTextAttachment>& changed) {
        if (editor != nullptr)
            editor->cellOutputChanged(changed);
    };
    // Only the last part of the path counts from here on, so files of the same name from two
    // folders get the same project path. A null cell, a refused name or an unreadable file ends
    // the call with the output untouched.
    const QString name = QFileInfo(path).fileName();
    if (!isDataSourceName(name))
        return;
    // Opened just to prove that the file can be read and to get the size shown in the loading
    // line.
    QFile probeFile(path);
    if (!probeFile.open(QIODevice::ReadOnly))
        return;
    const qint64 size = probeFile.size();
    probeFile.close();
    // Taken before hashing starts, so a file changed in between is not stored with a newer
    // signature than the one it was picked with.
    const std::optional<DataFileSignature> signature = dataFileSignature(path);
    const ComputeLanguage language = cell->language;
    DataSourceRef probe;
    probe.name = name;
    probe.languageRaw = rawValue(language);
    const QString projectPath = probe.projectPath();
    // A failed bookmark does not stop the sending; the file is then merely not remembered, and the
    // closing line leaves that part out.
    const std::expected<QByteArray, BookmarkError> bookmark = makeBookmark(path);

    const QString loading = u"Loading "_s + name + u" ("_s + QLocale().formattedDataSize(size) + u")…"_s;
    appendLine(*cell, loading);
    outputChanged(cell);

    QPointer<DataFileStaging> stagingGuard(&staging);
    QPointer<ComputeRuntime> runtimeGuard(runtime);
    const bool hasRuntime = runtime != nullptr;
    // Weak, so that a long load does not keep a removed cell alive.
    const std::weak_ptr<CodeBlockTextAttachment> weakCell = cell;
    // The worker uses only the path and a static function. The guarded pointers travel along as
    // copies but are looked at only back on the main thread, where their objects live.
    disposableWork::pool()->start([=] {
        std::optional<DataFileStaging::FileHash> hashed = DataFileStaging::hashFile(path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                if (stagingGuard == nullptr)
                    return;
                if (!hashed.has_value()) {
                    if (const auto target = weakCell.lock()) {
                        target->errorText = u"Couldn't load "_s + name + u": "_s + QFile(path).errorString();
                        outputChanged(target);
                    }
                    return;
                }
                const auto finish
                    = [weakCell, stagingGuard, name, projectPath, bookmark, language, hash = hashed->hash, signature,
                          outputChanged](std::expected<void, ComputeError> written, bool sent) {
                          const std::shared_ptr<CodeBlockTextAttachment> target = weakCell.lock();
                          if (!written.has_value()) {
                              if (target != nullptr) {
                                  target->errorText = u"Couldn't load "_s + name + u": "_s + written.error().message();
                                  outputChanged(target);
                              }
                              return;
                          }
                          // Does not depend on the cell: a file whose cell was deleted during the
                          // load is still remembered for the paper.
                          if (bookmark.has_value() && stagingGuard != nullptr)
                              stagingGuard->rememberDataSource(name, *bookmark, language, hash, signature, sent);
                          if (target != nullptr) {
                              appendLine(*target,
                                  u"✓ "_s + name + u" available at "_s + projectPath
                                      + (bookmark.has_value() ? u" · remembered for next time"_s : QString()));
                              outputChanged(target);
                          }
                      };
                if (!hasRuntime || runtimeGuard == nullptr) {
                    // The empty braces make a successful result, so the file is remembered, with
                    // `sent` false to tell staging that it has not gone to a runtime.
                    finish({}, false);
                    return;
                }
                // The line that says the file is loading shows how far it got.
                auto shown = std::make_shared<QString>(loading);
                const auto progress = [weakCell, shown, loading, outputChanged](qint64 written, qint64 total) {
                    const std::shared_ptr<CodeBlockTextAttachment> target = weakCell.lock();
                    // If other text has been added after the loading line, updates stop, since the
                    // chop below would cut into that text. A total of zero is refused before it
                    // becomes a divisor.
                    if (target == nullptr || total <= 0 || !target->outputText.endsWith(*shown))
                        return;
                    // Multiplying first keeps the integer division from giving 0: 512 of 2048
                    // bytes is 51200 / 2048 = 25. Each text is built from the bare loading line,
                    // so percentages do not pile up.
                    const QString now = loading + u' ' + QString::number(written * 100 / total) + u'%';
                    // Several pieces may fall within the same percent; the cell is redrawn only
                    // when the figure changes.
                    if (now == *shown)
                        return;
                    target->outputText.chop(shown->size());
                    target->outputText += now;
                    *shown = now;
                    outputChanged(target);
                };
                runtimeGuard->writeFileFrom(
                    projectPath, path, language,
                    [finish](std::expected<void, ComputeError> written) { finish(written, true); }, progress);
            },
            Qt::QueuedConnection);
    });
}

} // namespace lumivarka
