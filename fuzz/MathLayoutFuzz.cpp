// Fuzzes the math typesetter from arbitrary bytes: parsing and layout must
// never crash, hang or recurse without bound; a formula either lays out with
// finite measures in every style or comes back with a reason.

#include "mathtype/MathFont.h"
#include "mathtype/MathLayout.h"
#include "mathtype/MathParser.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

using namespace lumivarka::mathtype;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString latex = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto tree = parseMath(latex);
    if (!tree) {
        if (tree.error().message.isEmpty()) {
            std::fprintf(stderr, "A parse error without a reason\n");
            __builtin_trap();
        }
        return 0;
    }
    static const auto font = MathFont::shared();
    if (!font)
        return 0;
    for (const MathLevel level : {MathLevel::Display, MathLevel::Text, MathLevel::Script}) {
        const auto box = layoutMath(**tree, **font, 12, level, std::nullopt);
        if (!box) {
            if (box.error().message.isEmpty()) {
                std::fprintf(stderr, "A layout error without a reason\n");
                __builtin_trap();
            }
            continue;
        }
        if (!std::isfinite(box->width) || !std::isfinite(box->ascent) || !std::isfinite(box->descent)) {
            std::fprintf(stderr, "A formula with measures that are not finite\n");
            __builtin_trap();
        }
        for (const LayoutItem& item : box->items)
            if (!std::isfinite(item.x) || !std::isfinite(item.y)) {
                std::fprintf(stderr, "An item placed at a position that is not finite\n");
                __builtin_trap();
            }
    }
    return 0;
}
