/*
 * Turns a parsed math tree into a flat list of placed glyphs, rules and lines, following TeX's
 * layout rules with the measurements of the font's MATH table. The entry point layoutMath makes
 * one Layout per formula, and layoutRoot walks the tree through layoutList and layoutNode, which
 * call each other recursively. A call gives back a Box measured from its own baseline origin; the
 * parent reads its dimensions and then moves its items into a larger box. Style goes down the tree
 * in Env values, so a change inside a group ends with that group. What changes during the walk is
 * the recorded error, which has to be checked before the resulting box is used.
 */
#include "mathtype/MathLayout.h"

#include "mathtype/MathFont.h"
#include "mathtype/MathSymbols.h"

#include <algorithm>
#include <cmath>

namespace lumivarka::mathtype {

namespace {

using C = MathConstant;

// Spacing between neighbouring atoms, TeX's table: 0 none, 1 thin space,
// negative values only in display and text style (-1 thin, -2 medium, -3 thick).
constexpr int spacingTable[8][8] = {
    // Ord Op  Bin Rel Open Close Punct Inner
    {0, 1, -2, -3, 0, 0, 0, -1}, // Ord
    {1, 1, 0, -3, 0, 0, 0, -1}, // Op
    {-2, -2, 0, 0, -2, 0, 0, -2}, // Bin
    {-3, -3, 0, 0, -3, 0, 0, -3}, // Rel
    {0, 0, 0, 0, 0, 0, 0, 0}, // Open
    {0, 1, -2, -3, 0, 0, 0, -1}, // Close
    {-1, -1, 0, -1, -1, -1, -1, -1}, // Punct
    {-1, 1, -2, -3, -1, 0, -1, -1}, // Inner
};

// TeX's defaults for the things the MATH table does not say, in em.
constexpr double nullDelimiterSpace = 0.12;
// Together with delimiterFactor this bounds how far a delimiter may fall short of its content;
// delimiterTarget takes whichever of the two limits asks for the taller delimiter.
constexpr double delimiterShortfall = 0.5;
constexpr double delimiterFactor = 0.901;
// The two struts add up to 0.84 + 0.36 = 1.2 em, so rows of ordinary height stand 1.2 em apart
// from baseline to baseline, split 7 to 3 around the baseline.
constexpr double arrayStrutAscent = 0.7 * 1.2;
constexpr double arrayStrutDescent = 0.3 * 1.2;
// Added between rows when the columns align in pairs or the cells are in display style, on top of
// the struts.
constexpr double alignedRowGap = 0.3;
// Stops the search in assemble when repeating the extenders does not lengthen the result, as when
// an extender is no longer than the overlap; without a cap that loop would not end.
constexpr int maxAssemblyRepeats = 2'000;

// The style in force at a point of the tree. The size depends on level and scale, so after
// changing either of them go through envFor; colour can be set directly.
struct Env {
    MathLevel level = MathLevel::Text;
    bool cramped = false;
    // Points per em at this level, with the scale already applied.
    double size = 10;
    double scale = 1; // \large and friends
    bool hasColor = false;
    QRgb color = 0;
};

// A laid-out piece whose origin is the left end of its baseline. Ascent and descent are distances
// up and down from the baseline, while an item's y grows downwards, so something 5 above the
// baseline has y = -5. The dimensions are what the parent should reckon with and may differ from
// the ink: smashes and laps in adjust change them and leave the items alone.
struct Box {
    double width = 0;
    double ascent = 0;
    double descent = 0;
    // The italic correction, kept apart from the width because its use depends on the context: it
    // may widen the box, push a superscript out or pull a subscript in.
    double italic = 0;
    uint32_t glyph = 0; // the glyph when the box is one glyph, for accents and cut-ins
    bool isGlyph = false;
    std::vector<LayoutItem> items;

    // Moves the child's items into this box at (dx, dy), dy pointing down, and
    // grows the vertical extent; the width is the caller's business.
    void place(Box&& child, double dx, double dy)
    {
        // Moving up means a negative dy. A child with ascent 7 and descent 2 placed at dy = -4
        // reaches 11 above the baseline, and its descent becomes -2, which leaves this box's
        // descent as it was.
        ascent = std::max(ascent, child.ascent - dy);
        descent = std::max(descent, child.descent + dy);
        // The first child at the origin hands over its whole vector, which saves copying the items
        // one by one. Its glyph, isGlyph and italic are not taken over, so a box built this way
        // counts as composite unless the caller sets them.
        if (items.empty() && dx == 0 && dy == 0) {
            items = std::move(child.items);
            return;
        }
        for (LayoutItem& item : child.items) {
            item.x += static_cast<float>(dx);
            item.y += static_cast<float>(dy);
            items.push_back(item);
        }
    }

    // Adds a filled rectangle whose upper edge is at y = top, and which extends h downwards. With
    // top = -3 and h = 0.4 the ascent grows to at least 3, while the descent candidate is -2.6 and
    // changes nothing.
    void rule(double x, double top, double w, double h, const Env& env)
    {
        LayoutItem item;
        item.kind = LayoutItem::Kind::Rule;
        item.x = static_cast<float>(x);
        item.y = static_cast<float>(top);
        item.width = static_cast<float>(w);
        // A rule's height travels in size, the field that holds the font size for a glyph.
        item.size = static_cast<float>(h);
        item.hasColor = env.hasColor;
        item.color = env.color;
        items.push_back(item);
        ascent = std::max(ascent, -top);
        descent = std::max(descent, top + h);
    }
};

// Lays out one formula with one font, which is held by reference and has to outlive the object.
// Failures don't throw: the methods go on returning boxes, perhaps empty ones, until the recursion
// has unwound, so a box means nothing until error has been found empty.
class Layout {
public:
    Layout(const MathFont& font, double baseSize)
        : m_font(font)
        , m_base(baseSize)
    {
        // The font gives these as whole percentages, so 70 becomes 0.7.
        m_scriptFactor = font.constant(C::ScriptPercentScaleDown) / 100.0;
        m_scriptScriptFactor = font.constant(C::ScriptScriptPercentScaleDown) / 100.0;
        // A zero factor would make the script size zero, and toUnits divides by the size; hence
        // the usual 0.7 and 0.5 when the font gives nothing usable.
        if (m_scriptFactor <= 0)
            m_scriptFactor = 0.7;
        if (m_scriptScriptFactor <= 0)
            m_scriptScriptFactor = 0.5;
    }

    // Set through fail; the loops over lists, cells and delimiters test it to stop early.
    std::optional<MathError> error;

    // Derives a style from another, carrying scale and colour over. The size is worked out afresh
    // from m_base and not from the size in from, so nested calls don't shrink twice: with base 10
    // and factors 0.7 and 0.5 the levels give 10, 7 and 5, whatever level came before.
    Env envFor(MathLevel level, bool cramped, const Env& from) const
    {
        Env env = from;
        env.level = level;
        env.cramped = cramped;
        env.size = m_base * env.scale
            * (level == MathLevel::Script              ? m_scriptFactor
                    : level == MathLevel::ScriptScript ? m_scriptScriptFactor
                                                       : 1.0);
        return env;
    }

    // Lays out the whole formula and, when its last child is a tag, sets that to the right of the
    // body on the same baseline.
    Box layoutRoot(const Node& root, const Env& env)
    {
        // The tag is kept out of the list, where it would turn into an empty atom and take part in
        // the spacing.
        const Node* tag = nullptr;
        if (!root.children.empty() && root.children.back()->kind == NodeKind::Tag)
            tag = root.children.back().get();
        Box box = layoutList(root, env, tag ? 1 : 0);
        if (tag) {
            Box tagBox = tagLabel(*tag, env);
            // Two em of space: at size 10 a body 60 wide has its tag starting at 80.
            const double x = box.width + 2 * env.size;
            box.width = x + tagBox.width;
            box.place(std::move(tagBox), x, 0);
        }
        return box;
    }

    // "(1.2)", or the text of \tag* as it is, upright at the size of the text.
    Box tagLabel(const Node& tag, const Env& env)
    {
        // Scale and colour still come from the formula; the level is fixed at text and uncramped.
        const Env text = envFor(MathLevel::Text, false, env);
        Atom ignored = Atom::Ord;
        Box content = tag.nucleus ? layoutNode(*tag.nucleus, text, ignored) : Box{};
        if (tag.flag)
            return content;
        Box box = textBox(QStringLiteral("("), text, tag.position);
        // Since place doesn't touch the width, the pieces are joined by placing one at the current
        // width and then adding its own.
        const double w = content.width;
        box.place(std::move(content), box.width, 0);
        box.width += w;
        Box close = textBox(QStringLiteral(")"), text, tag.position);
        const double cw = close.width;
        box.place(std::move(close), box.width, 0);
        box.width += cw;
        return box;
    }

private:
    const MathFont& m_font;
    // The size of unscaled text in points, from which envFor derives the others.
    double m_base;
    double m_scriptFactor = 0.7;
    double m_scriptScriptFactor = 0.5;

    // Font design units to points: 250 units in a font of 1000 per em come to 2.5 at size 10.
    double units(int fontUnits, const Env& env) const { return fontUnits * env.size / m_font.unitsPerEm(); }
    // For constants that are lengths. Percentages, such as the raise of a radical's degree, must
    // be read from the font directly, or they would be scaled as if they were design units.
    double k(C c, const Env& env) const { return units(m_font.constant(c), env); }
    // The inverse of units, rounded to the nearest unit, for comparing with variant sizes and
    // kerning heights. It needs a size above zero.
    int toUnits(double points, const Env& env) const
    {
        return static_cast<int>(std::lround(points * m_font.unitsPerEm() / env.size));
    }
    bool isDisplay(const Env& env) const { return env.level == MathLevel::Display; }
    // This comparison and the one in scriptEnv rely on MathLevel being declared in the order
    // Display, Text, Script, ScriptScript.
    bool isScript(const Env& env) const { return env.level >= MathLevel::Script; }

