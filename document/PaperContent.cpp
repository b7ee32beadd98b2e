/*
 * Keeps a paper's manuscript, settings and named files in memory and announces changes by signal.
 * Each setter stores the new value before it signals, and the signal for the part comes before the
 * general contentChanged. Operations on media, supplements and brands work on a copy of the
 * affected map or settings and hand it to those setters, so comparing and signalling stay in one
 * place. Where files and settings change together, the order of the setter calls decides what a
 * listener sees in between. Brand changes share one write path, which the undo step calls again
 * with the state it saved.
 */
#include "document/PaperContent.h"

#include "document/PrivateTemporaryFolder.h"
#include "platform/Json.h"

#include <QPointer>
#include <QSaveFile>
#include <QUndoCommand>
#include <QUndoStack>

#include <utility>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Compares keys and ignores the bytes. Walking both maps in step relies on their yielding equal
// keys in the same order, and the size check keeps the right iterator from running past its end.
bool sameNames(const FileMap& a, const FileMap& b)
{
    if (a.size() != b.size())
        return false;
    for (auto left = a.keyBegin(), right = b.keyBegin(); left != a.keyEnd(); ++left, ++right) {
        if (*left != *right)
            return false;
    }
    return true;
}

// The file name without its extension (the text after the last dot of its
// last component; a leading dot starts none).
QString titleFromFileName(const QString& fileName)
{
    // Uses the same extension rule as supplements do. For "figure.csv" the extension has 3
    // characters, so 4 are chopped with the dot and "figure" remains. Trailing slashes go first,
    // because the chop counts from the end of the text.
    Supplement probe;
    probe.fileName = fileName;
    const QString extension = probe.fileExtension();
    if (extension.isEmpty())
        return fileName;
    QString title = fileName;
    while (title.size() > 1 && title.endsWith(u'/'))
        title.chop(1);
    title.chop(extension.size() + 1);
    return title;
}

// Gives -1 for an unknown id, which the callers take as nothing to do.
qsizetype indexOfSupplement(const QList<Supplement>& supplements, const QUuid& id)
{
    for (qsizetype i = 0; i < supplements.size(); ++i) {
        if (supplements.at(i).id == id)
            return i;
    }
    return -1;
}

// Reads the error out of the file object, so it must run while that object still holds the
// failure. A permission error gets its own code and the rest share writeUnknown.
FileError writeError(const QSaveFile& file, const QString& path)
{
    const FileError::Code code = file.error() == QFileDevice::PermissionsError ? FileError::Code::writeNoPermission
                                                                               : FileError::Code::writeUnknown;
    return FileError{.code = code, .path = path, .reason = file.errorString()};
}

// One brand step on the undo stack. Undoing and redoing both swap the paper's
// current look and brand files with the ones the step holds, so a redo puts
// back exactly what the undo took away. The paper may go before the stack.
class BrandLookCommand : public QUndoCommand {
public:
    BrandLookCommand(PaperContent* content, BrandLook look, FileMap brandFiles, const QString& actionName,
        std::function<void(const BrandLook&, const FileMap&)> write)
        : QUndoCommand(actionName)
        , m_content(content)
        , m_look(std::move(look))
        , m_brandFiles(std::move(brandFiles))
        , m_write(std::move(write))
    {
    }

    void undo() override { swap(); }
    void redo() override
    {
        // The stack redoes a step as it is pushed; that step is already done.
        if (std::exchange(m_pushed, true))
            swap();
    }

private:
    // Applying B over A leaves A in the step. Undo writes A and keeps B, then redo writes B and
    // keeps A. The current state has to be copied before the write replaces it, and the held
    // members change only afterwards because the write receives references to them.
    void swap()
    {
        if (!m_content)
            return;
        BrandLook current = BrandLook::fromSettings(m_content->settings());
        FileMap currentFiles = m_content->brandFiles();
        m_write(m_look, m_brandFiles);
        m_look = std::move(current);
        m_brandFiles = std::move(currentFiles);
    }

