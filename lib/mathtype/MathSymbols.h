#pragma once
// The command tables of the LaTeX dialect: symbols with their atom class,
// named operators, accents, delimiters, negations and the mapping of letters
// and digits onto the Unicode mathematical alphanumerics.

#include "mathtype/MathNode.h"

#include <string_view>

namespace lumivarka::mathtype {

struct SymbolInfo {
    char32_t ch;
    Atom atom;
};

struct OperatorInfo {
    std::string_view text;
    bool limits; // limits above and below in display style
};

struct AccentInfo {
    char32_t ch;
    bool stretchy;
};

enum class FontVariant : uint8_t {
    Default,
    Roman,
    Bold,
    Italic,
    BoldItalic,
    DoubleStruck,
    Script,
    Fraktur,
    SansSerif,
    Monospace
};

const SymbolInfo* findSymbol(std::string_view command);
const OperatorInfo* findOperator(std::string_view command);
const AccentInfo* findAccent(std::string_view command);
// A delimiter named by a command (\langle) or 0.
char32_t findDelimiterCommand(std::string_view command);
bool isDelimiter(char32_t ch);
// The precomposed negation of a relation, or 0 when Unicode has none.
char32_t negated(char32_t ch);
// The atom class of a plain character typed in a formula.
Atom atomOfCharacter(char32_t ch);
// Letters and digits in the alphabet of a font command; anything else unchanged.
char32_t mapToAlphabet(char32_t ch, FontVariant variant);
// Integral signs, which keep their scripts beside them even in display style.
bool isIntegral(char32_t ch);
// Whether a character of the formula is set in italic by default.
bool isMathLetter(char32_t ch);

} // namespace lumivarka::mathtype