    // Scripts of display and text go to script level; anything smaller goes to script-script level
    // and stays there however deep the nesting.
    Env scriptEnv(const Env& env, bool cramped) const
    {
        const MathLevel level = env.level <= MathLevel::Text ? MathLevel::Script : MathLevel::ScriptScript;
        return envFor(level, cramped, env);
    }
    // A fraction's parts step down one level at a time, display to text to script to
    // script-script, whereas scripts go from display straight to script.
    Env fractionEnv(const Env& env, bool cramped) const
    {
        const MathLevel level = env.level == MathLevel::Display ? MathLevel::Text
            : env.level == MathLevel::Text                      ? MathLevel::Script
                                                                : MathLevel::ScriptScript;
        return envFor(level, cramped, env);
    }

    // Keeps the first failure. Layout runs on for a while after it, and a later message would
    // point the reader to a different place in the source.
    void fail(MathErrorKind kind, qsizetype position, const QString& message)
    {
        if (!error)
            error = MathError{kind, position, message};
    }

    // Text (text) may take its glyph from any installed face, as a writer
    // expects a Cyrillic or Chinese word in \text to show.
    uint32_t glyphFor(char32_t ch, qsizetype position, const Env* env = nullptr, bool text = false)
    {
        // Scripts use the font's small-size designs, as TeX uses its script fonts.
        const int depth = !env                      ? 0
            : env->level == MathLevel::Script       ? 1
            : env->level == MathLevel::ScriptScript ? 2
                                                    : 0;
        // A result of 0 means that no glyph was found and the error has been recorded; callers
        // then return early. Calls without an env get the full-size design whatever the level,
        // which is how stretched, accent and negation look their glyphs up.
        uint32_t g = depth ? m_font.scriptGlyph(ch, depth) : m_font.glyph(ch);
        if (g == 0 && text)
            g = m_font.textGlyph(ch);
        if (g == 0)
            fail(MathErrorKind::MissingGlyph, position,
                QStringLiteral("The math font has no glyph for “%1” (U+%2)")
                    .arg(QString::fromUcs4(&ch, 1),
                        QString::number(static_cast<uint>(ch), 16).toUpper().rightJustified(4, u'0')));
        return g;
    }

    // A box for one glyph at the origin. Ascent and descent are cut off at zero, so a mark with
    // ink from 4 to 8 above the baseline has ascent 8 and descent 0. Code that centres or stacks
    // by the real ink has to ask inkExtent, which would give a descent of -4.
    Box glyphBox(uint32_t glyph, const Env& env) const
    {
        const GlyphMetrics& m = m_font.metrics(glyph);
        Box box;
        box.width = units(m.advance, env);
        box.ascent = std::max(0.0, units(m.ascent, env));
        box.descent = std::max(0.0, units(m.descent, env));
        // Recorded but not added to the width; layoutList and layoutArgument add it for letters
        // that carry the flag.
        box.italic = units(m.italic, env);
        box.glyph = glyph;
        box.isGlyph = true;
        LayoutItem item;
        item.glyph = glyph;
        item.size = static_cast<float>(env.size);
        item.hasColor = env.hasColor;
        item.color = env.color;
        box.items.push_back(item);
        return box;
    }

    // The glyph's true ink extent, which may lie wholly above or below the baseline.
    std::pair<double, double> inkExtent(uint32_t glyph, const Env& env) const
    {
        const GlyphMetrics& m = m_font.metrics(glyph);
        return {units(m.ascent, env), units(m.descent, env)};
    }

    // Sets a run of characters side by side without kerning or atom spacing. If a glyph is
    // missing, it returns the part set so far, with the error recorded.
    Box textBox(const QString& text, const Env& env, qsizetype position)
    {
        Box box;
        // Going through whole code points matters because QString holds UTF-16, where a character
        // beyond U+FFFF takes two units.
        for (const char32_t ch : text.toUcs4()) {
            // The thin space is pure width and needs no glyph in the font: 3/18 em, or 2 points at
            // size 12.
            if (ch == 0x2009) {
                box.width += 3 * env.size / 18; // TeX's thin space
                continue;
            }
            // A no-break space is drawn with the ordinary space's glyph, so the font needn't have
            // one of its own.
            char32_t c = ch == 0xA0 ? ' ' : ch;
            const uint32_t g = glyphFor(c, position, &env, true);
            if (g == 0)
                return box;
            Box glyph = glyphBox(g, env);
            const double w = glyph.width;
            box.place(std::move(glyph), box.width, 0);
            box.width += w;
        }
        return box;
    }

    // ---- stretchy glyphs ---------------------------------------------------