    // Becomes null when the paper is destroyed. The check in swap() matters because m_write holds
    // a plain pointer to the same paper.
    QPointer<PaperContent> m_content;
    BrandLook m_look;
    FileMap m_brandFiles;
    std::function<void(const BrandLook&, const FileMap&)> m_write;
    bool m_pushed = false;
};

} // namespace

PaperContent::PaperContent(QObject* parent)
    : QObject(parent)
{
}

// Fills the members directly, so loading emits no signal and notes no removal.
PaperContent::PaperContent(QString manuscript, PaperSettings settings, FileMap media, FileMap supplementFiles,
    FileMap brandFiles, QObject* parent)
    : QObject(parent)
    , m_manuscript(std::move(manuscript))
    , m_settings(std::move(settings))
    , m_media(std::move(media))
    , m_supplementFiles(std::move(supplementFiles))
    , m_brandFiles(std::move(brandFiles))
{
}

PaperContent::~PaperContent() = default;

void PaperContent::setManuscript(const QString& manuscript)
{
    if (m_manuscript == manuscript)
        return;
    // A handler of manuscriptChanged may call this while splices are still set; they would not
    // describe the new text.
    m_manuscriptSplices.reset();
    m_manuscript = manuscript;
    Q_EMIT manuscriptChanged();
    Q_EMIT contentChanged();
}

// Offers the old text and its splices to handlers that run during manuscriptChanged. A queued
// handler finds them already reset. Unlike setManuscript, it signals without comparing the texts
// when there are splices.
void PaperContent::spliceManuscript(const QString& manuscript, const QList<TextSplice>& splices)
{
    if (splices.isEmpty()) {
        // Splices that change nothing cannot describe a different text.
        setManuscript(manuscript);
        return;
    }
    m_manuscriptSplices = ManuscriptSplices{m_manuscript, splices};
    m_manuscript = manuscript;
    Q_EMIT manuscriptChanged();
    // Only for this change: held longer it would keep the old text alive and
    // describe a change the next one replaces.
    m_manuscriptSplices.reset();
    Q_EMIT contentChanged();
}

void PaperContent::setSettings(const PaperSettings& settings)
{
    // Must be worked out before the assignment, which would make both sides equal.
    const bool changed = !(m_settings == settings);
    // Members no setting knows of travel along even when no setting changed.
    m_settings = settings;
    if (!changed)
        return;
    Q_EMIT settingsChanged();
    Q_EMIT contentChanged();
}

void PaperContent::setMedia(const FileMap& media)
{
    if (m_media == media)
        return;
    m_media = media;
    Q_EMIT mediaChanged();
    Q_EMIT contentChanged();
}

// Keeps a running set of names that have gone since it was last emptied. Going from {a, b} to {b,
// c} adds a and clears b and c, so a name that comes back no longer counts as removed.
void PaperContent::noteRemovals(const FileMap& before, const FileMap& after, QSet<QString>& removed)
{
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            removed.insert(it.key());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        removed.remove(it.key());
}

// New bytes under unchanged names emit only supplementFilesChanged; contentChanged needs a name
// added or removed. Both comparisons use the old map, so they come before the assignment.
void PaperContent::setSupplementFiles(const FileMap& files)
{
    if (m_supplementFiles == files)
        return;
    const bool namesChanged = !sameNames(m_supplementFiles, files);
    noteRemovals(m_supplementFiles, files, m_removedSupplementFiles);
    m_supplementFiles = files;
    Q_EMIT supplementFilesChanged();
    if (namesChanged)
        Q_EMIT contentChanged();
}

// Follows the same rule as the supplement files, with its own set of removed names.
void PaperContent::setBrandFiles(const FileMap& files)
{
    if (m_brandFiles == files)
        return;
    const bool namesChanged = !sameNames(m_brandFiles, files);
    noteRemovals(m_brandFiles, files, m_removedBrandFiles);
    m_brandFiles = files;
    Q_EMIT brandFilesChanged();
    if (namesChanged)
        Q_EMIT contentChanged();
}

