#include "model/DesignAccent.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

struct AccentHexes {
    QString light;
    QString dark;
};

AccentHexes hexesOf(DesignAccent accent)
{
    switch (accent) {
    case DesignAccent::graphite:
        return {u"#3A3F45"_s, u"#B7BCC3"_s};
    case DesignAccent::navy:
        return {u"#2A5C8A"_s, u"#7FB2E5"_s};
    case DesignAccent::teal:
        return {u"#0F6E74"_s, u"#5FB3B8"_s};
    case DesignAccent::amber:
        return {u"#B4762A"_s, u"#E0A458"_s};
    case DesignAccent::plum:
        return {u"#6B3FA0"_s, u"#B08BE0"_s};
    case DesignAccent::forest:
        return {u"#2E6B3F"_s, u"#7FBF8F"_s};
    }
    return {u"#3A3F45"_s, u"#B7BCC3"_s};
}

// The fixed colours always read; should one ever not, the design still gets
// the colour itself for all three roles rather than no accent at all.
AccentColors paletteOf(const QString& hex, bool dark)
{
    return accentVariants(hex, dark).value_or(AccentColors{hex, hex, hex});
}

} // namespace

QString lightHex(DesignAccent accent)
{
    return hexesOf(accent).light;
}

QString darkHex(DesignAccent accent)
{
    return hexesOf(accent).dark;
}

AccentColors colors(DesignAccent accent)
{
    return paletteOf(lightHex(accent), false);
}

AccentColors darkColors(DesignAccent accent)
{
    return paletteOf(darkHex(accent), true);
}

} // namespace lumivarka