    // The first form at least as large as the target, or (nearest) the form
    // closest to it, as \big and its siblings choose.
    Box stretched(char32_t ch, double target, bool vertical, const Env& env, qsizetype position, bool nearest = false)
    {
        // Sizes are tried in the font's own order of preference: ready-made variants first, then
        // an assembly of parts, and last the final variant even if it is too small. Callers
        // therefore have to measure the result instead of assuming that it reached the target.
        const uint32_t base = glyphFor(ch, position);
        if (base == 0)
            return {};
        // The cap of 2000 em keeps the conversion to int units in range for very tall or wide
        // content.
        target = std::min(target, 2'000.0 * env.size);
        const int targetUnits = toUnits(target, env);
        const std::vector<GlyphVariant> variants = m_font.variants(base, vertical);
        // Both ways of choosing need at least one variant in the list, since front() and back()
        // are used without a test.
        if (nearest) {
            const GlyphVariant* best = &variants.front();
            // The strict comparison keeps the earlier variant when two are equally far from the
            // target.
            for (const GlyphVariant& v : variants)
                if (std::abs(v.advance - targetUnits) < std::abs(best->advance - targetUnits))
                    best = &v;
            const std::vector<GlyphPart> parts = m_font.assembly(base, vertical);
            // A variant within 5 % of the target is good enough. For a target of 2000 units, one
            // of 1920 is off by 80 and accepted, as the limit is 100; one of 1850 is off by 150
            // and gives way to an assembly if the font has parts.
            if (std::abs(best->advance - targetUnits) <= 0.05 * targetUnits || parts.empty())
                return glyphBox(best->glyph, env);
            return assemble(parts, targetUnits, vertical, env);
        }
        // MATH tables list variants by increasing size, so the first that reaches the target is
        // also the smallest that does.
        for (const GlyphVariant& v : variants)
            if (v.advance >= targetUnits)
                return glyphBox(v.glyph, env);
        const std::vector<GlyphPart> parts = m_font.assembly(base, vertical);
        if (!parts.empty())
            return assemble(parts, targetUnits, vertical, env);
        return glyphBox(variants.back().glyph, env);
    }

    // Joins parts into one long shape: it finds the smallest repeat count at which the parts reach
    // the target with minimal overlap, then deepens the overlaps to come back down to it. Take
    // ends of 500, an extender of 400, minimum overlap 50 and target 1500: no repeats give 950,
    // one 1300, two 1650. The excess of 150 over three joints adds 50 to each overlap, and 1800 -
    // 3 * 100 = 1500.
    Box assemble(const std::vector<GlyphPart>& parts, int target, bool vertical, const Env& env)
    {
        const int minOverlap = m_font.minConnectorOverlap(vertical);
        const bool hasExtender = std::any_of(parts.begin(), parts.end(), [](const GlyphPart& p) { return p.extender; });
        int repeats = 0;
        std::vector<const GlyphPart*> sequence;
        for (;; ++repeats) {
            sequence.clear();
            // Extenders share one repeat count, which keeps a shape with a middle piece symmetric.
            // The count starts at zero, so a small target may use the fixed parts alone.
            for (const GlyphPart& p : parts)
                for (int i = 0; i < (p.extender ? repeats : 1); ++i)
                    sequence.push_back(&p);
            long long full = 0;
            for (const GlyphPart* p : sequence)
                full += p->fullAdvance;
            // A font whose parts are nothing but extenders has an empty sequence at zero repeats;
            // the max keeps the unsigned subtraction from wrapping.
            const long long longest
                = full - static_cast<long long>(std::max<size_t>(sequence.size(), 1) - 1) * minOverlap;
            // Without an extender another round would give the same length, so the loop ends after
            // the first one.
            if (longest >= target || !hasExtender || repeats >= maxAssemblyRepeats)
                break;
        }
        long long full = 0;
        for (const GlyphPart* p : sequence)
            full += p->fullAdvance;
        const size_t joints = sequence.empty() ? 0 : sequence.size() - 1;
        double overlap = minOverlap;
        if (joints > 0) {
            // How much too long the shape is at minimal overlap. It is negative when the target
            // was out of reach, and the clamp below then leaves the overlap at its minimum.
            const double excess = static_cast<double>(full - static_cast<long long>(joints) * minOverlap - target);
            double room = 1e9;
            // One overlap is used for the whole shape, so the tightest joint sets the limit: going
            // beyond a connector's length would run into the part's shaped area.
            for (size_t i = 0; i < joints; ++i)
                room = std::min<double>(
                    room, std::min(sequence[i]->endConnector, sequence[i + 1]->startConnector) - minOverlap);
            overlap = minOverlap + std::clamp(excess / static_cast<double>(joints), 0.0, std::max(0.0, room));
        }
        Box box;
        double position = 0;
        const double scale = env.size / m_font.unitsPerEm();
        for (size_t i = 0; i < sequence.size(); ++i) {
            const GlyphPart& part = *sequence[i];
            Box glyph = glyphBox(part.glyph, env);
            const GlyphMetrics& m = m_font.metrics(part.glyph);
            if (vertical) {
                // Parts go upwards from the bottom; each part's ink bottom sits at the running position.
                const double bottom = position * scale;
                // With y pointing down, the part's ink bottom lies at dy + descent, and this has
                // to equal -bottom. The first part, at position 0 with a descent of 200 units, is
                // thus lifted by 200.
                const double dy = -(bottom + m.descent * scale);
                // The glyph's own extents are cleared so that place doesn't count them; the height
                // follows from the running position once the parts are in.
                glyph.ascent = 0;
                glyph.descent = 0;
                box.width = std::max(box.width, glyph.width);
                box.place(std::move(glyph), 0, dy);
            } else {
                const double dx = position * scale;
                box.place(std::move(glyph), dx, 0);
            }
            // The overlap is taken off between two parts but not after the last, so the final
            // position is the full length.
            position += part.fullAdvance - (i + 1 < sequence.size() ? overlap : 0);
        }
        // A vertical shape stands on the baseline, with its whole length as ascent, and the caller
        // shifts it from there. As isGlyph stays false, callers use these extents and don't ask
        // for the ink of a single glyph.
        if (vertical) {
            box.ascent = position * scale;
            box.descent = 0;
        } else {
            box.width = position * scale;
        }
        return box;
    }

    // A delimiter of at least the given total height, centred on the math axis.
    Box delimiter(char32_t ch, double target, const Env& env, qsizetype position, bool nearest = false)
    {
        // A zero character stands for an invisible delimiter, which leaves a small space of 0.12
        // em and draws nothing.
        if (ch == 0) {
            Box box;
            box.width = nullDelimiterSpace * env.size;
            return box;
        }
        Box box = stretched(ch, target, true, env, position, nearest);
        double ascent = box.ascent;
        double descent = box.descent;
        if (box.isGlyph) {
            // Centring needs the real ink, since the extents in a glyph's box are cut off at zero.
            std::tie(ascent, descent) = inkExtent(box.glyph, env);
        }
        const double axis = k(C::AxisHeight, env);
        // The middle of the ink is (ascent - descent) / 2 above the baseline and is moved to the
        // axis. With ascent 8, descent 2 and axis 2.5 the middle is at 3, so the shape goes down
        // by 0.5 and then reaches 7.5 up and 2.5 down.
        const double dy = (ascent - descent) / 2 - axis;
        Box centred;
        centred.width = box.width;
        centred.place(std::move(box), 0, dy);
        // Set after place, which grows the extents from zero and works with the glyph's clamped
        // values.
        centred.ascent = ascent - dy;
        centred.descent = descent + dy;
        return centred;
    }

    // The height a delimiter needs around content of the given extents. It is symmetric about the
    // axis, so the side reaching further from the axis counts twice.
    double delimiterTarget(double ascent, double descent, const Env& env) const
    {
        const double axis = k(C::AxisHeight, env);
        const double delta = std::max(ascent - axis, descent + axis);
        // At size 10 a delta of 10 gives max(18.02, 15) = 18.02, so the factor decides; a delta of
        // 30 gives max(54.06, 55) = 55, and the fixed shortfall does.
        return std::max(2 * delta * delimiterFactor, 2 * delta - delimiterShortfall * env.size);
    }

    // ---- lists ---------------------------------------------------------------

    struct Piece {
        Box box;
        Atom atom = Atom::Ord;
        bool isAtom = true; // spaces and switches take no part in atom spacing
        // The style in force where the piece stands: a switch re-spaces only what follows it.
        double mu = 0;
        bool script = false;
    };

    // Lays out a row in three passes: it builds the pieces, settles which binary operators are
    // really ordinary, then places the pieces with spacing between atoms. The env is a copy, so a
    // switch inside the list affects what follows it up to the end of the list and nothing beyond.
    // With skipLast that many children are left off the end; leadingOrd puts an empty ordinary
    // atom in front.
    Box layoutList(const Node& list, Env env, size_t skipLast = 0, bool leadingOrd = false)
    {
        std::vector<Piece> pieces;
        pieces.reserve(list.children.size());
        // The min keeps the unsigned subtraction from wrapping when there are fewer children than
        // are to be skipped.
        const size_t count = list.children.size() - std::min(skipLast, list.children.size());
        for (size_t i = 0; i < count && !error; ++i) {
            const Node& child = *list.children[i];
            if (child.kind == NodeKind::StyleSwitch) {
                env = envFor(child.level, env.cramped, env);
                continue;
            }
            if (child.kind == NodeKind::SizeSwitch) {
                // The amount replaces the scale and doesn't multiply it: 1.2 followed by 0.9 gives
                // 0.9. The envFor call is what brings the size up to date.
                env.scale = child.amount;
                env = envFor(env.level, env.cramped, env);
                continue;
            }
            // A colour node with a nucleus colours just that nucleus and goes through layoutNode
            // like other nodes; without one it is a switch for the rest of the list.
            if (child.kind == NodeKind::ColorSwitch && !child.nucleus) {
                env.hasColor = true;
                env.color = child.color;
                continue;
            }
            Piece piece;
            piece.atom = child.atom;
            // One mu is 1/18 em, the unit of the spacing table.
            piece.mu = env.size / 18.0;
            piece.script = isScript(env);
            // The atom class goes in by reference, because some kinds settle it only during
            // layout: a fraction, for instance, turns it into Inner.
            piece.box = layoutNode(child, env, piece.atom);
            piece.isAtom = child.kind != NodeKind::Space;
            if (child.kind == NodeKind::Char && child.flag) {
                // Italic letters keep their italic correction unless a script takes it.
                piece.box.width += piece.box.italic;
            }
            pieces.push_back(std::move(piece));
        }
        // A binary operator with nothing to combine becomes ordinary.
        int previous = -1;
        // The empty atom gives a right-hand cell of an aligned pair the spacing it would have had
        // after its left-hand side. A cell starting with a relation opens with 5 mu, and a leading
        // minus stays binary.
        if (leadingOrd) {
            Piece strut;
            strut.atom = Atom::Ord;
            strut.mu = env.size / 18.0;
            strut.script = isScript(env);
            if (!pieces.empty()) {
                strut.mu = pieces.front().mu;
                strut.script = pieces.front().script;
            }
            pieces.insert(pieces.begin(), std::move(strut));
        }
        // Runs from left to right and changes classes in place, so a later decision sees the
        // earlier ones. In "a + - b" the plus follows an ordinary atom and stays binary; the minus
        // follows a binary one and becomes ordinary.
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (!pieces[i].isAtom)
                continue;
            Atom& atom = pieces[i].atom;
            // At the start of the list the atom is treated as if it followed an opening delimiter.
            // Spaces are skipped, so they don't hide the atom before them.
            const Atom before = previous < 0 ? Atom::Open : pieces[static_cast<size_t>(previous)].atom;
            if (atom == Atom::Bin
                && (previous < 0 || before == Atom::Bin || before == Atom::Op || before == Atom::Rel
                    || before == Atom::Open || before == Atom::Punct))
                atom = Atom::Ord;
            // The same rule seen from the other side: in "(a+)" the plus has nothing on its right,
            // which shows only when the closing delimiter is reached.
            if ((atom == Atom::Rel || atom == Atom::Close || atom == Atom::Punct) && previous >= 0
                && pieces[static_cast<size_t>(previous)].atom == Atom::Bin)
                pieces[static_cast<size_t>(previous)].atom = Atom::Ord;
            previous = static_cast<int>(i);
        }
        // A binary operator at the very end has no right-hand operand either.
        if (previous >= 0 && pieces[static_cast<size_t>(previous)].atom == Atom::Bin)
            pieces[static_cast<size_t>(previous)].atom = Atom::Ord;

        Box box;
        previous = -1;
        double lastItalic = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            Piece& piece = pieces[i];
            // Spacing goes between neighbouring atoms even when a space node stands between them,
            // and comes on top of that node's own width.
            if (piece.isAtom && previous >= 0) {
                const int code = spacingTable[static_cast<int>(pieces[static_cast<size_t>(previous)].atom)]
                                             [static_cast<int>(piece.atom)];
                // Code 1 gives 3 mu at any level; codes -1, -2 and -3 give 3, 4 and 5 mu and drop
                // out in scripts. In "a+b" at size 18 the plus has 4 points on both sides, and
                // none as a superscript. The level and the mu are those of the right-hand atom.
                if (code == 1 || (code < 0 && !piece.script))
                    box.width += piece.mu * (code == 1 ? 3 : code == -1 ? 3 : code == -2 ? 4 : 5);
            }
            const double w = piece.box.width;
            lastItalic = piece.box.italic;
            box.place(std::move(piece.box), box.width, 0);
            box.width += w;
            if (piece.isAtom)
                previous = static_cast<int>(i);
        }
        // A list with a single atom passes its italic correction on, so that scripts and
        // withLimits can still offset the scripts of a braced large operator. With several pieces
        // the value would describe just the last one.
        if (pieces.size() == 1 && pieces[0].isAtom) {
            box.italic = lastItalic;
        }
        return box;
    }

    // ---- nodes ---------------------------------------------------------------