// Returns the path with the "media/" prefix, while the map key is the bare name. An extension
// given as ".PNG" is stored as "png", and an empty one becomes "png" too. A nameStem callback must
// vary its answers, since the loop asks again until the name is free.
QString PaperContent::addMedia(
    const QByteArray& data, QStringView fileExtension, const std::function<QString()>& nameStem)
{
    QStringView trimmed = fileExtension;
    while (trimmed.startsWith(u'.'))
        trimmed = trimmed.sliced(1);
    while (trimmed.endsWith(u'.'))
        trimmed.chop(1);
    const QString extension = trimmed.isEmpty() ? u"png"_s : trimmed.toString().toLower();
    // Eight hexadecimal digits leave room for collisions, and the media may
    // hold names from other copies: an image already stored must not go.
    QString name;
    do {
        const QString stem = nameStem ? nameStem() : json::uuidString(QUuid::createUuid()).first(8);
        name = stem + u'.' + extension;
    } while (m_media.contains(name));
    FileMap media = m_media;
    media.insert(name, data);
    setMedia(media);
    return u"media/"_s + name;
}

// Without a brand in the settings the result is empty, even if brand files are still held.
std::optional<BrandBundle> PaperContent::currentBrandFiles() const
{
    if (!m_settings.brand)
        return std::nullopt;
    return BrandBundle::fromDocumentFiles(m_brandFiles, m_settings.brand->digest);
}

Supplement PaperContent::addSupplement(const QByteArray& data, const QString& fileName)
{
    const QList<Supplement>& existing = m_settings.supplements;
    Supplement record;
    record.id = QUuid::createUuid();
    record.title = titleFromFileName(fileName);
    record.slug = Supplement::makeSlug(record.title, existing);
    record.caption = QString();
    record.fileName = fileName;
    record.storedName = Supplement::makeStoredName(fileName, existing);
    record.byteCount = data.size();
    record.updatedAt = Date::now();

    // The bytes go in before the record, so a settingsChanged handler that sees the new supplement
    // can already find its file.
    FileMap files = m_supplementFiles;
    files.insert(record.storedName, data);
    setSupplementFiles(files);

    PaperSettings settings = m_settings;
    settings.supplements.append(record);
    setSettings(settings);
    return record;
}

// An absent title or caption leaves that field alone. The slug and stored name stay as they were,
// even when the title changes.
void PaperContent::updateSupplement(
    const QUuid& id, const std::optional<QString>& title, const std::optional<QString>& caption)
{
    const qsizetype index = indexOfSupplement(m_settings.supplements, id);
    if (index < 0)
        return;
    Supplement updated = m_settings.supplements.at(index);
    if (title)
        updated.title = *title;
    if (caption)
        updated.caption = *caption;
    // Compared before the time is stamped, as a new time would make the records differ.
    if (updated == m_settings.supplements.at(index))
        return;
    updated.updatedAt = Date::now();
    PaperSettings settings = m_settings;
    settings.supplements[index] = updated;
    setSettings(settings);
}

// Swaps two entries and does not shift those between: moving A by 2 in [A, B, C] gives [C, B, A].
// A target outside the list changes nothing.
void PaperContent::moveSupplement(const QUuid& id, qsizetype offset)
{
    const qsizetype index = indexOfSupplement(m_settings.supplements, id);
    if (index < 0)
        return;
    const qsizetype target = index + offset;
    if (target < 0 || target >= m_settings.supplements.size())
        return;
    PaperSettings settings = m_settings;
    settings.supplements.swapItemsAt(index, target);
    setSettings(settings);
}

