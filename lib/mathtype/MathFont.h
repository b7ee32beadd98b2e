#pragma once
// The OpenType math font behind every formula: glyph lookup, metrics, the MATH
// table (constants, italic corrections, accent attachment, cut-in kerning,
// size variants and assemblies) and glyph outlines.
//
// Glyphs the font lacks come from fallback faces: a math font with the AMS
// symbols Latin Modern Math leaves out (STIX Math) for formulas, and for text
// whatever face fontconfig offers for the character (Cyrillic, CJK). Their
// glyph numbers carry the face above the low 16 bits, and their metrics and
// outlines are in the main font's units, so layout and drawing treat them as
// any other glyph.
//
// One MathFont is shared by every thread. The HarfBuzz font inside is made
// immutable after loading, so its queries are safe to call concurrently;
// per-glyph metrics and outlines are computed once on first use and then read
// without a lock.

#include "mathtype/MathError.h"

#include <QPainterPath>
#include <QString>

#include <array>
#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

namespace lumivarka::mathtype {

// Values of the MATH table's constants, indexed like HarfBuzz's
// hb_ot_math_constant_t.
enum class MathConstant {
    ScriptPercentScaleDown = 0,
    ScriptScriptPercentScaleDown,
    DelimitedSubFormulaMinHeight,
    DisplayOperatorMinHeight,
    MathLeading,
    AxisHeight,
    AccentBaseHeight,
    FlattenedAccentBaseHeight,
    SubscriptShiftDown,
    SubscriptTopMax,
    SubscriptBaselineDropMin,
    SuperscriptShiftUp,
    SuperscriptShiftUpCramped,
    SuperscriptBottomMin,
    SuperscriptBaselineDropMax,
    SubSuperscriptGapMin,
    SuperscriptBottomMaxWithSubscript,
    SpaceAfterScript,
    UpperLimitGapMin,
    UpperLimitBaselineRiseMin,
    LowerLimitGapMin,
    LowerLimitBaselineDropMin,
    StackTopShiftUp,
    StackTopDisplayStyleShiftUp,
    StackBottomShiftDown,
    StackBottomDisplayStyleShiftDown,
    StackGapMin,
    StackDisplayStyleGapMin,
    StretchStackTopShiftUp,
    StretchStackBottomShiftDown,
    StretchStackGapAboveMin,
    StretchStackGapBelowMin,
    FractionNumeratorShiftUp,
    FractionNumeratorDisplayStyleShiftUp,
    FractionDenominatorShiftDown,
    FractionDenominatorDisplayStyleShiftDown,
    FractionNumeratorGapMin,
    FractionNumDisplayStyleGapMin,
    FractionRuleThickness,
    FractionDenominatorGapMin,
    FractionDenomDisplayStyleGapMin,
    SkewedFractionHorizontalGap,
    SkewedFractionVerticalGap,
    OverbarVerticalGap,
    OverbarRuleThickness,
    OverbarExtraAscender,
    UnderbarVerticalGap,
    UnderbarRuleThickness,
    UnderbarExtraDescender,
    RadicalVerticalGap,
    RadicalDisplayStyleVerticalGap,
    RadicalRuleThickness,
    RadicalExtraAscender,
    RadicalKernBeforeDegree,
    RadicalKernAfterDegree,
    RadicalDegreeBottomRaisePercent,
    Count
};

enum class MathKernCorner { TopRight = 0, TopLeft = 1, BottomRight = 2, BottomLeft = 3 };

// Everything below is in font units (y up), unscaled.
struct GlyphMetrics {
    int advance = 0;
    int ascent = 0; // top of the ink above the baseline
    int descent = 0; // bottom of the ink below the baseline, positive downwards
    int inkLeft = 0;
    int inkRight = 0;
    int italic = 0;
    int topAccent = 0; // horizontal attachment point of accents
};

struct GlyphVariant {
    uint32_t glyph = 0;
    int advance = 0; // size in the stretch direction
};

struct GlyphPart {
    uint32_t glyph = 0;
    int startConnector = 0;
    int endConnector = 0;
    int fullAdvance = 0;
    bool extender = false;
};

class MathFont {
public:
    ~MathFont();
    MathFont(const MathFont&) = delete;
    MathFont& operator=(const MathFont&) = delete;

