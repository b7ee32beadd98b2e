#pragma once

// Everything about one paper that is not its manuscript text: layout and
// citation choices, the title page, export options, the paper's bibliography
// and supplements, what its code produced and needs, linked data and script
// files, design choices and length targets. Saved in the package as
// settings.json.
//
// A plain value with no shared state: copy it to hand it to another thread
// (the save thread writes a copy).
//
// Reading is tolerant: every key is read on its own and falls back to its
// default when it is missing or unreadable, list elements that cannot be read
// are stepped over, and a map or set falls back as a whole. Only a top-level
// value that is not an object fails. Older design texts are mapped to their
// present values; see fromJson().
//
// Identity texts: a reference or supplement is known by the upper-case text of
// its id, a data or script source by DataSourceRef::identityKey(). The four
// tombstone maps keep, per identity text, when the entry was removed, so that a
// removal survives a merge with an older copy (see merged()).

#include "model/CitationKeyRename.h"
#include "model/CitationStyle.h"
#include "model/ComputeCache.h"
#include "model/ComputeEnvironment.h"
#include "model/CrossReferenceStyle.h"
#include "model/DataSourceRef.h"
#include "model/DesignAccent.h"
#include "model/DesignScheme.h"
#include "model/DocumentBrand.h"
#include "model/DocumentLabels.h"
#include "model/DocumentLanguage.h"
#include "model/EditorTypeface.h"
#include "model/HTMLExportTheme.h"
#include "model/LengthLimit.h"
#include "model/LineSpacing.h"
#include "model/PDFStyle.h"
#include "model/PackageManifest.h"
#include "model/PaperSize.h"
#include "model/PreprintOptions.h"
#include "model/PrintInk.h"
#include "model/Reference.h"
#include "model/ReferenceSource.h"
#include "model/Supplement.h"
#include "model/TitlePage.h"
#include "model/Tombstones.h"
#include "platform/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <set>

namespace lumivarka {

// Top-level members of the settings.json a record was read from that are no
// settings key (knownKeys()), such as keys a newer version of the program
// wrote. toJson() writes them back, so that a save by this version keeps
// them. They are not settings: they never take part in equality (the
// comparison of this wrapper is always true) and the merge keeps the local
// copy's.
struct UnknownSettingsMembers {
    QJsonObject members;

    friend bool operator==(const UnknownSettingsMembers&, const UnknownSettingsMembers&) { return true; }
};

struct PaperSettings {
    QUuid id = QUuid::createUuid();
    CitationStyle citationStyle = CitationStyle::apa;
    PaperSize paperSize = PaperSize::a4;
    EditorTypeface typeface = EditorTypeface::sans;
    LineSpacing lineSpacing = LineSpacing::onePointTwo;
    DocumentLanguage language = DocumentLanguage::english;
    CrossReferenceStyle crossReferenceStyle = CrossReferenceStyle::automatic;
    TitlePage titlePage;
    bool numberSections = true;
    bool includeTableOfContents = false;
    bool includeFigureTableLists = false;
    bool htmlInteractiveFigures = true;
    bool logoOnEveryPage = false;
    bool showsRunningHead = false;
    bool showsPageNumbers = true;
    bool appendBibliography = true;
    QList<Reference> references;
    Tombstones deletedReferences; // id text -> removal date
    QList<Supplement> supplements;
    Tombstones deletedSupplements; // id text -> removal date
    QMap<QString, CitationKeyRename> citationKeyRenames; // by old key
    QMap<QString, ReferenceSource> referenceSources; // by reference id text
    ComputeCache computeCache;
    PackageManifest packages;
    ComputeEnvironment environment;
    QList<DataSourceRef> dataSources;
    Tombstones deletedDataSources; // identity key -> removal date
    QList<DataSourceRef> scriptSources;
    Tombstones deletedScriptSources; // identity key -> removal date
    HTMLExportTheme htmlTheme = HTMLExportTheme::standard;
    PDFStyle pdfStyle = PDFStyle::manuscript;
    std::optional<DesignAccent> accent; // absent: none chosen
    std::optional<QString> customAccentHex; // a colour text; the named accent wins over it
    std::optional<DesignScheme> scheme; // absent: none chosen
    PreprintOptions preprint;
    std::optional<DocumentBrand> brand; // absent: none chosen
    std::set<DocumentLanguage> pdfExcludedAbstractLanguages;
    std::set<DocumentLanguage> htmlExcludedAbstractLanguages;
    std::optional<LengthLimit> abstractLengthLimit;
    std::optional<LengthLimit> manuscriptLengthLimit;
    QMap<QString, LengthLimit> sectionLengthTargets;

