/*
 * Turns a brand's YAML and font files into the installed faces for its body and heading text,
 * keeps them per bundle digest, and chooses export font names from them. Registration parses the
 * brand, adds its font files to Qt's database when asked to, and then looks up each family,
 * reading the PostScript name and the embedding permission from the font's own tables. The export
 * helpers take the stored result and do no lookup themselves, so a brand that has not been
 * registered yet exports with the design's typefaces. The digest map is the shared state, and its
 * mutex guards each access.
 */
#include "brands/BrandFontLibrary.h"

#include "brands/BrandDefinition.h"
#include "model/PDFStyleParameters.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QRawFont>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

quint16 readU16(const QByteArray& bytes, qsizetype offset)
{
    // There is no bounds check here: callers make sure that both bytes at `offset` lie inside
    // `bytes`.
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData() + offset));
}

BrandTypefaces makeTypefaces(const QMap<QString, QByteArray>& files, bool includesFiles)
{
    const auto definition = BrandDefinition::fromYaml(BrandBundle{files}.yamlText());
    if (!definition)
        return {};
    // The files have to be in the font database before the lookups below, which find only families
    // that Qt can resolve.
    if (includesFiles) {
        for (const BrandDefinition::FontSource& source : definition->fontSources) {
            for (const QString& path : source.files) {
                const auto found = files.constFind(path);
                if (found != files.cend())
                    QFontDatabase::addApplicationFontFromData(*found);
            }
        }
    }
    BrandTypefaces typefaces;
    if (definition->baseFamily)
        typefaces.body = installedBrandFace(*definition->baseFamily);
    const QString base = definition->baseFamily.value_or(QString());
    // Without a base family the comparison is with an empty string, so a named heading family
    // still gets its own lookup, while an empty one is skipped.
    if (definition->headingFamily && definition->headingFamily->compare(base, Qt::CaseInsensitive) != 0)
        typefaces.heading = installedBrandFace(*definition->headingFamily);
    return typefaces;
}

} // namespace

BrandFontLibrary& BrandFontLibrary::shared()
{
    static BrandFontLibrary* library = new BrandFontLibrary; // never released, as fonts stay registered
    return *library;
}

BrandTypefaces BrandFontLibrary::register_(
    const QMap<QString, QByteArray>& files, const QString& digest, bool includesFiles)
{
    {
        QMutexLocker locker(&m_lock);
        const auto found = m_byDigest.constFind(digest);
        // An entry made with the files answers both kinds of request; one made without them
        // answers only requests without them.
        if (found != m_byDigest.cend() && (found->includesFiles || !includesFiles))
            return found->typefaces;
    }
    // The lock is released while fonts are parsed and loaded, so readers on other threads don't
    // wait for that work.
    BrandTypefaces typefaces = makeTypefaces(files, includesFiles);
    QMutexLocker locker(&m_lock);
    // Replaces an entry made earlier without the files, so faces that those files supply become
    // visible to the exports.
    m_byDigest.insert(digest, Entry{typefaces, includesFiles});
    return typefaces;
}

std::optional<BrandTypefaces> BrandFontLibrary::typefaces(const PaperSettings& settings) const
{
    if (!settings.brand)
        return std::nullopt;
    QMutexLocker locker(&m_lock);
    const auto found = m_byDigest.constFind(settings.brand->digest);
    if (found == m_byDigest.cend())
        return std::nullopt;
    return found->typefaces;
}

bool fontMayEmbed(const QByteArray& os2Table)
{
    // The permission field takes up bytes 8 and 9, so ten bytes are the least that can be read.
    if (os2Table.size() < 10)
        return true;
    const quint16 fsType = readU16(os2Table, 8);
    // The four bits are compared as a whole, not tested for one bit: 0x0002 refuses, while 0x0006
    // gets past this check.
    if ((fsType & 0x000F) == 0x0002)
        return false;
    // Tested separately from the low bits: 0x0204 passes the check above and is refused here.
    return (fsType & 0x0200) == 0;
}

