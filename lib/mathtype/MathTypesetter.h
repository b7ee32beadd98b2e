#pragma once
// The entry point of the math typesetter: LaTeX math in, a MathDisplay (or a
// picture, or just the size) out, with the reason when the LaTeX is not valid.
//
// Every member may be called from any thread, concurrently: layout needs no
// main thread and no event loop. Displays and sizes are cached with
// least-recently-used eviction; failures are never cached.

#include "mathtype/LruCache.h"
#include "mathtype/MathDisplay.h"
#include "mathtype/MathError.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

namespace lumivarka::mathtype {

class MathFont;

// Text style for math inside a line, display style for equations set apart.
enum class MathStyle { Text, Display };

struct MathMetrics {
    double width = 0;
    double ascent = 0;
    double descent = 0;
    bool operator==(const MathMetrics&) const = default;
};

class MathTypesetter {
public:
    static constexpr size_t defaultCacheCapacity = 512;

    // With the shared Latin Modern Math; a missing font makes every call fail
    // with MathErrorKind::FontMissing.
    explicit MathTypesetter(size_t cacheCapacity = defaultCacheCapacity);
    MathTypesetter(std::shared_ptr<const MathFont> font, size_t cacheCapacity);
    ~MathTypesetter();

    // The process-wide typesetter.
    static MathTypesetter& shared();

    // The formula at the point size (the size of the surrounding text). Without
    // a colour the display draws in black.
    std::expected<std::shared_ptr<const MathDisplay>, MathError> typeset(
        const QString& latex, double pointSize, MathStyle style, std::optional<QColor> color = std::nullopt);

    // The size of the formula, cached apart from the displays.
    std::expected<MathMetrics, MathError> measure(const QString& latex, double pointSize, MathStyle style);

    // A transparent picture of the formula at the device pixel ratio, inset
    // points of margin on every side. Blank LaTeX is an error here.
    std::expected<QImage, MathError> renderImage(const QString& latex, double pointSize, MathStyle style,
        const QColor& color, double devicePixelRatio, double inset = 0);

    // Whether the LaTeX typesets; the error says where and why it does not.
    std::optional<MathError> check(const QString& latex);

    size_t cachedDisplayCount() const;
    size_t cachedSizeCount() const;

private:
    struct Key {
        QString latex;
        double pointSize;
        MathStyle style;
        QRgb color;
        bool hasColor;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const noexcept;
    };

    std::expected<MathBox, MathError> lay(
        const QString& latex, double pointSize, MathStyle style, std::optional<QRgb> color) const;

    std::expected<std::shared_ptr<const MathFont>, MathError> m_font;
    LruCache<Key, std::shared_ptr<const MathDisplay>, KeyHash> m_displays;
    LruCache<Key, MathMetrics, KeyHash> m_sizes;
};

} // namespace lumivarka::mathtype
