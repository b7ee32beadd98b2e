#pragma once

// The editable content of an open paper: the manuscript text, the settings,
// and the media, supplement and brand files, each with a setter that tells
// observers what changed; and the operations that edit them together (adding
// an image, the supplements, applying and removing a brand).
//
// The paper document derives from this class and adds the CRDT store, the
// version history and the save machinery. A setter stores the value, emits
// the property's own signal when the value differs, and emits contentChanged()
// when the change is one the paper saves and previews for:
//   manuscript       the texts differ
//   settings         the records differ (settings equality)
//   media            any name or bytes differ
//   supplementFiles  the set of names differs (new bytes under a name are not)
//   brandFiles       the set of names differs (new bytes under a name are not)
// Signals are emitted on the thread that calls the setter; the paper document
// hops to the main thread before it schedules anything.
//
// Main thread, except the setters as above. Supplement and brand operations
// register no undo of their own, except applyBrandLook() and removeBrand(),
// which push one step onto the undo stack they are given.

#include "brands/BrandDefinition.h"
#include "document/BrandLook.h"
#include "document/FileError.h"
#include "document/PackageNode.h"
#include "model/BrandBundle.h"
#include "model/PaperSettings.h"
#include "model/Supplement.h"
#include "model/TextSplice.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

class QUndoStack;

namespace lumivarka {

class PaperContent : public QObject {
    Q_OBJECT

public:
    explicit PaperContent(QObject* parent = nullptr);
    PaperContent(QString manuscript, PaperSettings settings, FileMap media, FileMap supplementFiles, FileMap brandFiles,
        QObject* parent = nullptr);
    ~PaperContent() override;

    const QString& manuscript() const { return m_manuscript; }
    void setManuscript(const QString& manuscript);
    // The same, from a writer that knows what its edit changed: `splices`
    // take the manuscript as it is to `manuscript`. While manuscriptChanged()
    // is being emitted for it, manuscriptSplices() tells the observers.
    void spliceManuscript(const QString& manuscript, const QList<TextSplice>& splices);
    struct ManuscriptSplices {
        QString base; // the manuscript before
        QList<TextSplice> splices;
    };
    // During manuscriptChanged() from spliceManuscript(): the splices; at any
    // other time nothing.
    const std::optional<ManuscriptSplices>& manuscriptSplices() const { return m_manuscriptSplices; }

    const PaperSettings& settings() const { return m_settings; }
    void setSettings(const PaperSettings& settings);

    // File name to bytes.
    const FileMap& media() const { return m_media; }
    void setMedia(const FileMap& media);

    // A supplement's stored name to its bytes.
    const FileMap& supplementFiles() const { return m_supplementFiles; }
    void setSupplementFiles(const FileMap& files);

    // The brand's files under their flat keys (BrandBundle.h).
    const FileMap& brandFiles() const { return m_brandFiles; }
    void setBrandFiles(const FileMap& files);

    // The supplement and brand files this paper removed (a setter was given a
    // map without them) and has not put back since. A save removes these from
    // the package and no others: a file that no record names may belong to a
    // record this copy could not read.
    const QSet<QString>& removedSupplementFiles() const { return m_removedSupplementFiles; }
    const QSet<QString>& removedBrandFiles() const { return m_removedBrandFiles; }

    // Stores image bytes in the media under a new name (eight characters of a
    // new UUID, ".", the extension without dots at its ends and lower-cased,
    // "png" when that is empty) and returns the manuscript's path to it,
    // "media/" and the name. A name the media already hold is never taken, so
    // an image in the paper is never replaced by another; `nameStem` (for
    // tests) gives the stems to try in place of the random ones.
    QString addMedia(const QByteArray& data, QStringView fileExtension, const std::function<QString()>& nameStem = {});

    // The files of the brand the settings name, when its `_brand.yml` is among
    // the brand files; nothing without a brand.
    std::optional<BrandBundle> currentBrandFiles() const;
    // The named colours of the current brand (BrandDefinition::colors), which
    // the window offers as accent choices; empty without a brand or its files.
    // Read once per brand digest: a brand whose `_brand.yml` does not read is
    // logged once and has no colours.
    QList<BrandDefinition::NamedColor> brandColors() const;

    // Supplements. addSupplement() titles the record after the file name
    // without its extension, gives it a free slug and stored name and an empty
    // caption, stores the bytes, then appends the record.
    Supplement addSupplement(const QByteArray& data, const QString& fileName);
    // Replaces the title and caption that are given (an empty text is a value);
    // `updatedAt` moves only when the record changes. Unknown ids do nothing.
    void updateSupplement(const QUuid& id, const std::optional<QString>& title, const std::optional<QString>& caption);
    // Swaps the record with the one `offset` places away, when there is one.
    void moveSupplement(const QUuid& id, qsizetype offset);
    // Removes the record, leaves a tombstone under its id and drops its bytes.
    void removeSupplement(const QUuid& id);
    // A copy of the supplement's bytes in the private temporary folder
    // (PrivateTemporaryFolder.h), "Lumivarka Supplements/<id>/<safe file name>",
    // replacing an earlier copy. Fails with noSuchFile (path: the supplement's
    // file name) when the paper holds no bytes under its stored name.
    std::expected<QString, FileError> temporaryCopy(const Supplement& supplement) const;

    // Brands. applyBrandLook() adds the media files whose names are new,
    // replaces the brand files as a whole, writes the look into the settings,
    // announces lookApplied and, with an undo stack, pushes the step
    // `actionName` that puts the previous look and brand files back (media
    // added by the brand stay). It announces and pushes even when nothing
    // changed.
    void applyBrandLook(const BrandLook& look, const FileMap& brandFiles, const FileMap& addingMedia,
        QUndoStack* undoStack, const QString& actionName);
    // Without a brand: nothing. Otherwise applies the current look without the
    // brand, with no brand files, as the step "Remove Brand".
    void removeBrand(QUndoStack* undoStack);

Q_SIGNALS:
    void manuscriptChanged();
    void settingsChanged();
    void mediaChanged();
    void supplementFilesChanged();
    void brandFilesChanged();
    // A change the paper must save and preview (see the header comment).
    void contentChanged();
    // A brand look was applied, undone or redone: the paper's editors redraw
    // in `settings` at once.
    void lookApplied(const lumivarka::PaperSettings& settings);

private:
    // The look and brand files written and announced, without an undo step.
    void writeBrandLook(const BrandLook& look, const FileMap& brandFiles, const FileMap& addingMedia);
    static void noteRemovals(const FileMap& before, const FileMap& after, QSet<QString>& removed);

    QString m_manuscript;
    std::optional<ManuscriptSplices> m_manuscriptSplices;
    PaperSettings m_settings;
    FileMap m_media;
    FileMap m_supplementFiles;
    FileMap m_brandFiles;
    QSet<QString> m_removedSupplementFiles;
    QSet<QString> m_removedBrandFiles;
    struct BrandColorCache {
        QString digest;
        QList<BrandDefinition::NamedColor> colors;
    };
    mutable std::optional<BrandColorCache> m_brandColorCache;
};

} // namespace lumivarka