    // The font every typesetting call uses, found once per process: the file
    // named by LUMIVARKA_MATH_FONT, else fontconfig's match for "Latin Modern
    // Math", else the places Debian's fonts-lmodern installs it.
    static std::expected<std::shared_ptr<const MathFont>, MathError> shared();
    static std::expected<std::shared_ptr<const MathFont>, MathError> load(const QString& path);

    QString path() const { return m_path; }
    int unitsPerEm() const { return m_unitsPerEm; }
    int constant(MathConstant c) const { return m_constants[static_cast<size_t>(c)]; }

    // 0 when neither the font nor the math fallback has a glyph for the character.
    uint32_t glyph(char32_t c) const;
    // As glyph(), and then any installed face that has the character: for text
    // set inside a formula.
    uint32_t textGlyph(char32_t c) const;
    // Whether the glyph comes from a fallback face rather than the font itself.
    static bool isFallback(uint32_t glyph) { return glyph >> faceShift != 0; }
    // The glyph for a character in script (depth 1) or scriptscript (depth 2)
    // size: the font's "ssty" alternate drawn for small sizes, or the plain
    // glyph when it has none. 0 when the font lacks the character.
    uint32_t scriptGlyph(char32_t c, int depth) const;
    const GlyphMetrics& metrics(uint32_t glyph) const;
    int kerning(uint32_t glyph, MathKernCorner corner, int height) const;
    bool isExtendedShape(uint32_t glyph) const;
    // The glyph itself first, then ever larger forms.
    std::vector<GlyphVariant> variants(uint32_t glyph, bool vertical) const;
    // Parts from bottom to top (vertical) or left to right; empty when none.
    std::vector<GlyphPart> assembly(uint32_t glyph, bool vertical) const;
    int minConnectorOverlap(bool vertical) const;
    // The outline in font units with y pointing down, ready to scale and fill.
    const QPainterPath& outline(uint32_t glyph) const;

private:
    static constexpr unsigned faceShift = 16;
    static constexpr size_t maxFaces = 32;

    MathFont() = default;
    // A face without a MATH table, its metrics scaled to unitsPerEm units.
    static std::unique_ptr<MathFont> loadFace(const QString& path, int index, int unitsPerEm);
    void computeGlyph(uint32_t glyph) const;
    uint32_t nominalGlyph(char32_t c) const;
    uint32_t fallbackGlyph(char32_t c, bool text) const;
    // The face a fallback glyph belongs to; null for the font's own glyphs.
    const MathFont* faceOf(uint32_t glyph) const;

    QString m_path;
    hb_blob_t* m_blob = nullptr;
    hb_face_t* m_face = nullptr;
    hb_font_t* m_font = nullptr;
    int m_unitsPerEm = 1000;
    unsigned m_glyphCount = 0;
    std::array<int, static_cast<size_t>(MathConstant::Count)> m_constants{};
    std::array<uint32_t, 128> m_asciiGlyphs{};

    mutable std::mutex m_fillMutex;
    mutable std::shared_mutex m_scriptMutex;
    mutable std::unordered_map<uint64_t, uint32_t> m_scriptGlyphs;
    mutable std::unique_ptr<std::atomic<bool>[]> m_ready;
    mutable std::vector<GlyphMetrics> m_metrics;
    mutable std::vector<QPainterPath> m_outlines;

    // Fallback faces by number less one, filled on first need and never
    // shrunk, so a face's address stays valid while the font lives.
    mutable std::shared_mutex m_fallbackMutex;
    mutable std::vector<std::unique_ptr<MathFont>> m_faces;
    mutable std::unordered_map<QString, uint32_t> m_facesByFile; // "path#index" → face number
    mutable std::unordered_map<uint64_t, uint32_t> m_fallbackGlyphs; // character and kind → glyph or 0
    bool m_isFace = false; // a fallback face, which never looks further itself
    mutable bool m_mathFallbackTried = false;
    mutable uint32_t m_mathFallbackFace = 0;
};

} // namespace lumivarka::mathtype