    Box layoutNode(const Node& node, const Env& env, Atom& atom)
    {
        // The atom comes in with the class the caller assumes, and kinds with no view of their own
        // leave it alone, so it has to be set before the call.
        switch (node.kind) {
        case NodeKind::Char: {
            const uint32_t g = glyphFor(node.ch, node.position, &env);
            if (g == 0)
                return {};
            // Operator characters are centred on the axis and enlarged in display style, unlike
            // ordinary glyphs.
            if (node.atom == Atom::Op)
                return bigOperator(g, env);
            return glyphBox(g, env);
        }
        case NodeKind::Text:
            return textBox(node.text, envFor(env.level, env.cramped, env), node.position);
        case NodeKind::List: {
            Box box = layoutList(node, env);
            // Braces round a single character make it ordinary, so a braced relation loses its
            // relation spacing, but a large operator remains one. A list whose own class isn't Ord
            // is left as it is.
            if (node.children.size() == 1 && node.children[0]->kind == NodeKind::Char && node.atom == Atom::Ord)
                atom = node.children[0]->atom == Atom::Op ? Atom::Op : Atom::Ord;
            return box;
        }
        case NodeKind::Scripts:
            return scripts(node, env, atom);
        case NodeKind::Fraction:
            atom = Atom::Inner;
            return fraction(node, env);
        case NodeKind::Radical:
            return radical(node, env);
        case NodeKind::Delimited:
            return delimited(node, env);
        case NodeKind::BigDelim:
            // The amount is a height in em, and the form nearest to it is taken, even if that is a
            // little smaller.
            return delimiter(node.ch, node.amount * env.size, env, node.position, true);
        case NodeKind::Accent:
            return accent(node, env);
        case NodeKind::Bar:
            return bar(node, env);
        case NodeKind::Brace:
            return brace(node, env);
        case NodeKind::Array:
            // A matrix with its own delimiters is spaced like a fraction, while a bare array
            // counts as an ordinary symbol.
            atom = node.delimiters.empty() ? Atom::Ord : Atom::Inner;
            return array(node, env);
        case NodeKind::Space: {
            Box box;
            // A negative amount is allowed to pull the following pieces back to the left.
            box.width = node.amount * env.size;
            return box;
        }
        // Reached when the colour applies to a nucleus. The class is the one layoutNode settles
        // for the content, such as Inner for a fraction, and Ord otherwise.
        case NodeKind::ColorSwitch: {
            Env colored = env;
            colored.hasColor = true;
            colored.color = node.color;
            Atom inner = Atom::Ord;
            Box box = node.nucleus ? layoutNode(*node.nucleus, colored, inner) : Box{};
            atom = inner;
            return box;
        }
        case NodeKind::OpName: {
            Atom ignored = Atom::Ord;
            Box box = node.nucleus ? layoutNode(*node.nucleus, env, ignored) : textBox(node.text, env, node.position);
            // An operator name counts as a word even if it is one letter long: clearing these
            // keeps scripts from applying the italic offset and the placement meant for single
            // characters.
            box.italic = 0;
            box.isGlyph = false;
            return box;
        }
        case NodeKind::Not:
            return negation(node, env);
        case NodeKind::XArrow:
            return extensibleArrow(node, env);
        case NodeKind::Enclose:
            return enclose(node, env);
        case NodeKind::Adjust:
            return adjust(node, env);
        // Width, height and raise are in em, and a negative raise sinks the rule below the
        // baseline. At size 10, height 0.5 and raise -0.2 give a rule from 3 above to 2 below.
        case NodeKind::Rule: {
            Box box;
            const double w = node.amount * env.size;
            const double h = node.height * env.size;
            const double raise = node.raise * env.size;
            box.width = w;
            box.rule(0, -(raise + h), w, h, env);
            box.ascent = std::max(0.0, raise + h);
            box.descent = std::max(0.0, -raise);
            return box;
        }
        // These produce no ink: layoutList acts on the switches before it gets here, and
        // layoutRoot takes the tag from the end of the formula.
        case NodeKind::StyleSwitch:
        case NodeKind::SizeSwitch:
        case NodeKind::Tag:
            return {};
        }
        return {};
    }

    // The arrow grows under (and over) its labels, which sit in script style.
    Box extensibleArrow(const Node& node, const Env& env)
    {
        // The labels are laid out before the arrow because their widths decide how long it has to
        // be.
        const Env labelEnv = scriptEnv(env, false);
        Box above = node.nucleus ? layoutArgument(*node.nucleus, labelEnv) : Box{};
        Box below = node.sub ? layoutArgument(*node.sub, scriptEnv(env, true)) : Box{};
        const double padding = 14 * env.size / 18; // amsmath's 5mu before and 9mu after the labels
        // amount: a least length in em (a diagram's arrows)
        const double target = std::max(std::max(above.width, below.width) + padding, node.amount * env.size);
        // At size 18, labels 30 and 22 wide with 14 of padding ask for an arrow of 44, unless the
        // least length is greater.
        Box arrow = stretched(node.ch, target, false, env, node.position);
        double arrowAscent = arrow.ascent;
        double arrowDescent = arrow.descent;
        // An arrow's ink may lie wholly above the baseline. Its true descent is then negative,
        // which lets the lower label move up to the shaft instead of stopping at the baseline.
        if (arrow.isGlyph)
            std::tie(arrowAscent, arrowDescent) = inkExtent(arrow.glyph, env);
        // If the font has no form long enough, the box still takes the full target width and the
        // arrow is centred in it.
        const double width = std::max(arrow.width, target);
        const double gap = k(C::StretchStackGapBelowMin, env);
        Box box;
        box.width = width;
        const double aw = arrow.width;
        box.place(std::move(arrow), (width - aw) / 2, 0);
        if (node.nucleus) {
            const double w = above.width;
            const double descent = above.descent;
            // Lifting by the label's own descent as well puts its lowest ink exactly one gap above
            // the arrow; the lower label mirrors this with its ascent.
            box.place(std::move(above), (width - w) / 2, -(arrowAscent + gap + descent));
        }
        if (node.sub) {
            const double w = below.width;
            const double ascent = below.ascent;
            box.place(std::move(below), (width - w) / 2, arrowDescent + gap + ascent);
        }
        return box;
    }

    // Puts a frame or background round the content, or strikes it through. Boxes get padding and
    // grow, while strokes lie across the content and leave its dimensions as they are.
    Box enclose(const Node& node, const Env& env)
    {
        const auto mode = static_cast<Enclosure>(node.mode);
        const bool boxes = mode == Enclosure::Box || mode == Enclosure::ColorBox || mode == Enclosure::FrameColorBox;
        // Boxes hold display math or text at full size, as \fbox does.
        const Env inner = boxes ? envFor(MathLevel::Display, false, env) : env;
        Atom ignored = Atom::Ord;
        Box content = node.nucleus ? layoutNode(*node.nucleus, inner, ignored) : Box{};
        const double thickness = k(C::FractionRuleThickness, env);
        Box box;
        if (boxes) {
            const double pad = 0.3 * env.size; // \fboxsep
            const double rule = mode == Enclosure::ColorBox ? 0 : 0.04 * env.size; // \fboxrule
            // Padding and frame go on both sides. At size 10 they are 3 and 0.4, so content 20
            // wide makes a box of 26.8, and content with ascent 7 puts the top edge at -10.4.
            const double w = content.width + 2 * (pad + rule);
            const double top = -(content.ascent + pad + rule);
            const double h = content.ascent + content.descent + 2 * (pad + rule);
            Env frame = env;
            if (mode == Enclosure::FrameColorBox) {
                frame.hasColor = true;
                frame.color = node.frameColor;
            }
            // The frame is a full rectangle in its own colour; the fill, inset by the rule width,
            // then covers its middle and leaves the border showing. Frame, fill and content are
            // added back to front, for a renderer that paints in list order.
            if (mode == Enclosure::FrameColorBox)
                box.rule(0, top, w, h, frame);
            if (mode != Enclosure::Box) {
                Env fill = env;
                fill.hasColor = true;
                fill.color = node.color;
                box.rule(rule, top + rule, w - 2 * rule, h - 2 * rule, fill);
            } else {
                // An open frame: four rules round the content.
                box.rule(0, top, w, rule, frame);
                box.rule(0, top + h - rule, w, rule, frame);
                box.rule(0, top, rule, h, frame);
                box.rule(w - rule, top, rule, h, frame);
            }
            // The content keeps its baseline, so a boxed formula lines up with the text around it.
            box.place(std::move(content), pad + rule, 0);
            box.width = w;
            return box;
        }
        const double w = content.width;
        const double a = content.ascent;
        const double d = content.descent;
        box.place(std::move(content), 0, 0);
        box.width = w;
        // A line item holds its start in x and y and the way to its end in width and size, so size
        // is negative for a stroke that rises. The strokes come after the content and don't grow
        // the box.
        const auto stroke = [&](double x0, double y0, double x1, double y1) {
            LayoutItem item;
            item.kind = LayoutItem::Kind::Line;
            item.x = static_cast<float>(x0);
            item.y = static_cast<float>(y0);
            item.width = static_cast<float>(x1 - x0);
            item.size = static_cast<float>(y1 - y0);
            item.thickness = static_cast<float>(thickness);
            item.hasColor = env.hasColor;
            item.color = env.color;
            box.items.push_back(item);
        };
        // Cancel runs from the bottom left corner to the top right one, BackCancel from the top
        // left to the bottom right, and CrossCancel draws both.
        if (mode == Enclosure::Cancel || mode == Enclosure::CrossCancel)
            stroke(0, d, w, -a);
        if (mode == Enclosure::BackCancel || mode == Enclosure::CrossCancel)
            stroke(0, -a, w, d);
        return box;
    }