void PaperContent::removeSupplement(const QUuid& id)
{
    const qsizetype index = indexOfSupplement(m_settings.supplements, id);
    if (index < 0)
        return;
    PaperSettings settings = m_settings;
    const Supplement removed = settings.supplements.takeAt(index);
    setSettings(settings);

    // The id and the time of deletion stay in the settings after the record has gone.
    settings.deletedSupplements.insert(json::uuidString(removed.id), Date::now());
    setSettings(settings);

    // The bytes go last, the reverse of adding, so no listed record is left pointing at a missing
    // file.
    FileMap files = m_supplementFiles;
    files.remove(removed.storedName);
    setSupplementFiles(files);
}

// Each supplement gets a folder named by its id, so two with the same file name do not overwrite
// each other.
std::expected<QString, FileError> PaperContent::temporaryCopy(const Supplement& supplement) const
{
    const std::expected<QString, FileError> base = privateTemporaryFolder();
    if (!base)
        return std::unexpected(base.error());
    const std::expected<QString, FileError> supplements = makePrivateFolder(*base, u"Lumivarka Supplements"_s);
    if (!supplements)
        return std::unexpected(supplements.error());
    const std::expected<QString, FileError> folder = makePrivateFolder(*supplements, json::uuidString(supplement.id));
    if (!folder)
        return std::unexpected(folder.error());

    const QString name = Supplement::safeFileName(supplement.fileName).value_or(u"supplement"_s);
    const auto bytes = m_supplementFiles.constFind(supplement.storedName);
    if (bytes == m_supplementFiles.cend())
        return std::unexpected(FileError{.code = FileError::Code::noSuchFile, .path = supplement.fileName});

    const QString path = *folder + u'/' + name;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(writeError(file, path));
    // QSaveFile replaces the target only on commit. A short write skips the commit, and an earlier
    // copy at that path stays intact.
    if (file.write(bytes.value()) != bytes.value().size() || !file.commit())
        return std::unexpected(writeError(file, path));
    return path;
}

// Media is only added, and a name already present keeps its bytes. Settings come last so their
// listeners find the files in place. lookApplied goes out even when nothing differed.
void PaperContent::writeBrandLook(const BrandLook& look, const FileMap& brandFiles, const FileMap& addingMedia)
{
    FileMap media = m_media;
    for (auto it = addingMedia.cbegin(); it != addingMedia.cend(); ++it) {
        if (!media.contains(it.key()))
            media.insert(it.key(), it.value());
    }
    setMedia(media);
    setBrandFiles(brandFiles);

    PaperSettings settings = m_settings;
    look.applyTo(settings);
    setSettings(settings);

    Q_EMIT lookApplied(m_settings);
}

void PaperContent::applyBrandLook(const BrandLook& look, const FileMap& brandFiles, const FileMap& addingMedia,
    QUndoStack* undoStack, const QString& actionName)
{
    // The previous state must be taken before the write. Pushing afterwards fits the command,
    // whose first redo does nothing. The stack owns the command; with no stack the change cannot
    // be undone here. Undo passes no media, so images added with a brand remain.
    BrandLook previousLook = BrandLook::fromSettings(m_settings);
    FileMap previousFiles = m_brandFiles;
    writeBrandLook(look, brandFiles, addingMedia);
    if (!undoStack)
        return;
    undoStack->push(new BrandLookCommand(this, std::move(previousLook), std::move(previousFiles), actionName,
        [this](const BrandLook& undoLook, const FileMap& undoFiles) { writeBrandLook(undoLook, undoFiles, {}); }));
}

void PaperContent::removeBrand(QUndoStack* undoStack)
{
    if (!m_settings.brand)
        return;
    // Clearing only the brand on a copy carries the other look settings into the new look, while
    // the brand files are emptied.
    PaperSettings withoutBrand = m_settings;
    withoutBrand.brand.reset();
    applyBrandLook(BrandLook::fromSettings(withoutBrand), FileMap(), FileMap(), undoStack, u"Remove Brand"_s);
}

} // namespace lumivarka