QString postScriptNameFromNameTable(const QByteArray& table)
{
    if (table.size() < 6)
        return {};
    const quint16 count = readU16(table, 2);
    const quint16 stringOffset = readU16(table, 4);
    QString fallback;
    for (quint16 i = 0; i < count; ++i) {
        // Records of 12 bytes follow a 6-byte header: record 1 covers bytes 18 to 29, so a table
        // shorter than 30 bytes ends the loop there.
        const qsizetype record = 6 + qsizetype{i} * 12;
        if (record + 12 > table.size())
            break;
        const quint16 platform = readU16(table, record);
        const quint16 nameId = readU16(table, record + 6);
        const quint16 length = readU16(table, record + 8);
        const quint16 offset = readU16(table, record + 10);
        // Added in the wider type, because two 16-bit offsets can sum to more than 65535 and would
        // wrap.
        const qsizetype start = qsizetype{stringOffset} + offset;
        if (nameId != 6 || start + length > table.size())
            continue;
        const QByteArray raw = table.mid(start, length);
        // Platforms 3 (Windows) and 0 (Unicode) hold big-endian UTF-16, and the first such record
        // wins at once.
        if (platform == 3 || platform == 0) {
            QString name;
            // The `j + 1` bound drops an odd last byte instead of reading past the end.
            for (qsizetype j = 0; j + 1 < raw.size(); j += 2)
                name.append(QChar(readU16(raw, j)));
            return name;
        }
        // A Macintosh record is only remembered, since a Unicode one may still follow.
        if (platform == 1 && fallback.isEmpty())
            fallback = QString::fromLatin1(raw);
    }
    return fallback;
}

std::optional<BrandFace> installedBrandFace(const QString& family)
{
    // Qt's font classes need a running QGuiApplication; in a console process no brand face is
    // found.
    if (family.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    QFont font(family, 12);
    // Qt silently substitutes another font for a missing family, so the family it resolved to has
    // to be compared with the one requested.
    if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QRawFont raw = QRawFont::fromFont(font);
    QString postScriptName = postScriptNameFromNameTable(raw.fontTable("name"));
    if (postScriptName.isEmpty())
        postScriptName = raw.familyName();
    return BrandFace{
        .family = family, .postScriptName = postScriptName, .mayEmbed = fontMayEmbed(raw.fontTable("OS/2"))};
}

ExportFontNames exportFontNames(const PaperSettings& settings, bool requiresEmbedding, bool postScriptNames)
{
    return exportFontNames(
        settings, BrandFontLibrary::shared().typefaces(settings), requiresEmbedding, postScriptNames);
}

ExportFontNames exportFontNames(const PaperSettings& settings, const std::optional<BrandTypefaces>& brand,
    bool requiresEmbedding, bool postScriptNames)
{
    const PDFStyleParameters design = PDFStyleParameters::forStyle(settings.pdfStyle);
    ExportFontNames defaults;
    if (settings.typeface == EditorTypeface::serif) {
        defaults.body = design.serifFace;
        // Only the serif typeface can get a separate heading face from the design; otherwise
        // headings share the body font.
        if (design.headingsLeanSans)
            defaults.heading = design.sansFace;
    } else {
        defaults.body = design.sansFace;
    }
    if (!brand)
        return defaults;
    // A face that is missing and one that refuses a required embedding are treated alike.
    auto usable = [requiresEmbedding](
                      const std::optional<BrandFace>& face) { return face && (!requiresEmbedding || face->mayEmbed); };
    auto nameOf
        = [postScriptNames](const BrandFace& face) { return postScriptNames ? face.postScriptName : face.family; };
    const bool body = usable(brand->body);
    const bool heading = usable(brand->heading);
    if (heading && body)
        return {nameOf(*brand->body), nameOf(*brand->heading)};
    // If the brand's body font refuses embedding but its heading font allows it, the design's body
    // is paired with the brand's heading.
    if (heading)
        return {defaults.body, nameOf(*brand->heading)};
    // The design's heading face is dropped too, so headings follow the brand's body font rather
    // than mixing in a design face.
    if (body)
        return {nameOf(*brand->body), std::nullopt};
    return defaults;
}

std::optional<QString> embeddingNotice(const PaperSettings& settings)
{
    return embeddingNotice(BrandFontLibrary::shared().typefaces(settings));
}

std::optional<QString> embeddingNotice(const std::optional<BrandTypefaces>& brand)
{
    if (!brand)
        return std::nullopt;
    QStringList refusing;
    for (const std::optional<BrandFace>& face : {brand->body, brand->heading}) {
        if (face && !face->mayEmbed)
            refusing.append(face->family);
    }
    if (refusing.isEmpty())
        return std::nullopt;
    return refusing.join(u" and "_s) + u" doesn't allow embedding, so PDFs use the design's own typeface."_s;
}

} // namespace lumivarka