    // Changes what the content reports to its surroundings: phantoms keep dimensions and drop the
    // items, smashes and laps keep the items and drop dimensions.
    Box adjust(const Node& node, const Env& env)
    {
        Atom ignored = Atom::Ord;
        Box content = node.nucleus ? layoutNode(*node.nucleus, env, ignored) : Box{};
        const auto mode = static_cast<Adjustment>(node.mode);
        Box box;
        switch (mode) {
        case Adjustment::Phantom:
        case Adjustment::HorizontalPhantom:
        case Adjustment::VerticalPhantom:
            // The vertical phantom keeps the height and depth without the width, the horizontal
            // one the reverse; the plain phantom keeps both.
            box.width = mode == Adjustment::VerticalPhantom ? 0 : content.width;
            box.ascent = mode == Adjustment::HorizontalPhantom ? 0 : content.ascent;
            box.descent = mode == Adjustment::HorizontalPhantom ? 0 : content.descent;
            return box;
        case Adjustment::Smash:
        case Adjustment::SmashTop:
        case Adjustment::SmashBottom: {
            const double a = content.ascent;
            const double d = content.descent;
            box.width = content.width;
            box.place(std::move(content), 0, 0);
            // Overwrites what place has just grown, so it has to come after it. Smashing the
            // bottom keeps the ascent, smashing the top keeps the descent, and the plain smash
            // clears both.
            box.ascent = mode == Adjustment::SmashBottom ? a : 0;
            box.descent = mode == Adjustment::SmashTop ? d : 0;
            return box;
        }
        case Adjustment::RightLap:
        case Adjustment::LeftLap:
        case Adjustment::CentreLap: {
            const double w = content.width;
            // With zero width the next piece starts at the same origin, and the offset decides the
            // overhang: content 10 wide begins at 0, -10 or -5.
            const double x = mode == Adjustment::RightLap ? 0 : mode == Adjustment::LeftLap ? -w : -w / 2;
            box.place(std::move(content), x, 0);
            box.width = 0;
            return box;
        }
        }
        return content;
    }

    // In display style picks a larger form of the operator, then centres it on the math axis in
    // the way delimiter does.
    Box bigOperator(uint32_t glyph, const Env& env)
    {
        uint32_t chosen = glyph;
        if (isDisplay(env)) {
            const int minHeight = m_font.constant(C::DisplayOperatorMinHeight);
            const std::vector<GlyphVariant> variants = m_font.variants(glyph, true);
            // Takes the first variant that reaches the minimum height, or the last one if none
            // does. Both values are in font units, so no scaling is needed.
            for (const GlyphVariant& v : variants) {
                chosen = v.glyph;
                if (v.advance >= minHeight)
                    break;
            }
        }
        Box box = glyphBox(chosen, env);
        const auto [ascent, descent] = inkExtent(chosen, env);
        const double dy = (ascent - descent) / 2 - k(C::AxisHeight, env);
        Box centred;
        centred.width = box.width;
        // The italic correction goes along because scripts and withLimits shift scripts by it. As
        // isGlyph stays false, scripts are hung from the operator's height and not placed as on a
        // letter.
        centred.italic = box.italic;
        centred.glyph = chosen;
        centred.place(std::move(box), 0, dy);
        centred.ascent = ascent - dy;
        centred.descent = descent + dy;
        return centred;
    }

    // Whether an operator carries its scripts above and below in display style when the source
    // doesn't say. Integral signs don't; names and operator lists do when they are marked for it.
    static bool takesLimits(const Node& nucleus)
    {
        switch (nucleus.kind) {
        case NodeKind::Char:
            return nucleus.atom == Atom::Op && !isIntegral(nucleus.ch);
        case NodeKind::OpName:
            return nucleus.limits == 1;
        case NodeKind::List:
            return nucleus.atom == Atom::Op && nucleus.limits == 1;
        default:
            return false;
        }
    }

    // Attaches a superscript and a subscript, either beside the nucleus or, through withLimits,
    // above and below. The shifts u (up) and v (down) are settled first, then the horizontal
    // offsets, and the boxes are placed last.
    Box scripts(const Node& node, const Env& env, Atom& atom)
    {
        Atom nucleusAtom = node.atom;
        Box base;
        const Node* nucleus = node.nucleus.get();
        if (nucleus)
            base = layoutNode(*nucleus, env, nucleusAtom);
        // A node marked as a relation stays one; otherwise the nucleus decides, so an operator
        // with scripts keeps its operator spacing. An empty base counts as ordinary.
        atom = nucleus ? (node.atom == Atom::Rel ? Atom::Rel : nucleusAtom) : Atom::Ord;
        if (nucleus && nucleus->kind == NodeKind::Brace)
            atom = Atom::Ord;
        const bool braceBase = nucleus && nucleus->kind == NodeKind::Brace;
        // A limits value of 1 forces limits and 0 leaves it to the style and the nucleus. A brace
        // takes its label above or below in either case.
        const bool limits
            = node.limits == 1 || braceBase || (node.limits == 0 && nucleus && isDisplay(env) && takesLimits(*nucleus));
        if (limits)
            return withLimits(node, std::move(base), env);

        const bool opBase = nucleus && nucleusAtom == Atom::Op;
        const bool charBase = base.isGlyph && nucleus && nucleus->kind == NodeKind::Char;
        const double italic = base.isGlyph || opBase ? base.italic : 0;
        const double baseWidth = base.width;
        const uint32_t baseGlyph = base.glyph;
        // Cut-in kerning belongs to a bare glyph; an accented letter is taller
        // than the kerning table's heights were made for.
        const bool kernable = charBase && !opBase;

        // Primes alone are drawn at full size: the font's prime glyph already
        // sits where a superscript would.
        const bool primesOnly = node.sup && node.sup->kind == NodeKind::List && node.sup->flag;
        Box sup;
        Box sub;
        if (node.sup)
            sup = layoutArgument(*node.sup, primesOnly ? env : scriptEnv(env, env.cramped));
        if (node.sub)
            sub = layoutArgument(*node.sub, scriptEnv(env, true));
        const Env supEnv = scriptEnv(env, env.cramped);
        // On a single character the shifts start at zero and the font's standard shifts decide. On
        // a composite base they start from its top and bottom edges, so the scripts of a tall
        // fraction sit at its corners.
        double u = charBase ? 0 : base.ascent - k(C::SuperscriptBaselineDropMax, supEnv);
        double v = charBase ? 0 : base.descent + k(C::SubscriptBaselineDropMin, supEnv);
        if (primesOnly) {
            u = 0;
        } else if (node.sup) {
            // The largest demand wins: the base's height, the standard shift, which is lower in
            // cramped style, or the least clearance of the superscript's bottom above the
            // baseline.
            u = std::max({u, env.cramped ? k(C::SuperscriptShiftUpCramped, env) : k(C::SuperscriptShiftUp, env),
                sup.descent + k(C::SuperscriptBottomMin, env)});
        }
        if (node.sub && !node.sup) {
            v = std::max({v, k(C::SubscriptShiftDown, env), sub.ascent - k(C::SubscriptTopMax, env)});
        }
        // Primes sit at the full-size glyph's own height, so they don't push the subscript, which
        // is placed as if it were alone.
        if (node.sub && node.sup && primesOnly) {
            v = std::max({v, k(C::SubscriptShiftDown, env), sub.ascent - k(C::SubscriptTopMax, env)});
        } else if (node.sub && node.sup) {
            // Heights here are measured up from the baseline. Take u = 4, superscript descent 1,
            // subscript ascent 4 and v = 2: the edges are at 3 and 2, a gap of 1. If 2 is
            // required, v becomes 3.
            v = std::max(v, k(C::SubscriptShiftDown, env));
            const double gap = (u - sup.descent) - (sub.ascent - v);
            const double minGap = k(C::SubSuperscriptGapMin, env);
            if (gap < minGap)
                v += minGap - gap;
            // Moves both scripts up together, which keeps the gap just made. If the superscript's
            // bottom should be at 3.5 and is at 3, then u goes from 4 to 4.5 and v from 3 to 2.5.
            const double psi = k(C::SuperscriptBottomMaxWithSubscript, env) - (u - sup.descent);
            if (psi > 0) {
                u += psi;
                v -= psi;
            }
        }
        // Slanted letters push the superscript right by their italic correction;
        // a large operator's advance already covers its slant, so its
        // subscript moves left instead.
        double supX = opBase ? baseWidth : baseWidth + italic;
        // With a base 10 wide and an italic correction of 3, a letter gets its superscript at 13
        // and subscript at 10, a large operator at 10 and 7.
        double subX = opBase ? baseWidth - italic : baseWidth;
        if (kernable) {
            // Kerning depends on the height at which a script meets the base, so it is looked up
            // at the superscript's bottom edge and the subscript's top edge, in units of the
            // base's size.
            const int supBottom = toUnits(u - sup.descent, env);
            const int subTop = toUnits(sub.ascent - v, env);
            if (node.sup)
                supX += units(m_font.kerning(baseGlyph, MathKernCorner::TopRight, supBottom), env);
            if (node.sub)
                subX += units(m_font.kerning(baseGlyph, MathKernCorner::BottomRight, subTop), env);
        }
        Box box;
        box.width = baseWidth;
        box.place(std::move(base), 0, 0);
        const double space = k(C::SpaceAfterScript, env);
        if (node.sup) {
            const double w = sup.width;
            box.place(std::move(sup), supX, -u);
            // The space after the script is part of the width and keeps the next atom clear. The
            // box doesn't get narrower than the base, even if kerning pulls a script far in.
            box.width = std::max(box.width, supX + w + space);
        }
        if (node.sub) {
            const double w = sub.width;
            box.place(std::move(sub), subX, v);
            box.width = std::max(box.width, subX + w + space);
        }
        return box;
    }

    // Lays out a part that stands on its own, such as a numerator or a script. Its atom class
    // doesn't matter there, but a lone flagged letter still needs its italic correction in the
    // width, as layoutList would add it.
    Box layoutArgument(const Node& node, const Env& env)
    {
        Atom ignored = Atom::Ord;
        Box box = layoutNode(node, env, ignored);
        if (node.kind == NodeKind::Char && node.flag)
            box.width += box.italic;
        return box;
    }

