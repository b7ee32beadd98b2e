/*
 * Loads a math font through HarfBuzz and answers queries about its glyphs, metrics, outlines and
 * stretchable forms. A character is looked up in the font itself and then, outside ASCII, in
 * fallback faces, which are further MathFont objects loaded by loadFace(). The resulting glyph
 * number says where it came from: metrics() and outline() split it and pass the low 16 bits to the
 * face named by the upper bits. Results are cached behind const methods, with reader-writer locks
 * for the character maps and one atomic flag per glyph for metrics and outlines.
 */
#include "mathtype/MathFont.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>

namespace lumivarka::mathtype {

namespace {

// fontconfig's configuration, loaded once: loading scans every installed font.
FcConfig* fontconfig()
{
    // The static is initialised once even when several threads arrive together. A failed load is
    // kept as null, which is why both callers test for it.
    static FcConfig* const config = FcInitLoadConfigAndFonts();
    return config;
}

// Takes the first value only. The string belongs to the pattern, so it is copied into a QString
// before the caller destroys the pattern.
QString patternString(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

// The file of the installed font of this family; empty when fontconfig only
// offers a substitute.
QString fontconfigMatch(const char* family)
{
    FcConfig* config = fontconfig();
    if (!config)
        return {};
    QString found;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (pattern) {
        // Both substitutions must come before FcFontMatch, which expects a pattern already
        // completed by the configuration's rules and the defaults.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        if (match) {
            // fontconfig always answers with some font; only take it when it
            // really is the one asked for.
            if (patternString(match, FC_FAMILY) == QLatin1String(family))
                found = patternString(match, FC_FILE);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    return found;
}

// An empty path means no face was found. The index picks one face out of a file that holds
// several, such as a font collection.
struct FaceFile {
    QString path;
    int index = 0;
};

// An installed face with the character, serif preferred as the formula's text
// is; empty when none has it.
FaceFile fontconfigFaceFor(char32_t c)
{
    FcConfig* config = fontconfig();
    if (!config)
        return {};
    FaceFile found;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, c);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("serif"));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcCharSet* has = nullptr;
        int index = 0;
        // The character set in the pattern only steers the match, and the best answer may still
        // lack the character. Coverage is therefore checked before the path is taken; otherwise
        // the result stays empty.
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, c)) {
            found.path = patternString(match, FC_FILE);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
                found.index = index;
        }
        FcPatternDestroy(match);
    }
    // The pattern holds its own reference to the set, so this one has to be released separately.
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return found;
}

// The math font that lends the symbols Latin Modern Math lacks.
QString locateMathFallback()
{
    // Tried in order. A match whose file no longer exists is passed over in favour of the next
    // name.
    for (const char* family : {"STIX Two Math", "STIX Math"}) {
        const QString matched = fontconfigMatch(family);
        if (!matched.isEmpty() && QFileInfo::exists(matched))
            return matched;
    }
    // Debian's fonts-stix
    const QString known = QStringLiteral("/usr/share/fonts/opentype/stix-word/STIXMath-Regular.otf");
    return QFileInfo::exists(known) ? known : QString();
}

QString locateFont()
{
    // The variable wins over every other source and is not checked for existence. A wrong path
    // therefore surfaces as load()'s "Cannot read" error instead of quietly selecting an installed
    // font.
    const QString fromEnvironment = qEnvironmentVariable("LUMIVARKA_MATH_FONT");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString matched = fontconfigMatch("Latin Modern Math");
    if (!matched.isEmpty() && QFileInfo::exists(matched))
        return matched;
    static const char* const knownPaths[] = {
        "/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf",
        "/usr/share/texlive/texmf-dist/fonts/opentype/public/lm-math/latinmodern-math.otf",
        "/usr/share/fonts/opentype/lm-math/latinmodern-math.otf",
        "/usr/local/share/fonts/latinmodern-math.otf",
    };
    for (const char* path : knownPaths) {
        const QString candidate = QString::fromUtf8(path);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

// Position -1 makes MathError::text() print the message without a character number.
MathError fontError(const QString& message)
{
    return MathError{MathErrorKind::FontMissing, -1, message};
}

// Handed to the callbacks below as their data pointer. The path is borrowed and must outlive the
// hb_font_get_glyph_shape call that fills it.
struct OutlineSink {
    QPainterPath* path;
};

// Font coordinates have y pointing up and Qt's have it pointing down, so each callback negates y:
// a point 700 units above the baseline is stored at -700. Control points need the same flip or
// curves would bend the wrong way.
void moveTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*)
{
    static_cast<OutlineSink*>(data)->path->moveTo(x, -y);
}
void lineTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*)
{
    static_cast<OutlineSink*>(data)->path->lineTo(x, -y);
}
void quadTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*)
{
    static_cast<OutlineSink*>(data)->path->quadTo(cx, -cy, x, -y);
}
void cubicTo(
    hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x, float y, void*)
{
    static_cast<OutlineSink*>(data)->path->cubicTo(c1x, -c1y, c2x, -c2y, x, -y);
}
void closePath(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*)
{
    static_cast<OutlineSink*>(data)->path->closeSubpath();
}

