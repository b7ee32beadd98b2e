#pragma once

// An RGB colour as fractions in 0...1, no alpha channel.
//
// Colours are stored as texts: "#" and six hexadecimal digits. Reading keeps
// the one quirk of the integer reader that such texts have always been read
// with (a leading "+" is a sign and counts among the six characters), so a
// settings text means the same colour everywhere it has been read before.

#include <QStringView>

#include <optional>

namespace lumivarka {

struct PrintInk {
    double red = 0;
    double green = 0;
    double blue = 0;

    // Reads a colour text: white space and line breaks at both ends are
    // trimmed, one leading "#" is dropped, and exactly six hexadecimal digits
    // of either case must remain (a "+" sign followed by five digits reads as
    // that five-digit value). Anything else gives nothing.
    static std::optional<PrintInk> fromHex(QStringView hex);

    friend bool operator==(const PrintInk&, const PrintInk&) = default;
};

} // namespace lumivarka
