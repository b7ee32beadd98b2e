#pragma once

// Brand fonts: a brand's font files registered with the process's font
// database once per brand content (bundle digest), the installed faces that
// stand for the brand's body and heading families, and what the exports make
// of them.
//
// BrandFontLibrary::shared() lives for the whole process; entries are never
// removed and registered fonts stay registered. register_() runs on the main
// thread (Qt's font database is not thread-safe); typefaces() and the export
// helpers may be called from any thread: they only read the map under its
// lock.

#include "model/BrandBundle.h"
#include "model/PaperSettings.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QString>

#include <optional>

namespace lumivarka {

struct BrandFace {
    QString family; // as the brand writes it
    QString postScriptName; // of the installed face found for it
    bool mayEmbed = true;

    bool operator==(const BrandFace&) const = default;
};

struct BrandTypefaces {
    std::optional<BrandFace> body;
    // None also when the brand names the body family again (ignoring case).
    std::optional<BrandFace> heading;

    bool operator==(const BrandTypefaces&) const = default;
};

class BrandFontLibrary {
public:
    static BrandFontLibrary& shared();

    // The brand's faces, made once per digest: again only when an entry made
    // without the brand's own font files is asked for with them. With
    // `includesFiles`, every listed font file present in `files` is added to
    // the font database first (whatever its source kind). Never fails: an
    // unreadable `_brand.yml` gives no faces.
    BrandTypefaces register_(const QMap<QString, QByteArray>& files, const QString& digest, bool includesFiles);

    // What was registered for the digest of the settings' brand; none without
    // a brand or before its registration.
    std::optional<BrandTypefaces> typefaces(const PaperSettings& settings) const;

    BrandFontLibrary() = default;
    BrandFontLibrary(const BrandFontLibrary&) = delete;
    BrandFontLibrary& operator=(const BrandFontLibrary&) = delete;

private:
    struct Entry {
        BrandTypefaces typefaces;
        bool includesFiles = false;
    };
    mutable QMutex m_lock;
    QHash<QString, Entry> m_byDigest;
};

// The OS/2 table's embedding permission: no table or a short one allows it;
// restricted-licence (low four bits exactly 2) and bitmap-only (0x200) do not.
bool fontMayEmbed(const QByteArray& os2Table);

// The PostScript name (name ID 6) from a font's `name` table; empty when
// there is none.
QString postScriptNameFromNameTable(const QByteArray& nameTable);

// The installed face of exactly `family` (ignoring case), if any. Main thread.
std::optional<BrandFace> installedBrandFace(const QString& family);

struct ExportFontNames {
    QString body;
    std::optional<QString> heading; // none: headings in the body font

    bool operator==(const ExportFontNames&) const = default;
};

// The PDF design's faces unless the brand's faces (none: the paper follows no
// brand, or it was not registered) give usable ones; with
// `requiresEmbedding`, only faces that may be embedded count.
ExportFontNames exportFontNames(const PaperSettings& settings, const std::optional<BrandTypefaces>& brand,
    bool requiresEmbedding, bool postScriptNames);
// The same with the faces the library registered for the paper's brand.
ExportFontNames exportFontNames(const PaperSettings& settings, bool requiresEmbedding, bool postScriptNames);

// "<family>[ and <family>] doesn't allow embedding, so PDFs use the design's
// own typeface." for the brand faces that refuse embedding; none otherwise.
std::optional<QString> embeddingNotice(const std::optional<BrandTypefaces>& brand);
std::optional<QString> embeddingNotice(const PaperSettings& settings);

} // namespace lumivarka