    // Stacks the scripts over and under the base, each centred on the widest of the three.
    Box withLimits(const Node& node, Box base, const Env& env)
    {
        Box sup;
        Box sub;
        if (node.sup)
            sup = layoutArgument(*node.sup, scriptEnv(env, env.cramped));
        if (node.sub)
            sub = layoutArgument(*node.sub, scriptEnv(env, true));
        const double italic = base.italic;
        const double width = std::max({base.width, node.sup ? sup.width : 0.0, node.sub ? sub.width : 0.0});
        Box box;
        box.width = width;
        const double baseAscent = base.ascent;
        const double baseDescent = base.descent;
        const double baseWidth = base.width;
        box.place(std::move(base), (width - baseWidth) / 2, 0);
        if (node.sup) {
            // The distance from the base's top to the script's baseline. With a least rise of 2, a
            // least gap of 1.5 and a descent of 1 the shift is 2.5, as the gap needs more than the
            // rise gives.
            const double shift
                = std::max(k(C::UpperLimitBaselineRiseMin, env), k(C::UpperLimitGapMin, env) + sup.descent);
            const double w = sup.width;
            // A slanted operator leans right at the top, so the upper limit moves right by half
            // the italic correction and the lower one left by the same amount.
            box.place(std::move(sup), (width - w) / 2 + italic / 2, -(baseAscent + shift));
        }
        if (node.sub) {
            const double shift
                = std::max(k(C::LowerLimitBaselineDropMin, env), k(C::LowerLimitGapMin, env) + sub.ascent);
            const double w = sub.width;
            box.place(std::move(sub), (width - w) / 2 - italic / 2, baseDescent + shift);
        }
        return box;
    }

    // Stacks the nucleus over node.sup, which holds the denominator here; both have to be present.
    // With a rule it makes a fraction, without one a plain stack, and two delimiters are put round
    // the result.
    Box fraction(const Node& node, const Env& env)
    {
        // A forced level applies to the fraction as a whole, so the parts step down from it and
        // not from the surrounding style.
        Env inner = env;
        if (node.forcedLevel)
            inner = envFor(node.level, env.cramped, env);
        const bool display = isDisplay(inner);
        Box num = layoutArgument(*node.nucleus, fractionEnv(inner, inner.cramped));
        Box den = layoutArgument(*node.sup, fractionEnv(inner, true));
        const double axis = k(C::AxisHeight, inner);
        double shiftUp = 0;
        double shiftDown = 0;
        const bool hasRule = node.flag;
        // A positive height is an explicit thickness in em; otherwise the font's own is used.
        const double thickness = !hasRule ? 0
            : node.height > 0             ? node.height * inner.size
                                          : k(C::FractionRuleThickness, inner);
        if (hasRule) {
            shiftUp
                = display ? k(C::FractionNumeratorDisplayStyleShiftUp, inner) : k(C::FractionNumeratorShiftUp, inner);
            shiftDown = display ? k(C::FractionDenominatorDisplayStyleShiftDown, inner)
                                : k(C::FractionDenominatorShiftDown, inner);
            const double numGap
                = display ? k(C::FractionNumDisplayStyleGapMin, inner) : k(C::FractionNumeratorGapMin, inner);
            const double denGap
                = display ? k(C::FractionDenomDisplayStyleGapMin, inner) : k(C::FractionDenominatorGapMin, inner);
            // The rule is centred on the axis, and the parts have to clear its edges. With axis
            // 2.5, thickness 0.4 and gap 0.5, a numerator of descent 2 needs 2.5 + 0.2 + 0.5 + 2 =
            // 5.2 up, and a denominator of ascent 7 needs 7 + 0.5 - 2.3 = 5.2 down.
            shiftUp = std::max(shiftUp, axis + thickness / 2 + numGap + num.descent);
            shiftDown = std::max(shiftDown, den.ascent + denGap - (axis - thickness / 2));
        } else {
            shiftUp = display ? k(C::StackTopDisplayStyleShiftUp, inner) : k(C::StackTopShiftUp, inner);
            shiftDown = display ? k(C::StackBottomDisplayStyleShiftDown, inner) : k(C::StackBottomShiftDown, inner);
            const double minGap = display ? k(C::StackDisplayStyleGapMin, inner) : k(C::StackGapMin, inner);
            // With no rule between them the parts have to clear each other, and what is missing is
            // shared: a gap of 1 where 3 is required moves both by 1.
            const double gap = (shiftUp - num.descent) - (den.ascent - shiftDown);
            if (gap < minGap) {
                shiftUp += (minGap - gap) / 2;
                shiftDown += (minGap - gap) / 2;
            }
        }
        // Space on both sides keeps the rules of neighbouring fractions from running together.
        const double padding = hasRule ? nullDelimiterSpace * inner.size : 0;
        const double width = std::max(num.width, den.width);
        Box box;
        box.width = width + 2 * padding;
        const double numWidth = num.width;
        const double denWidth = den.width;
        box.place(std::move(num), padding + (width - numWidth) / 2, -shiftUp);
        box.place(std::move(den), padding + (width - denWidth) / 2, shiftDown);
        if (hasRule)
            box.rule(padding, -(axis + thickness / 2), width, thickness, inner);
        if (node.delimiters.size() == 2) {
            // The least height, 2.39 em in display and 1.01 em elsewhere, gives short content such
            // as a binomial of two small letters full-sized delimiters.
            const double target
                = std::max(delimiterTarget(box.ascent, box.descent, inner), (display ? 2.39 : 1.01) * inner.size);
            Box left = delimiter(node.delimiters[0], target, inner, node.position);
            Box right = delimiter(node.delimiters[1], target, inner, node.position);
            Box all;
            const double lw = left.width;
            const double mw = box.width;
            const double rw = right.width;
            all.place(std::move(left), 0, 0);
            all.place(std::move(box), lw, 0);
            all.place(std::move(right), lw + mw, 0);
            all.width = lw + mw + rw;
            return all;
        }
        return box;
    }

    // Sets the radicand under a surd grown to fit, with a rule continuing the surd's top edge and
    // an optional degree before it. The radicand is cramped, which keeps its superscripts low.
    Box radical(const Node& node, const Env& env)
    {
        Box radicand = layoutArgument(*node.nucleus, envFor(env.level, true, env));
        const double t = k(C::RadicalRuleThickness, env);
        double gap = isDisplay(env) ? k(C::RadicalDisplayStyleVerticalGap, env) : k(C::RadicalVerticalGap, env);
        const double extra = k(C::RadicalExtraAscender, env);
        const double target = radicand.ascent + radicand.descent + gap + t;
        Box surd = stretched(0x221A, target, true, env, node.position);
        double surdAscent = surd.ascent;
        double surdDescent = surd.descent;
        if (surd.isGlyph)
            std::tie(surdAscent, surdDescent) = inkExtent(surd.glyph, env);
        const double surdHeight = surdAscent + surdDescent;
        // The surd comes in steps and is often taller than asked. Half the surplus goes above the
        // radicand, so with a target of 12 and a surd of 14 the gap grows by 1.
        if (surdHeight > target)
            gap += (surdHeight - target) / 2;
        const double barTop = radicand.ascent + gap + t;
        // The shift that brings the surd's top edge level with the top of the rule, so the two
        // join without a step.
        const double surdShift = surdAscent - barTop;

        Box box;
        double x = 0;
        const double height = barTop + std::max(radicand.descent, surdHeight - barTop);
        if (node.sup) {
            Box degree = layoutArgument(*node.sup, envFor(MathLevel::ScriptScript, false, env));
            const double before = k(C::RadicalKernBeforeDegree, env);
            const double after = k(C::RadicalKernAfterDegree, env);
            // A percentage of the whole height, measured from the bottom. With height 20, 60 % and
            // 4 below the baseline, the degree's baseline lies 12 above the bottom, which is 8
            // above the baseline.
            const double raise = m_font.constant(C::RadicalDegreeBottomRaisePercent) / 100.0 * height;
            const double bottom = std::max(radicand.descent, surdHeight - barTop);
            const double w = degree.width;
            box.place(std::move(degree), before, bottom - raise);
            // The kern after the degree is normally negative and tucks the surd under it; the max
            // keeps the surd from starting left of the origin.
            x = std::max(0.0, before + w + after);
        }
        const double surdWidth = surd.width;
        box.place(std::move(surd), x, surdShift);
        const double radicandWidth = radicand.width;
        box.place(std::move(radicand), x + surdWidth, 0);
        box.rule(x + surdWidth, -barTop, radicandWidth, t, env);
        // The extra ascender is blank space above the rule, so it goes into the extent without
        // being drawn.
        box.ascent = std::max(box.ascent, barTop + extra);
        box.width = x + surdWidth + radicandWidth;
        return box;
    }

    // Sets delimiters and segments in turn, beginning with a delimiter. The segments are laid out
    // first because the tallest and deepest of them size the delimiters together. Being separate
    // lists, they exchange neither atom spacing nor style switches.
    Box delimited(const Node& node, const Env& env)
    {
        std::vector<Box> segments;
        double ascent = 0;
        double descent = 0;
        for (const auto& segment : node.children) {
            segments.push_back(layoutList(*segment, env));
            ascent = std::max(ascent, segments.back().ascent);
            descent = std::max(descent, segments.back().descent);
        }
        const double target = delimiterTarget(ascent, descent, env);
        Box box;
        for (size_t i = 0; i < node.delimiters.size() && !error; ++i) {
            Box d = delimiter(node.delimiters[i], target, env, node.position);
            const double dw = d.width;
            box.place(std::move(d), box.width, 0);
            box.width += dw;
            // The closing delimiter has no segment after it.
            if (i < segments.size()) {
                const double sw = segments[i].width;
                box.place(std::move(segments[i]), box.width, 0);
                box.width += sw;
            }
        }
        return box;
    }

