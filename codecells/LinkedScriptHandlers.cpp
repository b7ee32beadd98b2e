/*
 * Ties code cells to script files. A cell keeps a copy of the text in its source, and link(),
 * updateFromFile() and readBeforeRun() replace that copy from the file. Each successful read
 * clears the cell's changed mark and raises its number in m_reads. syncLinkedScripts() then
 * compares the linked cells with their files on a pool thread and sets the marks back on the
 * application's thread, where the number shows which cells were read in the meantime.
 */
#include "codecells/LinkedScriptHandlers.h"

#include "codecells/LinkedScripts.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "model/SourceHash.h"
#include "platform/Bookmark.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// What a check needs of one cell, copied before it leaves the main thread. The worker uses only
// the copied values; the cell itself is locked again only afterwards, and the weak pointer does
// not keep a deleted cell alive.
struct LinkedCell {
    std::weak_ptr<CodeBlockTextAttachment> cell;
    QString name;
    ComputeLanguage language;
    QString sourceHash;
    quint64 reads = 0;
};

} // namespace

LinkedScriptHandlers::LinkedScriptHandlers(
    MarkdownTextViewCoordinator& coordinator, Binding<QList<DataSourceRef>> scriptSources)
    : QObject(&coordinator)
    , m_coordinator(&coordinator)
    , m_scriptSources(std::move(scriptSources))
{
}

// A file that cannot be opened, read or decoded as UTF-8 leaves the source and any earlier link as
// they were; only the error text changes.
void LinkedScriptHandlers::link(const std::shared_ptr<CodeBlockTextAttachment>& cell, const QString& path)
{
    if (cell == nullptr || cell->language == ComputeLanguage::latex)
        return;
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    std::optional<QString> text;
    if (file.open(QIODevice::ReadOnly)) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString decoded = decoder.decode(file.readAll());
        if (!decoder.hasError() && file.error() == QFileDevice::NoError)
            text = std::move(decoded);
    }
    if (!text.has_value()) {
        cell->errorText = u"Couldn't read "_s + fileName + u" as text."_s;
        outputChanged(cell);
        return;
    }
    // If no bookmark can be made, the cell is still linked, under the plain file name and without
    // a new entry in the script sources.
    QString name = fileName;
    if (const std::expected<QByteArray, BookmarkError> bookmark = makeBookmark(path)) {
        QList<DataSourceRef> sources = m_scriptSources.get();
        name = rememberScriptSource(sources, path, *bookmark, cell->language);
        m_scriptSources.set(sources);
    }
    cell->source = *text;
    cell->linkedFileName = name;
    cell->linkedFileChangedOnDisk = false;
    // Must come before syncLinkedScripts(), so that the new check carries the number of this read
    // and older checks are ignored.
    noteRead(cell);
    cell->errorText.reset();
    sourceReplaced(cell);
    if (m_coordinator != nullptr)
        m_coordinator->scheduleMarkdownSync(false);
    syncLinkedScripts();
}

// The source stays as last read; only the link and its mark go.
void LinkedScriptHandlers::unlink(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    if (cell == nullptr || !cell->linkedFileName.has_value())
        return;
    cell->linkedFileName.reset();
    cell->linkedFileChangedOnDisk = false;
    outputChanged(cell);
    if (m_coordinator != nullptr)
        m_coordinator->scheduleMarkdownSync(false);
}

void LinkedScriptHandlers::updateFromFile(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    if (cell == nullptr || !cell->linkedFileName.has_value())
        return;
    const std::optional<QString> text
        = readLinkedScriptText(m_scriptSources.get(), *cell->linkedFileName, cell->language);
    if (!text.has_value()) {
        notFound(cell);
        return;
    }
    cell->source = *text;
    cell->errorText.reset();
    cell->linkedFileChangedOnDisk = false;
    noteRead(cell);
    sourceReplaced(cell);
    if (m_coordinator != nullptr)
        m_coordinator->scheduleMarkdownSync(false);
    syncLinkedScripts();
}