// One callback table serves every glyph and thread. It is built on first use, then frozen, so
// sharing it needs no lock.
hb_draw_funcs_t* drawFuncs()
{
    static hb_draw_funcs_t* const funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(f, moveTo, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(f, lineTo, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(f, quadTo, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(f, cubicTo, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(f, closePath, nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

} // namespace

// HarfBuzz's destroy functions accept null, so this also cleans up an object that load() or
// loadFace() gave up on halfway.
MathFont::~MathFont()
{
    hb_font_destroy(m_font);
    hb_face_destroy(m_face);
    hb_blob_destroy(m_blob);
}

std::expected<std::shared_ptr<const MathFont>, MathError> MathFont::shared()
{
    // The outcome is kept for the life of the process, failure included: a font installed after
    // the first call is not noticed until a restart.
    static const std::expected<std::shared_ptr<const MathFont>, MathError> font = [] {
        const QString path = locateFont();
        if (path.isEmpty())
            return std::expected<std::shared_ptr<const MathFont>, MathError>(std::unexpected(fontError(
                QStringLiteral("The math font Latin Modern Math is not installed (Debian package fonts-lmodern)"))));
        return load(path);
    }();
    return font;
}

std::expected<std::shared_ptr<const MathFont>, MathError> MathFont::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(fontError(QStringLiteral("Cannot read the math font “%1”").arg(path)));
    const QByteArray bytes = file.readAll();
    std::shared_ptr<MathFont> font(new MathFont);
    font->m_path = path;
    // HarfBuzz copies the bytes so the font owns its data.
    font->m_blob = hb_blob_create(
        bytes.constData(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
    // Bytes that are no font at all yield an empty face here, which the MATH table test that
    // follows then rejects.
    font->m_face = hb_face_create(font->m_blob, 0);
    if (!hb_ot_math_has_data(font->m_face))
        return std::unexpected(fontError(QStringLiteral("“%1” is not an OpenType math font").arg(path)));
    font->m_unitsPerEm = static_cast<int>(hb_face_get_upem(font->m_face));
    font->m_glyphCount = hb_face_get_glyph_count(font->m_face);
    font->m_font = hb_font_create(font->m_face);
    hb_ot_font_set_funcs(font->m_font);
    // With the scale equal to the em, HarfBuzz reports plain font units: in a 1000-unit font, an
    // advance of 500 comes back as 500.
    hb_font_set_scale(font->m_font, font->m_unitsPerEm, font->m_unitsPerEm);
    hb_font_make_immutable(font->m_font);
    // The loop index is used directly as HarfBuzz's constant number, so the order of MathConstant
    // must not change.
    for (size_t i = 0; i < font->m_constants.size(); ++i)
        font->m_constants[i] = hb_ot_math_get_constant(font->m_font, static_cast<hb_ot_math_constant_t>(i));
    for (char32_t c = 0; c < 128; ++c) {
        hb_codepoint_t g = 0;
        font->m_asciiGlyphs[c] = hb_font_get_nominal_glyph(font->m_font, c, &g) ? g : 0;
    }
    // All flags start false. The three arrays get their final size here and are not resized later,
    // which keeps the references returned by metrics() and outline() valid and lets readers index
    // them without a lock.
    font->m_ready = std::make_unique<std::atomic<bool>[]>(font->m_glyphCount);
    font->m_metrics.resize(font->m_glyphCount);
    font->m_outlines.resize(font->m_glyphCount);
    return font;
}

// Returns null when the file cannot be read or the face is unusable. Constants and the ASCII table
// stay zero, so a face can only be asked for characters from 128 up; glyph() and textGlyph()
// ensure this by returning before any fallback for ASCII.
std::unique_ptr<MathFont> MathFont::loadFace(const QString& path, int index, int unitsPerEm)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    std::unique_ptr<MathFont> face(new MathFont);
    face->m_path = path;
    face->m_blob = hb_blob_create(
        bytes.constData(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
    face->m_face = hb_face_create(face->m_blob, static_cast<unsigned>(index));
    face->m_glyphCount = hb_face_get_glyph_count(face->m_face);
    // Glyph numbers must fit in the low 16 bits. With 65536 glyphs the highest is 65535, which
    // just fits; one more would spill into the face number.
    if (face->m_glyphCount == 0 || face->m_glyphCount > (1u << faceShift))
        return nullptr;
    // Scaling the face to the main font's units makes its advances, extents
    // and outlines directly comparable.
    face->m_unitsPerEm = unitsPerEm;
    face->m_font = hb_font_create(face->m_face);
    hb_ot_font_set_funcs(face->m_font);
    // For a main font of 1000 units, an advance of 1024 in a 2048-unit face is reported as 500.
    hb_font_set_scale(face->m_font, unitsPerEm, unitsPerEm);
    hb_font_make_immutable(face->m_font);
    face->m_ready = std::make_unique<std::atomic<bool>[]>(face->m_glyphCount);
    face->m_metrics.resize(face->m_glyphCount);
    face->m_outlines.resize(face->m_glyphCount);
    face->m_isFace = true;
    return face;
}

uint32_t MathFont::nominalGlyph(char32_t c) const
{
    if (c < 128)
        return m_asciiGlyphs[c];
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(m_font, c, &g) ? g : 0;
}

// ASCII characters never reach the fallback, so one the font lacks gives 0 at once.
uint32_t MathFont::glyph(char32_t c) const
{
    if (const uint32_t own = nominalGlyph(c); own != 0 || c < 128)
        return own;
    return fallbackGlyph(c, false);
}

uint32_t MathFont::textGlyph(char32_t c) const
{
    if (const uint32_t own = nominalGlyph(c); own != 0 || c < 128)
        return own;
    return fallbackGlyph(c, true);
}

// Looks in the cache under a shared lock, then searches under the exclusive one, which is held
// while faces are located and loaded. Code running there must not call faceOf() or fallbackGlyph()
// on this object, as both take the same mutex.
uint32_t MathFont::fallbackGlyph(char32_t c, bool text) const
{
    if (m_isFace)
        return 0;
    // The lowest bit keeps the two kinds of lookup apart, because a character can be 0 for
    // formulas yet found for text. U+0416 gives key 0x82C for a formula and 0x82D for text.
    const uint64_t key = (static_cast<uint64_t>(c) << 1) | (text ? 1u : 0u);
    {
        std::shared_lock lock(m_fallbackMutex);
        if (const auto it = m_fallbackGlyphs.find(key); it != m_fallbackGlyphs.end())
            return it->second;
    }
    std::unique_lock lock(m_fallbackMutex);
    // Another thread may have stored the answer between the release of the shared lock and this
    // one.
    if (const auto it = m_fallbackGlyphs.find(key); it != m_fallbackGlyphs.end())
        return it->second;
    // Gives the face's number, loading it on first request. Numbers start at 1 so that 0 can mean
    // no face. A file that fails to load, or comes after maxFaces is reached, is recorded as 0 and
    // not opened again.
    const auto faceNumber = [this](const QString& path, int index) -> uint32_t {
        const QString name = path + u'#' + QString::number(index);
        if (const auto it = m_facesByFile.find(name); it != m_facesByFile.end())
            return it->second;
        std::unique_ptr<MathFont> face = m_faces.size() < maxFaces ? loadFace(path, index, m_unitsPerEm) : nullptr;
        uint32_t number = 0;
        if (face) {
            m_faces.push_back(std::move(face));
            number = static_cast<uint32_t>(m_faces.size());
        }
        m_facesByFile.emplace(name, number);
        return number;
    };
    // Packs face and glyph into one number: glyph 300 of face 2 becomes 2 × 65536 + 300 = 131372.
    // A character the face lacks stays 0, without face bits.
    const auto from = [this](uint32_t number, char32_t ch) -> uint32_t {
        const uint32_t g = number ? m_faces[number - 1]->nominalGlyph(ch) : 0;
        return g ? (number << faceShift) | g : 0;
    };
    // The flag is set before the search, so an unsuccessful one is not repeated. Comparing paths
    // keeps the main font from being loaded again as its own fallback.
    if (!m_mathFallbackTried) {
        m_mathFallbackTried = true;
        if (const QString path = locateMathFallback(); !path.isEmpty() && path != m_path)
            m_mathFallbackFace = faceNumber(path, 0);
    }
    uint32_t found = from(m_mathFallbackFace, c);
    if (found == 0 && text) {
        if (const FaceFile file = fontconfigFaceFor(c); !file.path.isEmpty())
            found = from(faceNumber(file.path, file.index), c);
    }
    // Failures are stored too, as 0, sparing later calls another fontconfig search.
    m_fallbackGlyphs.emplace(key, found);
    return found;
}

// The pointer is used after the lock is gone. That works because growing m_faces moves the owning
// pointers, not the faces they point to.
const MathFont* MathFont::faceOf(uint32_t glyph) const
{
    const uint32_t number = glyph >> faceShift;
    if (number == 0)
        return nullptr;
    std::shared_lock lock(m_fallbackMutex);
    return number <= m_faces.size() ? m_faces[number - 1].get() : nullptr;
}

uint32_t MathFont::scriptGlyph(char32_t c, int depth) const
{
    const uint32_t plain = glyph(c);
    // Fallback glyphs are returned as they are, since shaping below uses the main font alone and
    // could not name them.
    if (plain == 0 || depth <= 0 || isFallback(plain))
        return plain;
    depth = std::min(depth, 2);
    // Depth is now 1 or 2 and fits in the two low bits: 'x' (120) at depth 2 has key 120 × 4 + 2 =
    // 482.
    const uint64_t key = (static_cast<uint64_t>(c) << 2) | static_cast<uint64_t>(depth);
    {
        std::shared_lock lock(m_scriptMutex);
        if (const auto it = m_scriptGlyphs.find(key); it != m_scriptGlyphs.end())
            return it->second;
    }
    // Shaping the lone character with the feature applies the font's own
    // substitution; the immutable font may be shaped from any thread.
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(&c), 1, 0, 1);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    // Fonts register features by script, so the buffer is marked as mathematical notation for
    // "ssty" to be found. The feature's value, the depth, selects which alternate is taken.
    hb_buffer_set_script(buffer, hb_script_from_string("Zmth", -1));
    const hb_feature_t feature{
        HB_TAG('s', 's', 't', 'y'), static_cast<uint32_t>(depth), HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_shape(m_font, buffer, &feature, 1);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    // Only a single, existing glyph counts as an alternate; any other shaping result falls back to
    // the plain one.
    const uint32_t substituted = count == 1 && info[0].codepoint != 0 ? info[0].codepoint : plain;
    hb_buffer_destroy(buffer);
    std::unique_lock lock(m_scriptMutex);
    // Shaping ran without the lock, so two threads may both get here. They computed the same
    // glyph, and emplace keeps the first entry.
    m_scriptGlyphs.emplace(key, substituted);
    return substituted;
}

// Fills the metrics and outline of one glyph of this font. The number must be below m_glyphCount
// and carry no face bits, which metrics() and outline() see to before calling.
void MathFont::computeGlyph(uint32_t glyph) const
{
    std::lock_guard lock(m_fillMutex);
    // Relaxed order is enough because the mutex already orders this thread after whichever one
    // filled the glyph.
    if (m_ready[glyph].load(std::memory_order_relaxed))
        return;
    GlyphMetrics& m = m_metrics[glyph];
    m.advance = hb_font_get_glyph_h_advance(m_font, glyph);
    hb_glyph_extents_t extents{};
    if (hb_font_get_glyph_extents(m_font, glyph, &extents)) {
        m.ascent = extents.y_bearing;
        // HarfBuzz measures height downwards as a negative number. With y_bearing 700 and height
        // -900 the descent is -(700 - 900) = 200. A glyph without extents keeps zeros.
        m.descent = -(extents.y_bearing + extents.height);
        m.inkLeft = extents.x_bearing;
        m.inkRight = extents.x_bearing + extents.width;
    }
    m.italic = hb_ot_math_get_glyph_italics_correction(m_font, glyph);
    m.topAccent = hb_ot_math_get_glyph_top_accent_attachment(m_font, glyph);
    QPainterPath path;
    OutlineSink sink{&path};
    hb_font_get_glyph_shape(m_font, glyph, drawFuncs(), &sink);
    // QPainterPath computes its bounds lazily into shared data; doing it now
    // keeps later readers on other threads from writing to it.
    path.boundingRect();
    path.controlPointRect();
    // Filling also caches a converted form of the path in its shared data the
    // first time; one fill here, under the lock, keeps that write off the
    // threads that draw the glyph later.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    painter.fillPath(path, Qt::black);
    painter.end();
    m_outlines[glyph] = path;
    // This must remain the last write. The release pairs with the acquire in metrics() and
    // outline(), so a thread that sees true also sees the finished metrics and outline.
    m_ready[glyph].store(true, std::memory_order_release);
}

// A fallback number is masked to its low 16 bits and passed to its face, so the recursion goes one
// level deep. An unknown face or a number out of range ends up at glyph 0 of this font.
const GlyphMetrics& MathFont::metrics(uint32_t glyph) const
{
    if (isFallback(glyph)) {
        if (const MathFont* face = faceOf(glyph))
            return face->metrics(glyph & ((1u << faceShift) - 1));
        glyph = 0;
    }
    if (glyph >= m_glyphCount)
        glyph = 0;
    if (!m_ready[glyph].load(std::memory_order_acquire))
        computeGlyph(glyph);
    return m_metrics[glyph];
}

// Resolves the number as metrics() does, and the same fill serves both: whichever is called first
// prepares the other's result too.
const QPainterPath& MathFont::outline(uint32_t glyph) const
{
    if (isFallback(glyph)) {
        if (const MathFont* face = faceOf(glyph))
            return face->outline(glyph & ((1u << faceShift) - 1));
        glyph = 0;
    }
    if (glyph >= m_glyphCount)
        glyph = 0;
    if (!m_ready[glyph].load(std::memory_order_acquire))
        computeGlyph(glyph);
    return m_outlines[glyph];
}

int MathFont::kerning(uint32_t glyph, MathKernCorner corner, int height) const
{
    if (isFallback(glyph))
        return 0;
    // The cast relies on MathKernCorner having the same values as HarfBuzz's enum. The height is
    // in font units, like the result.
    return hb_ot_math_get_glyph_kerning(m_font, glyph, static_cast<hb_ot_math_kern_t>(corner), height);
}

bool MathFont::isExtendedShape(uint32_t glyph) const
{
    if (isFallback(glyph))
        return false;
    return hb_ot_math_is_glyph_extended_shape(m_face, glyph);
}

// Reads at most 32 variants. A fallback glyph has none, so its list holds just the glyph itself.
std::vector<GlyphVariant> MathFont::variants(uint32_t glyph, bool vertical) const
{
    const hb_direction_t direction = vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR;
    std::array<hb_ot_math_glyph_variant_t, 32> buffer{};
    unsigned count = isFallback(glyph) ? 0 : static_cast<unsigned>(buffer.size());
    if (count != 0)
        hb_ot_math_get_glyph_variants(m_font, glyph, direction, 0, &count, buffer.data());
    std::vector<GlyphVariant> result;
    result.reserve(count + 1);
    // A font may or may not list the base glyph as its first variant, so it is added only when
    // absent. With ascent 700 and descent 200, its vertical entry has size 900.
    if (count == 0 || buffer[0].glyph != glyph) {
        const GlyphMetrics& m = metrics(glyph);
        result.push_back({glyph, vertical ? m.ascent + m.descent : m.advance});
    }
    for (unsigned i = 0; i < count; ++i)
        result.push_back({buffer[i].glyph, static_cast<int>(buffer[i].advance)});
    return result;
}

// Reads up to 16 parts, in HarfBuzz's order. Parts flagged as extenders are the ones that may be
// repeated to reach a wanted size. Fallback glyphs give an empty list.
std::vector<GlyphPart> MathFont::assembly(uint32_t glyph, bool vertical) const
{
    const hb_direction_t direction = vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR;
    std::array<hb_ot_math_glyph_part_t, 16> buffer{};
    unsigned count = isFallback(glyph) ? 0 : static_cast<unsigned>(buffer.size());
    if (count != 0)
        hb_ot_math_get_glyph_assembly(m_font, glyph, direction, 0, &count, buffer.data(), nullptr);
    std::vector<GlyphPart> parts;
    parts.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        parts.push_back({buffer[i].glyph, static_cast<int>(buffer[i].start_connector_length),
            static_cast<int>(buffer[i].end_connector_length), static_cast<int>(buffer[i].full_advance),
            (buffer[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) != 0});
    return parts;
}

// The overlap is a single value for the whole font, so it applies to the joints of every assembly
// whatever the glyph.
int MathFont::minConnectorOverlap(bool vertical) const
{
    return hb_ot_math_get_min_connector_overlap(m_font, vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR);
}

} // namespace lumivarka::mathtype
