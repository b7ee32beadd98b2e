/*
 * Turns LaTeX into a display, a size or a picture through one private step, lay, which parses the
 * source and lays the tree out with the font. typeset and measure first clamp the point size and
 * look in their own cache, and call lay only on a miss; a failure returns before the insert.
 * renderImage draws the display it gets from typeset, while check calls lay directly and leaves
 * both caches alone. A font that could not be loaded stays in m_font as an error, which lay hands
 * on.
 */
#include "mathtype/MathTypesetter.h"

#include "mathtype/MathFont.h"
#include "mathtype/MathParser.h"

#include <QHash>

#include <cmath>

namespace lumivarka::mathtype {

namespace {

// Sizes outside this range are a caller's mistake; they are brought inside
// instead of producing empty or enormous geometry.
double saneSize(double pointSize)
{
    // NaN must go before a Key is built: it never equals itself, so such an entry could never be
    // found again.
    if (!std::isfinite(pointSize))
        return 12;
    return std::clamp(pointSize, 1.0, 1000.0);
}

} // namespace

size_t MathTypesetter::KeyHash::operator()(const Key& key) const noexcept
{
    size_t seed = qHash(key.latex);
    seed = qHashMulti(seed, key.pointSize, static_cast<int>(key.style), key.color, key.hasColor);
    return seed;
}

MathTypesetter::MathTypesetter(size_t cacheCapacity)
    : MathTypesetter(nullptr, cacheCapacity)
{
}

// A null font falls back to the shared one, whose own failure is stored here instead of thrown.
MathTypesetter::MathTypesetter(std::shared_ptr<const MathFont> font, size_t cacheCapacity)
    : m_font(font ? std::expected<std::shared_ptr<const MathFont>, MathError>(std::move(font)) : MathFont::shared())
    , m_displays(cacheCapacity)
    , m_sizes(cacheCapacity)
{
}

MathTypesetter::~MathTypesetter() = default;

MathTypesetter& MathTypesetter::shared()
{
    static MathTypesetter typesetter;
    return typesetter;
}

std::expected<MathBox, MathError> MathTypesetter::lay(
    const QString& latex, double pointSize, MathStyle style, std::optional<QRgb> color) const
{
    if (!m_font)
        return std::unexpected(m_font.error());
    auto tree = parseMath(latex);
    if (!tree)
        return std::unexpected(tree.error());
    return layoutMath(
        **tree, **m_font, pointSize, style == MathStyle::Display ? MathLevel::Display : MathLevel::Text, color);
}

std::expected<std::shared_ptr<const MathDisplay>, MathError> MathTypesetter::typeset(
    const QString& latex, double pointSize, MathStyle style, std::optional<QColor> color)
{
    pointSize = saneSize(pointSize);
    const bool hasColor = color && color->isValid();
    // hasColor tells a fully transparent black, whose rgba is also 0, from no colour at all. The
    // clamped size is part of the key, so 5000 and 1000 points share an entry.
    const Key key{latex, pointSize, style, hasColor ? color->rgba() : 0, hasColor};
    if (auto hit = m_displays.find(key))
        return *hit;
    auto box = lay(latex, pointSize, style, hasColor ? std::optional<QRgb>(color->rgba()) : std::nullopt);
    if (!box)
        return std::unexpected(box.error());
    // Dereferencing m_font is allowed here because lay has already returned an error if it holds
    // none.
    auto display = std::make_shared<const MathDisplay>(*m_font, std::move(*box), hasColor ? *color : QColor(Qt::black));
    m_displays.insert(key, display);
    return display;
}

std::expected<MathMetrics, MathError> MathTypesetter::measure(const QString& latex, double pointSize, MathStyle style)
{
    pointSize = saneSize(pointSize);
    // Colour does not change the size, so the key leaves it out.
    const Key key{latex, pointSize, style, 0, false};
    if (auto hit = m_sizes.find(key))
        return *hit;
    auto box = lay(latex, pointSize, style, std::nullopt);
    if (!box)
        return std::unexpected(box.error());
    const MathMetrics metrics{box->width, box->ascent, box->descent};
    m_sizes.insert(key, metrics);
    return metrics;
}

std::expected<QImage, MathError> MathTypesetter::renderImage(
    const QString& latex, double pointSize, MathStyle style, const QColor& color, double devicePixelRatio, double inset)
{
    if (latex.trimmed().isEmpty())
        return std::unexpected(MathError{MathErrorKind::EmptyFormula, 0, QStringLiteral("The formula is empty")});
    // An invalid colour counts as none in typeset, and the picture comes out black.
    auto display = typeset(latex, pointSize, style, color);
    if (!display)
        return std::unexpected(display.error());
    QImage image = (*display)->toImage(devicePixelRatio, inset);
    if (image.isNull())
        return std::unexpected(
            MathError{MathErrorKind::TooLarge, 0, QStringLiteral("The formula is too large to draw as a picture")});
    return image;
}

std::optional<MathError> MathTypesetter::check(const QString& latex)
{
    auto box = lay(latex, 12, MathStyle::Text, std::nullopt);
    if (!box)
        return box.error();
    return std::nullopt;
}

size_t MathTypesetter::cachedDisplayCount() const
{
    return m_displays.size();
}

size_t MathTypesetter::cachedSizeCount() const
{
    return m_sizes.size();
}

} // namespace lumivarka::mathtype