// A missing file is no error here: the cell keeps its stored source and a line in the output says
// so. Unlike updateFromFile(), this leaves the error text alone and starts no check of the other
// cells.
void LinkedScriptHandlers::readBeforeRun(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    if (cell == nullptr || !cell->linkedFileName.has_value())
        return;
    const std::optional<QString> text
        = readLinkedScriptText(m_scriptSources.get(), *cell->linkedFileName, cell->language);
    if (!text.has_value()) {
        if (!cell->outputText.isEmpty())
            cell->outputText += u'\n';
        cell->outputText
            += u"Linked file "_s + *cell->linkedFileName + u" not found on this computer — ran the stored snapshot."_s;
        outputChanged(cell);
        return;
    }
    // The file's text is taken over below, so the mark no longer holds. Its old value decides
    // whether the view must be told when the text turns out to be the same.
    const bool markedChanged = std::exchange(cell->linkedFileChangedOnDisk, false);
    noteRead(cell);
    if (*text == cell->source) {
        if (markedChanged)
            outputChanged(cell);
        return;
    }
    cell->source = *text;
    sourceReplaced(cell);
    if (m_coordinator != nullptr)
        m_coordinator->scheduleMarkdownSync(false);
}

// Gives nothing for a cell without a link, silently. If the file is not found, the cell itself
// shows the error, so the caller need not report it.
std::optional<QString> LinkedScriptHandlers::revealablePath(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    if (cell == nullptr || !cell->linkedFileName.has_value())
        return std::nullopt;
    const std::optional<QString> path = linkedScriptPath(m_scriptSources.get(), *cell->linkedFileName, cell->language);
    if (!path.has_value())
        notFound(cell);
    return path;
}

// Differs from revealablePath() only in the lookup, which may refuse a path that the other one
// gives.
std::optional<QString> LinkedScriptHandlers::openablePath(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    if (cell == nullptr || !cell->linkedFileName.has_value())
        return std::nullopt;
    const std::optional<QString> path
        = openableScriptPath(m_scriptSources.get(), *cell->linkedFileName, cell->language);
    if (!path.has_value())
        notFound(cell);
    return path;
}

void LinkedScriptHandlers::outputChanged(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    if (m_coordinator != nullptr)
        m_coordinator->cellOutputChanged(cell);
}

void LinkedScriptHandlers::sourceReplaced(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    if (m_coordinator != nullptr)
        m_coordinator->cellSourceReplaced(cell);
}

void LinkedScriptHandlers::noteRead(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    // Cells are few; an entry outlives its cell harmlessly, and a new cell at
    // the same address only starts from another number.
    ++m_reads[cell.get()];
}

// Replaces the cell's error text but keeps link and source, so a later update can still succeed.
// The cell must not be null.
void LinkedScriptHandlers::notFound(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    cell->errorText = u"Linked file "_s + cell->linkedFileName.value_or(QString()) + u" not found on this computer."_s;
    outputChanged(cell);
}

void LinkedScriptHandlers::syncLinkedScripts()
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    QList<LinkedCell> linked;
    forEachAttachment(m_coordinator->core().document(),
        [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& item) {
            const auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(item);
            if (cell != nullptr && cell->linkedFileName.has_value())
                linked.append({cell, *cell->linkedFileName, cell->language, normalizedSourceHash(cell->source),
                    m_reads.value(cell.get())});
        });
    // With no linked cell there is no check, and checked() is not emitted.
    if (linked.isEmpty())
        return;
    QPointer<LinkedScriptHandlers> self(this);
    // Files may be slow to read, so this happens off the main thread, on copies of the cells' data
    // and of the script sources.
    QThreadPool::globalInstance()->start([self, linked, sources = m_scriptSources.get()] {
        QList<bool> changed;
        for (const LinkedCell& cell : linked)
            changed.append(linkedScriptChanged(sources, cell.name, cell.language, cell.sourceHash));
        // Posted to the application object, as the handlers may be gone by then; self is tested
        // only once back on that thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, linked, changed] {
                if (!self)
                    return;
                // changed has one entry per linked cell, in the same order. If a cell had number 3
                // when the check began and was read since, it now has 4 and its result is dropped.
                for (qsizetype i = 0; i < linked.size(); ++i) {
                    const std::shared_ptr<CodeBlockTextAttachment> cell = linked[i].cell.lock();
                    // A cell whose file was read since the check began has
                    // its mark from that read; the check compared the file
                    // with the source as it was.
                    if (cell == nullptr || self->m_reads.value(cell.get()) != linked[i].reads
                        || cell->linkedFileChangedOnDisk == changed[i])
                        continue;
                    cell->linkedFileChangedOnDisk = changed[i];
                    self->outputChanged(cell);
                }
                Q_EMIT self->checked();
            },
            Qt::QueuedConnection);
    });
}

} // namespace lumivarka