    // Puts a mark over the nucleus by matching their attachment points. The result keeps the
    // nucleus's width and italic correction, so accents don't disturb the spacing of a word or
    // formula.
    Box accent(const Node& node, const Env& env)
    {
        Atom ignored = Atom::Ord;
        Box base = layoutNode(*node.nucleus, envFor(env.level, true, env), ignored);
        const uint32_t accentGlyph = glyphFor(node.ch, node.position);
        if (accentGlyph == 0)
            return base;
        // A flagged accent stretches with the base, while the others keep their natural size.
        Box mark = node.flag ? stretched(node.ch, base.width, false, env, node.position) : glyphBox(accentGlyph, env);
        const uint32_t markGlyph = mark.isGlyph ? mark.glyph : accentGlyph;
        // A single glyph has its own attachment point, which follows its slant; a composite base
        // is taken at its middle. A base attached at 3 and a mark attached at 2 put the mark at x
        // = 1.
        const double baseAttach = base.isGlyph ? units(m_font.metrics(base.glyph).topAccent, env) : base.width / 2;
        const double markAttach = mark.isGlyph ? units(m_font.metrics(markGlyph).topAccent, env) : mark.width / 2;
        // The font draws accents for a base of AccentBaseHeight, so a taller base raises them by
        // the difference: ascent 7 against 4.5 lifts the mark by 2.5. A lower base doesn't pull
        // the mark down.
        const double shift = std::max(0.0, base.ascent - k(C::AccentBaseHeight, env));
        const double baseWidth = base.width;
        const double italic = base.italic;
        const bool wasGlyph = base.isGlyph;
        const uint32_t baseGlyph = base.glyph;
        Box box;
        box.place(std::move(base), 0, 0);
        box.place(std::move(mark), baseAttach - markAttach, -shift);
        box.width = baseWidth;
        box.italic = italic;
        // Scripts still attach to the letter below the accent.
        box.isGlyph = wasGlyph && node.nucleus->kind == NodeKind::Char;
        // With glyph status and italic correction kept, scripts shifts a superscript by the slant
        // but leaves out the cut-in kerning, which needs a nucleus that is a plain character.
        box.glyph = baseGlyph;
        return box;
    }

    // Draws a rule over the nucleus when the flag is set and under it otherwise. The style is
    // cramped only under an overbar, where a superscript would run up against the rule.
    Box bar(const Node& node, const Env& env)
    {
        Box base = layoutArgument(*node.nucleus, envFor(env.level, node.flag ? true : env.cramped, env));
        Box box;
        box.width = base.width;
        const double ascent = base.ascent;
        const double descent = base.descent;
        box.place(std::move(base), 0, 0);
        if (node.flag) {
            const double gap = k(C::OverbarVerticalGap, env);
            const double t = k(C::OverbarRuleThickness, env);
            box.rule(0, -(ascent + gap + t), box.width, t, env);
            // The extra ascender is blank. Ascent 7, gap 1, thickness 0.4 and extra 0.4 put the
            // rule's top at 8.4 and the reported ascent at 8.8.
            box.ascent = ascent + gap + t + k(C::OverbarExtraAscender, env);
        } else {
            const double gap = k(C::UnderbarVerticalGap, env);
            const double t = k(C::UnderbarRuleThickness, env);
            box.rule(0, descent + gap, box.width, t, env);
            box.descent = descent + gap + t + k(C::UnderbarExtraDescender, env);
        }
        return box;
    }

    // Stretches a horizontal brace to the nucleus's width and sets it above when flagged, below
    // otherwise. A label isn't handled here: it comes as a script on the brace, and scripts sends
    // it to withLimits.
    Box brace(const Node& node, const Env& env)
    {
        Box base = layoutArgument(*node.nucleus, env);
        Box mark = stretched(node.ch, base.width, false, env, node.position);
        double markAscent = mark.ascent;
        double markDescent = mark.descent;
        if (mark.isGlyph)
            std::tie(markAscent, markDescent) = inkExtent(mark.glyph, env);
        // The stretched form may be wider than the nucleus, so the narrower of the two is centred.
        const double width = std::max(base.width, mark.width);
        const double baseAscent = base.ascent;
        const double baseDescent = base.descent;
        const double baseWidth = base.width;
        const double markWidth = mark.width;
        Box box;
        box.width = width;
        box.place(std::move(base), (width - baseWidth) / 2, 0);
        if (node.flag) {
            const double gap = std::max(k(C::StretchStackGapBelowMin, env), k(C::StretchStackGapAboveMin, env));
            const double bottom = baseAscent + gap; // above the baseline
            // The glyph's ink may start well above its own baseline. With ink from 5 to 8 the
            // descent is -5, so a wanted bottom of 9 lifts it by just 4.
            box.place(std::move(mark), (width - markWidth) / 2, -(bottom + markDescent));
        } else {
            const double gap = std::max(k(C::StretchStackGapBelowMin, env), k(C::StretchStackGapAboveMin, env));
            const double top = baseDescent + gap;
            box.place(std::move(mark), (width - markWidth) / 2, top + markAscent);
        }
        return box;
    }

    // Strikes a slash through the nucleus and keeps its width, so the negated sign is spaced like
    // the plain one.
    Box negation(const Node& node, const Env& env)
    {
        Atom ignored = Atom::Ord;
        Box base = layoutNode(*node.nucleus, env, ignored);
        // Looks up the combining slash U+0338 straight from the font, so its absence is no error;
        // the ordinary slash then takes its place, and glyphFor reports if that is missing too.
        uint32_t slash = m_font.glyph(0x338);
        if (slash == 0)
            slash = glyphFor('/', node.position);
        if (slash == 0)
            return base;
        Box mark = glyphBox(slash, env);
        const GlyphMetrics& m = m_font.metrics(slash);
        // A combining mark's ink can lie outside its advance, so it is centred by the ink. Ink
        // from -6 to 0 has its centre at -3, and over a base 8 wide the mark goes to x = 4 + 3 =
        // 7.
        const double inkCentre = units(m.inkLeft + m.inkRight, env) / 2;
        const double baseWidth = base.width;
        Box box;
        box.place(std::move(base), 0, 0);
        box.place(std::move(mark), baseWidth / 2 - inkCentre, 0);
        box.width = baseWidth;
        return box;
    }