    UnknownSettingsMembers unknownMembers;

    // Every one of the 41 settings; unknownMembers play no part.
    bool operator==(const PaperSettings&) const = default;

    // The 41 keys of settings.json, built once. Members of a settings.json
    // object outside this set belong to no setting.
    static const QSet<QString>& knownKeys();
    // A key this program reads: one of knownKeys() or a key older versions
    // wrote that is now read under another name (never written back).
    static bool isSettingsKey(const QString& key);

    // Starts from the defaults (a fresh id included) and reads each key on
    // its own; see the header comment. Further:
    // - supplements are kept only when their `storedName` is already a safe
    //   file name (Supplement::safeFileName gives it unchanged) and their
    //   `fileName` is not empty;
    // - data and script sources are kept only when their name is not empty,
    //   not ".", does not begin with "..", and holds neither "/" nor NUL;
    // - "pdfStyle" "thesis" reads as book and "preprint" as manuscript;
    //   "htmlTheme" "clean" reads as paper, "preprint" as paper with the
    //   graphite accent, "slate" as paper with the amber accent and the dark
    //   scheme; an accent or scheme the file holds is never replaced;
    // - members under no known key are kept in unknownMembers.
    // Nothing only when the value is not a JSON object.
    static std::optional<PaperSettings> fromJson(const QJsonValue& source);
    // All 41 keys, empty collections included, except that an absent accent,
    // custom accent, scheme, brand or length limit is left out; then the
    // unknown members under their own keys. Design values are always written
    // in their present form.
    QJsonObject toJson() const;

    // Removes every entry with the source's identity key (whatever its id)
    // from dataSources, respectively scriptSources, and records the removal
    // at `at` in the tombstone map, replacing an earlier date.
    void removeDataSource(const DataSourceRef& source, Date at);
    void removeScriptSource(const DataSourceRef& source, Date at);

    // This record is the local copy, `other` the copy from disk or from a
    // remote version; neither changes. Plain settings are the local ones.
    // Tombstone maps unite, keeping the later date. References and
    // supplements unite by id, the other copy's entry winning only with a
    // strictly later `updatedAt`; renames and reference-manager links unite
    // by key with the strictly later date, links only for references that
    // remain. Sources unite by identity key, the local record winning. Then
    // every reference, supplement or source whose tombstone is not earlier
    // than its `updatedAt` (a source: its `addedAt`) is dropped. The compute
    // cache keeps every local entry and takes the other copy's output images
    // and figures only under `liveFingerprints` (the code cells the
    // manuscript still has). Package lists unite by package name, pins by the
    // later stamp, and packages whose merged pin records a removal go.
    // Each collection is matched in one pass through a hash index or a
    // side-by-side walk of the ordered maps; only the look-ups in the ordered
    // tombstone maps add a logarithmic factor.
    PaperSettings merged(const PaperSettings& other, const QSet<QString>& liveFingerprints) const;

    // The accent palette the HTML designs write: the named accent's, else
    // that of the custom colour; nothing when neither is set or the custom
    // text is no colour.
    std::optional<AccentColors> accentColors(bool dark) const;
    // The colour of headings in a PDF, Word or Quarto export of that style:
    // nothing for manuscript; else the light accent colour when there is
    // one, else the style's own heading colour (none for book and margin).
    std::optional<PrintInk> headingInk(PDFStyle style) const;
};

// The paper's labels: its language, the presentation of its citation style,
// and abbreviated kind names when the cross-reference style is short, or is
// automatic and the citation style abbreviates in running text.
DocumentLabels documentLabels(const PaperSettings& settings);

} // namespace lumivarka