    // Lays out a grid in stages: it sets the cells and takes column widths and row extents from
    // them, fixes the horizontal and vertical positions, and then places cells, separators, rules,
    // tags and delimiters. The node must hold rows * columns cells, row by row, and a row gap for
    // each pair of neighbouring rows.
    Box array(const Node& node, const Env& env)
    {
        const int rows = node.array->rows;
        const int columns = node.array->columns;
        const auto mode = static_cast<ArrayMode>(node.mode);
        // Cells take the environment's own style (display for aligned even inline),
        // except \substack, whose rows stay in the style around it.
        const Env cellEnv = mode == ArrayMode::Substack ? envFor(env.level, env.cramped, env)
                                                        : envFor(node.array->cellLevel, false, env);
        // Struts and gaps scale with the cells, whereas small matrices measure their rows in the
        // surrounding text size.
        const double em = cellEnv.size;
        const double textEm = envFor(MathLevel::Text, false, env).size;
        double strutAscent = arrayStrutAscent * em;
        double strutDescent = arrayStrutDescent * em;
        double extraGap
            = node.array->alternateAlign || node.array->cellLevel == MathLevel::Display ? alignedRowGap * em : 0;
        if (mode == ArrayMode::Small) {
            // No struts: rows 0.6 em apart, measured in the text around the matrix, or
            // 0.15 em between their ink when they are taller.
            strutAscent = 0;
            strutDescent = 0;
            extraGap = 0;
        } else if (mode == ArrayMode::Substack) {
            strutAscent = 0;
            strutDescent = 0;
            extraGap = 0.1 * em;
        }
        std::vector<Box> cells;
        cells.reserve(node.children.size());
        std::vector<double> columnWidth(static_cast<size_t>(columns), 0);
        // Starting from the struts gives rows of low content, or empty ones, a full row's height;
        // taller cells raise the values from there.
        std::vector<double> rowAscent(static_cast<size_t>(rows), strutAscent);
        std::vector<double> rowDescent(static_cast<size_t>(rows), strutDescent);
        for (int r = 0; r < rows && !error; ++r)
            for (int c = 0; c < columns && !error; ++c) {
                const Node& cell = *node.children[static_cast<size_t>(r * columns + c)];
                // Odd columns are the right-hand halves of aligned pairs. They hold the relation
                // sign, which needs an atom in front to get its spacing.
                const bool leadingOrd = node.array->alternateAlign && c % 2 == 1;
                cells.push_back(layoutList(cell, cellEnv, 0, leadingOrd));
                const Box& b = cells.back();
                columnWidth[static_cast<size_t>(c)] = std::max(columnWidth[static_cast<size_t>(c)], b.width);
                rowAscent[static_cast<size_t>(r)] = std::max(rowAscent[static_cast<size_t>(r)], b.ascent);
                rowDescent[static_cast<size_t>(r)] = std::max(rowDescent[static_cast<size_t>(r)], b.descent);
            }
        // An error ends the loops early and leaves cells shorter than the grid, so the indexing
        // further down must not be reached.
        if (error)
            return {};
        // What @{…} puts between columns, in place of the gap.
        std::vector<Box> separators(node.array->columnSeparators.size());
        for (size_t i = 0; i < node.array->columnSeparators.size() && !error; ++i)
            if (node.array->columnSeparators[i])
                separators[i] = layoutList(*node.array->columnSeparators[i], cellEnv);
        // Entry i belongs to the boundary left of column i, and the last one to the right edge.
        // The list may be shorter than that or hold empty entries.
        const auto hasSeparator
            = [&](size_t i) { return i < node.array->columnSeparators.size() && node.array->columnSeparators[i]; };
        const bool ruled
            = std::any_of(node.array->columnRules.begin(), node.array->columnRules.end(), [](bool b) { return b; })
            || std::any_of(
                node.array->dashedColumnRules.begin(), node.array->dashedColumnRules.end(), [](bool b) { return b; });
        // Rules or separators give the grid half a column gap at its outer edges, so that an outer
        // rule stands clear of the cells; other grids begin flush with their first column.
        const bool isArray = ruled || !node.array->columnSeparators.empty();
        const double halfGap = node.array->columnGap * em / 2;
        // Left edges of the columns, and the positions between them where rules and separators go;
        // there is one more boundary than there are columns.
        std::vector<double> columnX(static_cast<size_t>(columns), 0);
        std::vector<double> boundaryX(static_cast<size_t>(columns) + 1, 0);
        double x = 0;
        // Goes from boundary to boundary, with a last round that just closes the right edge. Take
        // columns 10 and 20 wide, a gap of 10 and rules: the first column starts at 5, the
        // boundary is at 20, the second column starts at 25 and the total width is 50.
        for (int c = 0; c <= columns; ++c) {
            const size_t i = static_cast<size_t>(c);
            const bool outerEdge = c == 0 || c == columns;
            double before = 0;
            double after = 0;
            // A separator takes the place of the whole gap, at the outer edges too, so empty
            // separators bring the columns right together.
            if (hasSeparator(i)) {
                boundaryX[i] = x;
                x += separators[i].width;
            } else if (outerEdge) {
                before = after = isArray ? halfGap : 0;
                x += c == 0 ? before : after;
                boundaryX[i] = c == 0 ? 0 : x;
            } else {
                // The two halves of an aligned pair touch, and the space at the relation comes
                // from atom spacing alone.
                const bool insidePair = node.array->alternateAlign && c % 2 == 1;
                const double gap = insidePair ? 0 : node.array->columnGap * em;
                boundaryX[i] = x + gap / 2;
                x += gap;
            }
            if (c < columns) {
                columnX[i] = x;
                x += columnWidth[i];
            }
        }
        const double width = x;
        std::vector<double> baseline(static_cast<size_t>(rows), 0);
        double y = 0;
        for (int r = 0; r < rows; ++r) {
            if (r > 0) {
                // From baseline to baseline: the depth of the row above, the gaps and the height
                // of this row. At em 10 with bare struts that is 3.6 + 8.4 = 12, or 15 with the
                // gap for aligned rows.
                double step = rowDescent[static_cast<size_t>(r - 1)] + extraGap
                    + node.array->rowGaps[static_cast<size_t>(r - 1)] * em + rowAscent[static_cast<size_t>(r)];
                // In a text size of 10, rows with 4 and 1 of ink need 5 + 1.5 = 6.5, which beats
                // the regular 6.
                if (mode == ArrayMode::Small)
                    step = std::max(0.6 * textEm,
                        rowDescent[static_cast<size_t>(r - 1)] + rowAscent[static_cast<size_t>(r)] + 0.15 * textEm);
                y += step;
            } else {
                y += rowAscent[0];
            }
            baseline[static_cast<size_t>(r)] = y;
        }
        const double height = y + (rows > 0 ? rowDescent.back() : 0);
        // The axis of the surrounding formula, not of the cells, since the block has to line up
        // with what stands beside it.
        const double axis = k(C::AxisHeight, env);
        // Centre the whole block on the math axis.
        const double top = -(height / 2 + axis);
        Box box;
        box.width = width;
        // With height 40 and axis 2.5 the block reaches 22.5 above the baseline and 17.5 below.
        box.ascent = height / 2 + axis;
        box.descent = height / 2 - axis;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                Box& cell = cells[static_cast<size_t>(r * columns + c)];
                // What the cell leaves free in its column; the alignment puts it on the right, on
                // the left or half on either side.
                const double slack = columnWidth[static_cast<size_t>(c)] - cell.width;
                QChar align = c < node.array->columnAlign.size() ? node.array->columnAlign[c] : QChar(u'c');
                // Rows of a multline are staggered: the first goes left, the last goes right and
                // those between are centred. A single row keeps the column's alignment.
                if (mode == ArrayMode::Multline && rows > 1)
                    align = r == 0 ? u'l' : r == rows - 1 ? u'r' : u'c';
                const double dx = align == u'l' ? 0 : align == u'r' ? slack : slack / 2;
                box.place(
                    std::move(cell), columnX[static_cast<size_t>(c)] + dx, top + baseline[static_cast<size_t>(r)]);
            }
        // The separator's content repeats on every row, as in each row of a LaTeX array.
        for (size_t i = 0; i < separators.size() && !error; ++i)
            if (hasSeparator(i))
                for (int r = 0; r < rows; ++r) {
                    // Placing a box uses up its items, so the rows get copies, except the last
                    // one, which can take the original.
                    Box copy = r + 1 < rows ? separators[i] : std::move(separators[i]);
                    box.place(std::move(copy), boundaryX[i], top + baseline[static_cast<size_t>(r)]);
                }
        const double ruleWidth = k(C::FractionRuleThickness, env);
        // Outer rules lie wholly inside the grid's width, while inner ones are centred on their
        // boundary: at 20 with a width of 0.4 the rule starts at 19.8.
        const auto ruleX = [&](size_t i) {
            return i == 0 ? 0.0 : static_cast<int>(i) == columns ? width - ruleWidth : boundaryX[i] - ruleWidth / 2;
        };
        for (size_t i = 0; i < node.array->columnRules.size(); ++i)
            if (node.array->columnRules[i])
                box.rule(ruleX(i), top, ruleWidth, height, env);
        for (size_t i = 0; i < node.array->dashedColumnRules.size(); ++i) {
            if (!node.array->dashedColumnRules[i])
                continue;
            // Dashes of 0.3 em with gaps of 0.2 em, like arydshln's.
            const double dash = 0.3 * em;
            // The last dash is cut off at the bottom edge. At em 10 and height 12 the dashes cover
            // 0 to 3, 5 to 8 and 10 to 12.
            for (double dy = 0; dy < height; dy += 0.5 * em)
                box.rule(ruleX(i), top + dy, ruleWidth, std::min(dash, height - dy), env);
        }
        for (size_t i = 0; i < node.array->rowRules.size(); ++i) {
            if (!node.array->rowRules[i])
                continue;
            // Entry i lies above row i, and entry rows below the last row. The first and last
            // rules stay inside the block; those between go in the middle of the extra gap under
            // the row above.
            double ry = 0;
            if (i == 0)
                ry = top;
            else if (static_cast<int>(i) == rows)
                ry = top + height - ruleWidth;
            else
                ry = top + baseline[i - 1] + rowDescent[i - 1] + extraGap / 2;
            box.rule(0, ry, width, ruleWidth, env);
        }
        if (!node.array->rowTags.empty()) {
            // Each row's tag at the right, on the row's baseline.
            double tagX = box.width + 2 * env.size;
            std::vector<Box> tags(node.array->rowTags.size());
            double tagWidth = 0;
            // The widest tag has to be known before placing, because the tags are aligned at their
            // right edges. Rows without a tag have an empty entry.
            for (size_t r = 0; r < node.array->rowTags.size(); ++r)
                if (node.array->rowTags[r]) {
                    tags[r] = tagLabel(*node.array->rowTags[r], env);
                    tagWidth = std::max(tagWidth, tags[r].width);
                }
            // Reading a tag's width in the same call that moves it is sound: std::move is just a
            // cast, and the box isn't emptied until place runs.
            for (size_t r = 0; r < tags.size() && r < baseline.size(); ++r)
                if (node.array->rowTags[r])
                    box.place(std::move(tags[r]), tagX + tagWidth - tags[r].width, top + baseline[r]);
            box.width = tagX + tagWidth;
        }
        if (node.delimiters.size() == 2) {
            // The same as \left…\right around the bare matrix.
            const double target = delimiterTarget(box.ascent, box.descent, env);
            Box left = delimiter(node.delimiters[0], target, env, node.position);
            Box right = delimiter(node.delimiters[1], target, env, node.position);
            Box all;
            const double lw = left.width;
            const double mw = box.width;
            const double rw = right.width;
            all.place(std::move(left), 0, 0);
            all.place(std::move(box), lw, 0);
            all.place(std::move(right), lw + mw, 0);
            all.width = lw + mw + rw;
            return all;
        }
        return box;
    }
};

} // namespace

// Lays out a formula at the given size and level and returns either the finished box or the first
// error. Without a colour the items stay unmarked, unless the formula sets one itself.
std::expected<MathBox, MathError> layoutMath(
    const Node& root, const MathFont& font, double pointSize, MathLevel level, std::optional<QRgb> color)
{
    Layout layout(font, pointSize);
    // Goes through envFor so that the size follows from pointSize and the level; the default size
    // in Env{} is overwritten.
    Env env = layout.envFor(level, false, Env{});
    if (color) {
        env.hasColor = true;
        env.color = *color;
    }
    Box box = layout.layoutRoot(root, env);
    // Checked before the box is read, since after a failure it may hold just part of the formula.
    if (layout.error)
        return std::unexpected(*layout.error);
    MathBox result;
    result.width = box.width;
    result.ascent = box.ascent;
    result.descent = box.descent;
    result.items = std::move(box.items);
    return result;
}

} // namespace lumivarka::mathtype
