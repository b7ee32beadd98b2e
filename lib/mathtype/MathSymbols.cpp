/*
 * Turns LaTeX command names into characters, atom classes, operator names, accents and delimiters,
 * and classifies or remaps single characters for math setting. The constant tables hold the data,
 * and each name lookup searches a hash index built from one of them on its first call and only
 * read afterwards, so the functions need no setup and no order of calls. The symbol table is read
 * in both directions: findSymbol goes from name to character, and atomOfCharacter from a typed
 * character back to its class. Font styling is separate arithmetic on code points in
 * mapToAlphabet, which relies on the Greek offsets and the Latin exceptions. An unknown name gives
 * null or 0, while an unknown character counts as ordinary or comes back unchanged.
 */
#include "mathtype/MathSymbols.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace lumivarka::mathtype {

namespace {

// One row of symbolTable. The name sits beside the character and class because findSymbol hands
// out only the latter two, as a SymbolInfo.
struct NamedSymbol {
    // Spelled without the leading backslash and matched exactly, so case matters: "gamma" is 0x3B3
    // and "Gamma" is 0x393.
    std::string_view name;
    char32_t ch;
    // Spacing class of the command. It belongs to the name and not to the character: "lvert",
    // "rvert" and "vert" share 0x7C but are Open, Close and Ord.
    Atom atom;
};

// Several names may share one character, but row order then matters. atomOfCharacter keeps the
// first class it meets for a character, skipping Ord and Inner rows. 0x22B2 typed directly is
// therefore Bin, because "lhd" stands before "vartriangleleft", which is Rel. Moving or inserting
// rows can change the spacing of typed characters without changing any command. Names need to be
// unique, since the index keeps only the first row of a repeated name.
constexpr NamedSymbol symbolTable[] = {
    // Greek, lower case (italic by default through the alphabet mapping)
    {"alpha", 0x3B1, Atom::Ord},
    {"beta", 0x3B2, Atom::Ord},
    {"gamma", 0x3B3, Atom::Ord},
    {"delta", 0x3B4, Atom::Ord},
    {"epsilon", 0x3F5, Atom::Ord},
    {"varepsilon", 0x3B5, Atom::Ord},
    {"zeta", 0x3B6, Atom::Ord},
    {"eta", 0x3B7, Atom::Ord},
    {"theta", 0x3B8, Atom::Ord},
    {"vartheta", 0x3D1, Atom::Ord},
    {"iota", 0x3B9, Atom::Ord},
    {"kappa", 0x3BA, Atom::Ord},
    {"varkappa", 0x3F0, Atom::Ord},
    {"lambda", 0x3BB, Atom::Ord},
    {"mu", 0x3BC, Atom::Ord},
    {"nu", 0x3BD, Atom::Ord},
    {"xi", 0x3BE, Atom::Ord},
    {"omicron", 0x3BF, Atom::Ord},
    {"pi", 0x3C0, Atom::Ord},
    {"varpi", 0x3D6, Atom::Ord},
    {"rho", 0x3C1, Atom::Ord},
    {"varrho", 0x3F1, Atom::Ord},
    {"sigma", 0x3C3, Atom::Ord},
    {"varsigma", 0x3C2, Atom::Ord},
    {"tau", 0x3C4, Atom::Ord},
    {"upsilon", 0x3C5, Atom::Ord},
    {"phi", 0x3D5, Atom::Ord},
    {"varphi", 0x3C6, Atom::Ord},
    {"chi", 0x3C7, Atom::Ord},
    {"psi", 0x3C8, Atom::Ord},
    {"omega", 0x3C9, Atom::Ord},
    // Greek, upper case (upright)
    {"Gamma", 0x393, Atom::Ord},
    {"Delta", 0x394, Atom::Ord},
    {"Theta", 0x398, Atom::Ord},
    {"Lambda", 0x39B, Atom::Ord},
    {"Xi", 0x39E, Atom::Ord},
    {"Pi", 0x3A0, Atom::Ord},
    {"Sigma", 0x3A3, Atom::Ord},
    {"Upsilon", 0x3A5, Atom::Ord},
    {"Phi", 0x3A6, Atom::Ord},
    {"Psi", 0x3A8, Atom::Ord},
    {"Omega", 0x3A9, Atom::Ord},
    // ordinary symbols
    {"infty", 0x221E, Atom::Ord},
    {"partial", 0x2202, Atom::Ord},
    {"nabla", 0x2207, Atom::Ord},
    {"forall", 0x2200, Atom::Ord},
    {"exists", 0x2203, Atom::Ord},
    {"nexists", 0x2204, Atom::Ord},
    {"emptyset", 0x2205, Atom::Ord},
    {"varnothing", 0x2300, Atom::Ord},
    {"neg", 0xAC, Atom::Ord},
    {"lnot", 0xAC, Atom::Ord},
    {"hbar", 0x210F, Atom::Ord},
    {"hslash", 0x210F, Atom::Ord},
    {"ell", 0x2113, Atom::Ord},
    {"Re", 0x211C, Atom::Ord},
    {"Im", 0x2111, Atom::Ord},
    {"aleph", 0x2135, Atom::Ord},
    {"beth", 0x2136, Atom::Ord},
    {"wp", 0x2118, Atom::Ord},
    {"angle", 0x2220, Atom::Ord},
    {"measuredangle", 0x2221, Atom::Ord},
    {"triangle", 0x25B3, Atom::Ord},
    {"prime", 0x2032, Atom::Ord},
    {"top", 0x22A4, Atom::Ord},
    {"bot", 0x22A5, Atom::Ord},
    {"flat", 0x266D, Atom::Ord},
    {"sharp", 0x266F, Atom::Ord},
    {"natural", 0x266E, Atom::Ord},
    {"clubsuit", 0x2663, Atom::Ord},
    {"diamondsuit", 0x2662, Atom::Ord},
    {"heartsuit", 0x2661, Atom::Ord},
    {"spadesuit", 0x2660, Atom::Ord},
    {"imath", 0x1D6A4, Atom::Ord},
    {"jmath", 0x1D6A5, Atom::Ord},
    {"surd", 0x221A, Atom::Ord},
    {"backslash", 0x5C, Atom::Ord},
    {"setminus", 0x2216, Atom::Bin},
    {"smallsetminus", 0x2216, Atom::Bin},
    {"ldots", 0x2026, Atom::Inner},
    {"dots", 0x2026, Atom::Inner},
    {"dotsc", 0x2026, Atom::Inner},
    {"dotsb", 0x22EF, Atom::Inner},
    {"cdots", 0x22EF, Atom::Inner},
    {"vdots", 0x22EE, Atom::Ord},
    {"ddots", 0x22F1, Atom::Inner},
    {"Box", 0x25A1, Atom::Ord},
    {"square", 0x25A1, Atom::Ord},
    {"blacksquare", 0x25A0, Atom::Ord},
    {"checkmark", 0x2713, Atom::Ord},
    {"degree", 0xB0, Atom::Ord},
    {"complement", 0x2201, Atom::Ord},
    {"mho", 0x2127, Atom::Ord},
    {"eth", 0xF0, Atom::Ord},
    {"S", 0xA7, Atom::Ord},
    {"P", 0xB6, Atom::Ord},
    {"dagger", 0x2020, Atom::Bin},
    {"ddagger", 0x2021, Atom::Bin},
    {"%", 0x25, Atom::Ord},
    {"$", 0x24, Atom::Ord},
    {"#", 0x23, Atom::Ord},
    {"&", 0x26, Atom::Ord},
    {"_", 0x5F, Atom::Ord},
    {"{", 0x7B, Atom::Open},
    {"}", 0x7D, Atom::Close},
    {"lbrace", 0x7B, Atom::Open},
    {"rbrace", 0x7D, Atom::Close},
    {"|", 0x2016, Atom::Ord},
    {"Vert", 0x2016, Atom::Ord},
    {"vert", 0x7C, Atom::Ord},
    {"lvert", 0x7C, Atom::Open},
    {"rvert", 0x7C, Atom::Close},
    {"lVert", 0x2016, Atom::Open},
    {"rVert", 0x2016, Atom::Close},
    {"langle", 0x27E8, Atom::Open},
    {"rangle", 0x27E9, Atom::Close},
    {"lfloor", 0x230A, Atom::Open},
    {"rfloor", 0x230B, Atom::Close},
    {"lceil", 0x2308, Atom::Open},
    {"rceil", 0x2309, Atom::Close},
    {"lbrack", 0x5B, Atom::Open},
    {"rbrack", 0x5D, Atom::Close},
    // binary operators
    {"pm", 0xB1, Atom::Bin},
    {"mp", 0x2213, Atom::Bin},
    {"times", 0xD7, Atom::Bin},
    {"div", 0xF7, Atom::Bin},
    {"cdot", 0x22C5, Atom::Bin},
    {"ast", 0x2217, Atom::Bin},
    {"star", 0x22C6, Atom::Bin},
    {"circ", 0x2218, Atom::Bin},
    {"bullet", 0x2219, Atom::Bin},
    {"cap", 0x2229, Atom::Bin},
    {"cup", 0x222A, Atom::Bin},
    {"wedge", 0x2227, Atom::Bin},
    {"land", 0x2227, Atom::Bin},
    {"vee", 0x2228, Atom::Bin},
    {"lor", 0x2228, Atom::Bin},
    {"oplus", 0x2295, Atom::Bin},
    {"ominus", 0x2296, Atom::Bin},
    {"otimes", 0x2297, Atom::Bin},
    {"oslash", 0x2298, Atom::Bin},
    {"odot", 0x2299, Atom::Bin},
    {"amalg", 0x2A3F, Atom::Bin},
    {"sqcap", 0x2293, Atom::Bin},
    {"sqcup", 0x2294, Atom::Bin},
    {"uplus", 0x228E, Atom::Bin},
    {"wr", 0x2240, Atom::Bin},
    {"diamond", 0x22C4, Atom::Bin},
    {"bigtriangleup", 0x25B3, Atom::Bin},
    {"bigtriangledown", 0x25BD, Atom::Bin},
    {"triangleleft", 0x25C1, Atom::Bin},
    {"triangleright", 0x25B7, Atom::Bin},
    {"lhd", 0x22B2, Atom::Bin},
    {"rhd", 0x22B3, Atom::Bin},
    {"bigcirc", 0x25EF, Atom::Bin},
    {"cdotp", 0x22C5, Atom::Punct},
    // relations
    {"le", 0x2264, Atom::Rel},
    {"leq", 0x2264, Atom::Rel},
    {"ge", 0x2265, Atom::Rel},
    {"geq", 0x2265, Atom::Rel},
    {"leqslant", 0x2A7D, Atom::Rel},
    {"geqslant", 0x2A7E, Atom::Rel},
    {"neq", 0x2260, Atom::Rel},
    {"ne", 0x2260, Atom::Rel},
    {"approx", 0x2248, Atom::Rel},
    {"equiv", 0x2261, Atom::Rel},
    {"sim", 0x223C, Atom::Rel},
    {"simeq", 0x2243, Atom::Rel},
    {"cong", 0x2245, Atom::Rel},
    {"propto", 0x221D, Atom::Rel},
    {"subset", 0x2282, Atom::Rel},
    {"subseteq", 0x2286, Atom::Rel},
    {"supset", 0x2283, Atom::Rel},
    {"supseteq", 0x2287, Atom::Rel},
    {"subsetneq", 0x228A, Atom::Rel},
    {"supsetneq", 0x228B, Atom::Rel},
    {"sqsubseteq", 0x2291, Atom::Rel},
    {"sqsupseteq", 0x2292, Atom::Rel},
    {"in", 0x2208, Atom::Rel},
    {"notin", 0x2209, Atom::Rel},
    {"ni", 0x220B, Atom::Rel},
    {"owns", 0x220B, Atom::Rel},
    {"ll", 0x226A, Atom::Rel},
    {"gg", 0x226B, Atom::Rel},
    {"prec", 0x227A, Atom::Rel},
    {"succ", 0x227B, Atom::Rel},
    {"preceq", 0x2AAF, Atom::Rel},
    {"succeq", 0x2AB0, Atom::Rel},
    {"perp", 0x27C2, Atom::Rel},
    {"parallel", 0x2225, Atom::Rel},
    {"nparallel", 0x2226, Atom::Rel},
    {"mid", 0x2223, Atom::Rel},
    {"nmid", 0x2224, Atom::Rel},
    {"models", 0x22A7, Atom::Rel},
    {"vdash", 0x22A2, Atom::Rel},
    {"dashv", 0x22A3, Atom::Rel},
    {"asymp", 0x224D, Atom::Rel},
    {"doteq", 0x2250, Atom::Rel},
    {"coloneqq", 0x2254, Atom::Rel},
    {"eqqcolon", 0x2255, Atom::Rel},
    {"triangleq", 0x225C, Atom::Rel},
    {"lesssim", 0x2272, Atom::Rel},
    {"gtrsim", 0x2273, Atom::Rel},
    {"lessgtr", 0x2276, Atom::Rel},
    {"bowtie", 0x22C8, Atom::Rel},
    {"smile", 0x2323, Atom::Rel},
    {"frown", 0x2322, Atom::Rel},
    {"nless", 0x226E, Atom::Rel},
    {"ngtr", 0x226F, Atom::Rel},
    {"nleq", 0x2270, Atom::Rel},
    {"ngeq", 0x2271, Atom::Rel},
    {"nsim", 0x2241, Atom::Rel},
    {"ncong", 0x2247, Atom::Rel},
    {"nsubseteq", 0x2288, Atom::Rel},
    {"nsupseteq", 0x2289, Atom::Rel},
    {"vDash", 0x22A8, Atom::Rel},
    {"therefore", 0x2234, Atom::Rel},
    {"because", 0x2235, Atom::Rel},
    {"colon", 0x3A, Atom::Punct},
    {"sqsubset", 0x228F, Atom::Rel},
    {"sqsupset", 0x2290, Atom::Rel},
    {"approxeq", 0x224A, Atom::Rel},
    {"lll", 0x22D8, Atom::Rel},
    {"ggg", 0x22D9, Atom::Rel},
    // arrows
    {"to", 0x2192, Atom::Rel},
    {"rightarrow", 0x2192, Atom::Rel},
    {"leftarrow", 0x2190, Atom::Rel},
    {"gets", 0x2190, Atom::Rel},
    {"leftrightarrow", 0x2194, Atom::Rel},
    {"Rightarrow", 0x21D2, Atom::Rel},
    {"Leftarrow", 0x21D0, Atom::Rel},
    {"Leftrightarrow", 0x21D4, Atom::Rel},
    {"implies", 0x27F9, Atom::Rel},
    {"impliedby", 0x27F8, Atom::Rel},
    {"iff", 0x27FA, Atom::Rel},
    {"mapsto", 0x21A6, Atom::Rel},
    {"longrightarrow", 0x27F6, Atom::Rel},
    {"longleftarrow", 0x27F5, Atom::Rel},
    {"longleftrightarrow", 0x27F7, Atom::Rel},
    {"Longrightarrow", 0x27F9, Atom::Rel},
    {"Longleftarrow", 0x27F8, Atom::Rel},
    {"Longleftrightarrow", 0x27FA, Atom::Rel},
    {"longmapsto", 0x27FC, Atom::Rel},
    {"uparrow", 0x2191, Atom::Rel},
    {"downarrow", 0x2193, Atom::Rel},
    {"updownarrow", 0x2195, Atom::Rel},
    {"Uparrow", 0x21D1, Atom::Rel},
    {"Downarrow", 0x21D3, Atom::Rel},
    {"Updownarrow", 0x21D5, Atom::Rel},
    {"nearrow", 0x2197, Atom::Rel},
    {"searrow", 0x2198, Atom::Rel},
    {"swarrow", 0x2199, Atom::Rel},
    {"nwarrow", 0x2196, Atom::Rel},
    {"hookrightarrow", 0x21AA, Atom::Rel},
    {"hookleftarrow", 0x21A9, Atom::Rel},
    {"rightharpoonup", 0x21C0, Atom::Rel},
    {"rightharpoondown", 0x21C1, Atom::Rel},
    {"leftharpoonup", 0x21BC, Atom::Rel},
    {"leftharpoondown", 0x21BD, Atom::Rel},
    {"rightleftharpoons", 0x21CC, Atom::Rel},
    {"leftrightarrows", 0x21C6, Atom::Rel},
    {"rightleftarrows", 0x21C4, Atom::Rel},
    {"twoheadrightarrow", 0x21A0, Atom::Rel},
    {"rightsquigarrow", 0x21DD, Atom::Rel},
    {"leadsto", 0x21DD, Atom::Rel},
    {"nrightarrow", 0x219B, Atom::Rel},
    {"nleftarrow", 0x219A, Atom::Rel},
    {"nRightarrow", 0x21CF, Atom::Rel},
    {"longleftrightarrows", 0x21C6, Atom::Rel},
    // big operators
    {"sum", 0x2211, Atom::Op},
    {"prod", 0x220F, Atom::Op},
    {"coprod", 0x2210, Atom::Op},
    {"int", 0x222B, Atom::Op},
    {"iint", 0x222C, Atom::Op},
    {"iiint", 0x222D, Atom::Op},
    {"oint", 0x222E, Atom::Op},
    {"oiint", 0x222F, Atom::Op},
    {"bigcup", 0x22C3, Atom::Op},
    {"bigcap", 0x22C2, Atom::Op},
    {"bigoplus", 0x2A01, Atom::Op},
    {"bigotimes", 0x2A02, Atom::Op},
    {"bigodot", 0x2A00, Atom::Op},
    {"bigvee", 0x22C1, Atom::Op},
    {"bigwedge", 0x22C0, Atom::Op},
    {"bigsqcup", 0x2A06, Atom::Op},
    {"biguplus", 0x2A04, Atom::Op},
    // the AMS symbol fonts
    {"dotplus", 0x2214, Atom::Bin},
    {"Cap", 0x22D2, Atom::Bin},
    {"doublecap", 0x22D2, Atom::Bin},
    {"Cup", 0x22D3, Atom::Bin},
    {"doublecup", 0x22D3, Atom::Bin},
    {"barwedge", 0x22BC, Atom::Bin},
    {"veebar", 0x22BB, Atom::Bin},
    {"boxminus", 0x229F, Atom::Bin},
    {"boxtimes", 0x22A0, Atom::Bin},
    {"boxdot", 0x22A1, Atom::Bin},
    {"boxplus", 0x229E, Atom::Bin},
    {"divideontimes", 0x22C7, Atom::Bin},
    {"ltimes", 0x22C9, Atom::Bin},
    {"rtimes", 0x22CA, Atom::Bin},
    {"leftthreetimes", 0x22CB, Atom::Bin},
    {"rightthreetimes", 0x22CC, Atom::Bin},
    {"curlywedge", 0x22CF, Atom::Bin},
    {"curlyvee", 0x22CE, Atom::Bin},
    {"circleddash", 0x229D, Atom::Bin},
    {"circledast", 0x229B, Atom::Bin},
    {"circledcirc", 0x229A, Atom::Bin},
    {"centerdot", 0x22C5, Atom::Bin},
    {"intercal", 0x22BA, Atom::Bin},
    {"unlhd", 0x22B4, Atom::Bin},
    {"unrhd", 0x22B5, Atom::Bin},
    {"leqq", 0x2266, Atom::Rel},
    {"eqslantless", 0x2A95, Atom::Rel},
    {"lessapprox", 0x2A85, Atom::Rel},
    {"lessdot", 0x22D6, Atom::Rel},
    {"llless", 0x22D8, Atom::Rel},
    {"lesseqgtr", 0x22DA, Atom::Rel},
    {"lesseqqgtr", 0x2A8B, Atom::Rel},
    {"doteqdot", 0x2251, Atom::Rel},
    {"Doteq", 0x2251, Atom::Rel},
    {"risingdotseq", 0x2253, Atom::Rel},
    {"fallingdotseq", 0x2252, Atom::Rel},
    {"backsim", 0x223D, Atom::Rel},
    {"backsimeq", 0x22CD, Atom::Rel},
    {"Subset", 0x22D0, Atom::Rel},
    {"preccurlyeq", 0x227C, Atom::Rel},
    {"curlyeqprec", 0x22DE, Atom::Rel},
    {"precsim", 0x227E, Atom::Rel},
    {"vartriangleleft", 0x22B2, Atom::Rel},
    {"trianglelefteq", 0x22B4, Atom::Rel},
    {"Vvdash", 0x22AA, Atom::Rel},
    {"smallsmile", 0x2323, Atom::Rel},
    {"smallfrown", 0x2322, Atom::Rel},
    {"bumpeq", 0x224F, Atom::Rel},
    {"Bumpeq", 0x224E, Atom::Rel},
    {"geqq", 0x2267, Atom::Rel},
    {"eqslantgtr", 0x2A96, Atom::Rel},
    {"gtrapprox", 0x2A86, Atom::Rel},
    {"gtrdot", 0x22D7, Atom::Rel},
    {"gggtr", 0x22D9, Atom::Rel},
    {"gtrless", 0x2277, Atom::Rel},
    {"gtreqless", 0x22DB, Atom::Rel},
    {"gtreqqless", 0x2A8C, Atom::Rel},
    {"eqcirc", 0x2256, Atom::Rel},
    {"circeq", 0x2257, Atom::Rel},
    {"thicksim", 0x223C, Atom::Rel},
    {"thickapprox", 0x2248, Atom::Rel},
    {"Supset", 0x22D1, Atom::Rel},
    {"succcurlyeq", 0x227D, Atom::Rel},
    {"curlyeqsucc", 0x22DF, Atom::Rel},
    {"succsim", 0x227F, Atom::Rel},
    {"vartriangleright", 0x22B3, Atom::Rel},
    {"trianglerighteq", 0x22B5, Atom::Rel},
    {"Vdash", 0x22A9, Atom::Rel},
    {"shortmid", 0x2223, Atom::Rel},
    {"shortparallel", 0x2225, Atom::Rel},
    {"between", 0x226C, Atom::Rel},
    {"varpropto", 0x221D, Atom::Rel},
    {"blacktriangleleft", 0x25C0, Atom::Rel},
    {"blacktriangleright", 0x25B6, Atom::Rel},
    {"Join", 0x22C8, Atom::Rel},
    {"lneq", 0x2A87, Atom::Rel},
    {"lneqq", 0x2268, Atom::Rel},
    {"lvertneqq", 0x2268, Atom::Rel},
    {"lnsim", 0x22E6, Atom::Rel},
    {"lnapprox", 0x2A89, Atom::Rel},
    {"nprec", 0x2280, Atom::Rel},
    {"npreceq", 0x22E0, Atom::Rel},
    {"precnsim", 0x22E8, Atom::Rel},
    {"nshortmid", 0x2224, Atom::Rel},
    {"nvdash", 0x22AC, Atom::Rel},
    {"nvDash", 0x22AD, Atom::Rel},
    {"nVdash", 0x22AE, Atom::Rel},
    {"nVDash", 0x22AF, Atom::Rel},
    {"ntriangleleft", 0x22EA, Atom::Rel},
    {"ntrianglelefteq", 0x22EC, Atom::Rel},
    {"ntriangleright", 0x22EB, Atom::Rel},
    {"ntrianglerighteq", 0x22ED, Atom::Rel},
    {"nleqslant", 0x2270, Atom::Rel},
    {"nleqq", 0x2270, Atom::Rel},
    {"ngeqslant", 0x2271, Atom::Rel},
    {"ngeqq", 0x2271, Atom::Rel},
    {"varsubsetneq", 0x228A, Atom::Rel},
    {"gneq", 0x2A88, Atom::Rel},
    {"gneqq", 0x2269, Atom::Rel},
    {"gvertneqq", 0x2269, Atom::Rel},
    {"gnsim", 0x22E7, Atom::Rel},
    {"gnapprox", 0x2A8A, Atom::Rel},
    {"nsucc", 0x2281, Atom::Rel},
    {"nsucceq", 0x22E1, Atom::Rel},
    {"succnsim", 0x22E9, Atom::Rel},
    {"nshortparallel", 0x2226, Atom::Rel},
    {"nsupseteqq", 0x2289, Atom::Rel},
    {"nsubseteqq", 0x2288, Atom::Rel},
    {"varsupsetneq", 0x228B, Atom::Rel},
    {"nsubset", 0x2284, Atom::Rel},
    {"nsupset", 0x2285, Atom::Rel},
    {"napprox", 0x2249, Atom::Rel},
    {"nequiv", 0x2262, Atom::Rel},
    {"leftleftarrows", 0x21C7, Atom::Rel},
    {"Lleftarrow", 0x21DA, Atom::Rel},
    {"twoheadleftarrow", 0x219E, Atom::Rel},
    {"leftarrowtail", 0x21A2, Atom::Rel},
    {"looparrowleft", 0x21AB, Atom::Rel},
    {"leftrightharpoons", 0x21CB, Atom::Rel},
    {"curvearrowleft", 0x21B6, Atom::Rel},
    {"circlearrowleft", 0x21BA, Atom::Rel},
    {"Lsh", 0x21B0, Atom::Rel},
    {"upuparrows", 0x21C8, Atom::Rel},
    {"upharpoonleft", 0x21BF, Atom::Rel},
    {"downharpoonleft", 0x21C3, Atom::Rel},
    {"multimap", 0x22B8, Atom::Rel},
    {"leftrightsquigarrow", 0x21AD, Atom::Rel},
    {"rightrightarrows", 0x21C9, Atom::Rel},
    {"Rrightarrow", 0x21DB, Atom::Rel},
    {"rightarrowtail", 0x21A3, Atom::Rel},
    {"looparrowright", 0x21AC, Atom::Rel},
    {"curvearrowright", 0x21B7, Atom::Rel},
    {"circlearrowright", 0x21BB, Atom::Rel},
    {"Rsh", 0x21B1, Atom::Rel},
    {"downdownarrows", 0x21CA, Atom::Rel},
    {"upharpoonright", 0x21BE, Atom::Rel},
    {"restriction", 0x21BE, Atom::Rel},
    {"downharpoonright", 0x21C2, Atom::Rel},
    {"nLeftarrow", 0x21CD, Atom::Rel},
    {"nleftrightarrow", 0x21AE, Atom::Rel},
    {"nLeftrightarrow", 0x21CE, Atom::Rel},
    {"Bbbk", 0x1D55C, Atom::Ord},
    {"vartriangle", 0x25B3, Atom::Ord},
    {"blacktriangle", 0x25B2, Atom::Ord},
    {"triangledown", 0x25BD, Atom::Ord},
    {"blacktriangledown", 0x25BC, Atom::Ord},
    {"lozenge", 0x25CA, Atom::Ord},
    {"Diamond", 0x25CA, Atom::Ord},
    {"sphericalangle", 0x2222, Atom::Ord},
    {"backprime", 0x2035, Atom::Ord},
    {"gimel", 0x2137, Atom::Ord},
    {"daleth", 0x2138, Atom::Ord},
    // the AMS symbols Latin Modern Math lacks, set from the math fallback face
    {"digamma", 0x3DD, Atom::Ord},
    {"Finv", 0x2132, Atom::Ord},
    {"Game", 0x2141, Atom::Ord},
    {"blacklozenge", 0x29EB, Atom::Ord},
    {"bigstar", 0x2605, Atom::Ord},
    {"diagup", 0x2571, Atom::Ord},
    {"diagdown", 0x2572, Atom::Ord},
    {"circledS", 0x24C8, Atom::Ord},
    {"doublebarwedge", 0x2A5E, Atom::Bin},
    {"subseteqq", 0x2AC5, Atom::Rel},
    {"supseteqq", 0x2AC6, Atom::Rel},
    {"subsetneqq", 0x2ACB, Atom::Rel},
    {"supsetneqq", 0x2ACC, Atom::Rel},
    {"varsubsetneqq", 0x2ACB, Atom::Rel},
    {"varsupsetneqq", 0x2ACC, Atom::Rel},
    {"precapprox", 0x2AB7, Atom::Rel},
    {"succapprox", 0x2AB8, Atom::Rel},
    {"precneqq", 0x2AB5, Atom::Rel},
    {"succneqq", 0x2AB6, Atom::Rel},
    {"precnapprox", 0x2AB9, Atom::Rel},
    {"succnapprox", 0x2ABA, Atom::Rel},
    {"pitchfork", 0x22D4, Atom::Rel},
    {"backepsilon", 0x3F6, Atom::Rel},
    {"dashrightarrow", 0x21E2, Atom::Rel},
    {"dashleftarrow", 0x21E0, Atom::Rel},
    // and those it has
    {"yen", 0xA5, Atom::Ord},
    {"circledR", 0xAE, Atom::Ord},
    {"maltese", 0x2720, Atom::Ord},
    {"ulcorner", 0x231C, Atom::Open},
    {"urcorner", 0x231D, Atom::Close},
    {"llcorner", 0x231E, Atom::Open},
    {"lrcorner", 0x231F, Atom::Close},
    {"dotsm", 0x22EF, Atom::Inner},
    {"dotsi", 0x22EF, Atom::Inner},
    {"dotso", 0x2026, Atom::Inner},
    {"mathellipsis", 0x2026, Atom::Inner},
    {"ldotp", 0x2E, Atom::Punct},
    {"varGamma", 0x1D6E4, Atom::Ord},
    {"varDelta", 0x1D6E5, Atom::Ord},
    {"varTheta", 0x1D6E9, Atom::Ord},
    {"varLambda", 0x1D6EC, Atom::Ord},
    {"varXi", 0x1D6EF, Atom::Ord},
    {"varPi", 0x1D6F1, Atom::Ord},
    {"varSigma", 0x1D6F4, Atom::Ord},
    {"varUpsilon", 0x1D6F6, Atom::Ord},
    {"varPhi", 0x1D6F7, Atom::Ord},
    {"varPsi", 0x1D6F9, Atom::Ord},
    {"varOmega", 0x1D6FA, Atom::Ord},
    {"iiiint", 0x2A0C, Atom::Op},
    {"oiiint", 0x2230, Atom::Op},
    {"intop", 0x222B, Atom::Op},
    {"smallint", 0x222B, Atom::Op},
    {"bigsqcap", 0x2A05, Atom::Op},
    {"ointop", 0x222E, Atom::Op},
};

// The text is also the lookup key, so an operator is found under exactly the letters stored here.
// The flag is true for names that LaTeX by convention sets with their subscript underneath in
// display style, such as "lim", "max" and "det", and false for plain function names such as "sin"
// and "log".
constexpr OperatorInfo operatorNames[] = {
    {"sin", false},
    {"cos", false},
    {"tan", false},
    {"cot", false},
    {"sec", false},
    {"csc", false},
    {"arcsin", false},
    {"arccos", false},
    {"arctan", false},
    {"sinh", false},
    {"cosh", false},
    {"tanh", false},
    {"coth", false},
    {"log", false},
    {"ln", false},
    {"lg", false},
    {"exp", false},
    {"dim", false},
    {"ker", false},
    {"hom", false},
    {"arg", false},
    {"deg", false},
    {"det", true},
    {"gcd", true},
    {"Pr", true},
    {"lim", true},
    {"liminf", true},
    {"limsup", true},
    {"max", true},
    {"min", true},
    {"sup", true},
    {"inf", true},
    {"argmax", true},
    {"argmin", true},
    {"tr", false},
    {"Tr", false},
    {"rank", false},
    {"diag", false},
    {"sgn", false},
    {"var", false},
    {"Var", false},
    {"Cov", false},
    {"cov", false},
    {"erf", false},
    {"injlim", true},
    {"projlim", true},
    {"sech", false},
    {"csch", false},
    {"arccot", false},
    {"arcsec", false},
    {"arccsc", false},
};

// Pairs a command name with the data that findAccent returns. Callers receive a pointer to the
// info member alone, so they never see the name.
struct NamedAccent {
    std::string_view name;
    AccentInfo info;
};

// Accents are given as combining characters. A narrow and a wide form share the character and
// differ only in the flag: "hat" and "widehat" are both 0x302, and "vec" and "overrightarrow" are
// both 0x20D7. The character alone therefore does not tell the two apart.
constexpr NamedAccent accentTable[] = {
    {"hat", {0x302, false}},
    {"widehat", {0x302, true}},
    {"check", {0x30C, false}},
    {"widecheck", {0x30C, true}},
    {"tilde", {0x303, false}},
    {"widetilde", {0x303, true}},
    {"bar", {0x304, false}},
    {"vec", {0x20D7, false}},
    {"dot", {0x307, false}},
    {"ddot", {0x308, false}},
    {"dddot", {0x20DB, false}},
    {"acute", {0x301, false}},
    {"grave", {0x300, false}},
    {"breve", {0x306, false}},
    {"mathring", {0x30A, false}},
    {"overrightarrow", {0x20D7, true}},
    {"overleftarrow", {0x20D6, true}},
};

// A delimiter needs no atom class here, because the side it stands on is not recorded: "lvert",
// "rvert" and "vert" all give plain 0x7C.
struct NamedDelimiter {
    std::string_view name;
    char32_t ch;
};

// Most of these names are in symbolTable too, but "lgroup", "rgroup", "lmoustache" and
// "rmoustache" are only here, so findSymbol does not know them. A character added to this table
// needs a matching case in isDelimiter, which repeats the set by code point. The command "|" is
// the double bar 0x2016, while a typed bar is 0x7C.
constexpr NamedDelimiter delimiterCommands[] = {
    {"{", 0x7B},
    {"}", 0x7D},
    {"lbrace", 0x7B},
    {"rbrace", 0x7D},
    {"langle", 0x27E8},
    {"rangle", 0x27E9},
    {"lfloor", 0x230A},
    {"rfloor", 0x230B},
    {"lceil", 0x2308},
    {"rceil", 0x2309},
    {"vert", 0x7C},
    {"lvert", 0x7C},
    {"rvert", 0x7C},
    {"|", 0x2016},
    {"Vert", 0x2016},
    {"lVert", 0x2016},
    {"rVert", 0x2016},
    {"backslash", 0x5C},
    {"uparrow", 0x2191},
    {"downarrow", 0x2193},
    {"updownarrow", 0x2195},
    {"Uparrow", 0x21D1},
    {"Downarrow", 0x21D3},
    {"Updownarrow", 0x21D5},
    {"lbrack", 0x5B},
    {"rbrack", 0x5D},
    {"lgroup", 0x27EE},
    {"rgroup", 0x27EF},
    {"lmoustache", 0x23B0},
    {"rmoustache", 0x23B1},
};

// Builds a hash index from name to table row. The map holds pointers into the table and views of
// its names and copies neither, so the table must outlive the map. The constant tables in this
// namespace do, having static storage. N is deduced from the array reference, so the size cannot
// drift from the table.
template <typename T, size_t N, typename Key>
std::unordered_map<std::string_view, const T*> indexBy(const T (&table)[N], Key key)
{
    std::unordered_map<std::string_view, const T*> index;
    // One allocation of buckets up front, since the final size is known; no rehash happens while
    // the rows go in.
    index.reserve(N);
    // The rows must be visited by reference, because the address of each one is stored; a copy in
    // the loop variable would leave every pointer dangling. emplace does nothing for a key already
    // present, so the first of two rows with the same name wins.
    for (const T& entry : table)
        index.emplace(key(entry), &entry);
    return index;
}

} // namespace

// Returns null for an unknown name. Otherwise the pointer leads into the static map, which is
// never changed after it is built, so callers may keep it until static objects are destroyed at
// exit. The command view is used only during the call.
const SymbolInfo* findSymbol(std::string_view command)
{
    // Unlike the other lookups this one does not use indexBy: a row keeps its character and class
    // as separate members, so there is no SymbolInfo in the table to point at. The map stores one
    // per name instead. Initialisation of a local static is thread-safe in C++, and later calls
    // only read.
    static const auto index = [] {
        std::unordered_map<std::string_view, SymbolInfo> map;
        for (const NamedSymbol& s : symbolTable)
            map.emplace(s.name, SymbolInfo{s.ch, s.atom});
        return map;
    }();
    const auto it = index.find(command);
    return it == index.end() ? nullptr : &it->second;
}

// The result points straight at the row in operatorNames, so it stays valid for the whole run.
// Null means the name is not an operator.
const OperatorInfo* findOperator(std::string_view command)
{
    static const auto index = indexBy(operatorNames, [](const OperatorInfo& o) { return o.text; });
    const auto it = index.find(command);
    return it == index.end() ? nullptr : it->second;
}

// Finds the row by name and returns the address of the info inside it, which lives as long as the
// constant table. Null means the name is not an accent.
const AccentInfo* findAccent(std::string_view command)
{
    static const auto index = indexBy(accentTable, [](const NamedAccent& a) { return a.name; });
    const auto it = index.find(command);
    return it == index.end() ? nullptr : &it->second->info;
}

// Returns the character by value, with 0 for an unknown name. That is unambiguous because no row
// has the character 0. Only command names are found here; a bracket typed as a character is tested
// with isDelimiter.
char32_t findDelimiterCommand(std::string_view command)
{
    static const auto index = indexBy(delimiterCommands, [](const NamedDelimiter& d) { return d.name; });
    const auto it = index.find(command);
    return it == index.end() ? 0 : it->second->ch;
}

// Tells integral signs from the other big operators, which share the class Op in symbolTable and
// so cannot be separated by class.
bool isIntegral(char32_t ch)
{
    // Two inclusive ranges, because the integrals sit in two Unicode blocks. "int" (0x222B) and
    // "oiiint" (0x2230) fall in the first and "iiiint" (0x2A0C) in the second, while "sum"
    // (0x2211) and "bigsqcap" (0x2A05) fall outside both.
    return (ch >= 0x222B && ch <= 0x2233) || (ch >= 0x2A0B && ch <= 0x2A1C);
}

// Accepts every character that delimiterCommands can produce, and also the round brackets and the
// slash, which have no command name there. A character accepted here can therefore come from a
// command or be typed directly. The less-than and greater-than signs are not delimiters.
bool isDelimiter(char32_t ch)
{
    switch (ch) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '|':
    case '/':
    case 0x5C:
    case 0x2016:
    case 0x27E8:
    case 0x27E9:
    case 0x230A:
    case 0x230B:
    case 0x2308:
    case 0x2309:
    case 0x2191:
    case 0x2193:
    case 0x2195:
    case 0x21D1:
    case 0x21D3:
    case 0x21D5:
    case 0x27EE:
    case 0x27EF:
    case 0x23B0:
    case 0x23B1:
        return true;
    default:
        return false;
    }
}

// Gives the single precomposed character for a struck-out symbol, or 0 when there is none in the
// list, so the caller must test for 0 before using the result. For example 0x2208 (element of)
// becomes 0x2209.
char32_t negated(char32_t ch)
{
    // The left side is the plain character, so all commands for it are covered at once: "le" and
    // "leq" both arrive as 0x2264 and give 0x2270. Some results, such as 0x220C and 0x226D, have
    // no row in symbolTable, and atomOfCharacter returns Ord for them.
    static constexpr std::pair<char32_t, char32_t> pairs[] = {
        {'=', 0x2260},
        {'<', 0x226E},
        {'>', 0x226F},
        {0x2264, 0x2270},
        {0x2265, 0x2271},
        {0x2208, 0x2209},
        {0x220B, 0x220C},
        {0x2261, 0x2262},
        {0x223C, 0x2241},
        {0x2243, 0x2244},
        {0x2245, 0x2247},
        {0x2248, 0x2249},
        {0x2282, 0x2284},
        {0x2283, 0x2285},
        {0x2286, 0x2288},
        {0x2287, 0x2289},
        {0x2223, 0x2224},
        {0x2225, 0x2226},
        {0x2203, 0x2204},
        {0x227A, 0x2280},
        {0x227B, 0x2281},
        {0x22A2, 0x22AC},
        {0x22A8, 0x22AD},
        {0x2192, 0x219B},
        {0x2190, 0x219A},
        {0x21D2, 0x21CF},
        {0x21D4, 0x21CE},
        {0x2194, 0x21AE},
        {0x224D, 0x226D},
    };
    // A linear scan is enough for a list this short. The left sides are distinct, so the order of
    // the pairs does not affect the result.
    for (const auto& [from, to] : pairs)
        if (from == ch)
            return to;
    return 0;
}

// Gives the spacing class of a character typed directly, not through a command. The two can
// differ: a typed colon is Rel while "colon" is Punct, and a typed 0x2026 is Ord while "ldots" is
// Inner.
Atom atomOfCharacter(char32_t ch)
{
    // ASCII punctuation is settled first, without touching the map. 0x2212 is the true minus sign
    // and is grouped with the hyphen so that both space alike.
    switch (ch) {
    case '+':
    case '-':
    case '*':
    case 0x2212:
        return Atom::Bin;
    case '=':
    case '<':
    case '>':
    case ':':
        return Atom::Rel;
    case '(':
    case '[':
        return Atom::Open;
    case ')':
    case ']':
    // The exclamation and question marks close what stands before them, as in TeX, so a factorial
    // stays tight against its operand and a following operator still gets its space.
    case '!':
    case '?':
        return Atom::Close;
    case ',':
    case ';':
        return Atom::Punct;
    default:
        break;
    }
    // The remaining ASCII characters are ordinary: letters, digits, the slash, the bar and also
    // braces, although the commands for braces are Open and Close. Returning here keeps the ASCII
    // rows of symbolTable from influencing typed text.
    if (ch < 0x80)
        return Atom::Ord;
    // Operators and relations typed as Unicode characters space like their commands.
    static const auto classes = [] {
        // Reverse index from character to class. Ord rows are left out because Ord is already the
        // fallback. Since emplace keeps the first entry, 0x25B3 becomes Bin through
        // "bigtriangleup": its Ord row "triangle" is skipped even though it comes earlier.
        std::unordered_map<char32_t, Atom> map;
        for (const NamedSymbol& s : symbolTable)
            if (s.atom != Atom::Ord && s.atom != Atom::Inner)
                map.emplace(s.ch, s.atom);
        // Brackets and bars typed directly stay ordinary, as in TeX.
        for (const char32_t bar : {U'\u2016', U'|'})
            map.erase(bar);
        // These assignments overwrite whatever the loop stored, so the three are Bin regardless of
        // the table. 0xB7, the middle dot found on keyboards, has no row at all and would
        // otherwise be Ord; it is meant to space like 0x22C5.
        map[0x2212] = Atom::Bin;
        map[0x22C5] = Atom::Bin;
        map[0xB7] = Atom::Bin;
        return map;
    }();
    const auto it = classes.find(ch);
    return it == classes.end() ? Atom::Ord : it->second;
}

// True for the characters that the default style slants: Latin letters, lower-case Greek and six
// Greek variant forms. Capital Greek, digits, nabla and partial are not included. The set equals
// the one mapToAlphabet sends to Italic for FontVariant::Default, so the two have to be changed
// together.
bool isMathLetter(char32_t ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= 0x3B1 && ch <= 0x3C9) || ch == 0x3D1
        || ch == 0x3D5 || ch == 0x3D6 || ch == 0x3F0 || ch == 0x3F1 || ch == 0x3F5;
}

namespace {

// Offsets of the lower-case Greek letters and their variant forms within a
// math alphabet's Greek block, which starts at capital Alpha.
int greekIndex(char32_t ch)
{
    // Capitals take 0 to 24. The range includes 0x3A2, which Unicode leaves unassigned, because
    // the math alphabets also have a slot at that place; without it Sigma would not land on its
    // proper index 18.
    if (ch >= 0x391 && ch <= 0x3A9)
        return static_cast<int>(ch - 0x391);
    // Small letters follow the capitals and the nabla slot, so alpha is 26 and omega (0x3C9) is 26
    // + 24 = 50. Final sigma lies inside the range and has its own slot.
    if (ch >= 0x3B1 && ch <= 0x3C9)
        return 26 + static_cast<int>(ch - 0x3B1);
    // These characters lie outside the two runs, so their slots are listed one by one. The values
    // from 52 up are the variant letters, and mapToAlphabet depends on that boundary. The highest
    // is 57, since a Greek block has 58 slots and the next alphabet starts right behind it. For a
    // character that is not part of the block the result is -1.
    switch (ch) {
    case 0x2207:
        return 25; // nabla
    case 0x2202:
        return 51; // partial
    case 0x3F5:
        return 52;
    case 0x3D1:
        return 53;
    case 0x3F0:
        return 54;
    case 0x3D5:
        return 55;
    case 0x3F1:
        return 56;
    case 0x3D6:
        return 57;
    default:
        return -1;
    }
}

// Unicode leaves holes in some math alphabets where the letter already existed elsewhere. This
// returns the older code point for such a letter, or 0 when the regular base plus offset is right.
// Callers need to ask here first, because the computed position of a hole is an unassigned
// character.
char32_t latinException(char32_t ch, FontVariant variant)
{
    switch (variant) {
    // Italic has one hole: small h would be 0x1D434 + 26 + 7 = 0x1D455, which is reserved, so the
    // Planck constant sign stands in.
    case FontVariant::Italic:
        return ch == 'h' ? 0x210E : 0;
    // Script has the most holes, and three of them are small letters. Capital B, for instance,
    // would compute to the reserved 0x1D49D.
    case FontVariant::Script:
        switch (ch) {
        case 'B':
            return 0x212C;
        case 'E':
            return 0x2130;
        case 'F':
            return 0x2131;
        case 'H':
            return 0x210B;
        case 'I':
            return 0x2110;
        case 'L':
            return 0x2112;
        case 'M':
            return 0x2133;
        case 'R':
            return 0x211B;
        case 'e':
            return 0x212F;
        case 'g':
            return 0x210A;
        case 'o':
            return 0x2134;
        default:
            return 0;
        }
    case FontVariant::Fraktur:
        switch (ch) {
        case 'C':
            return 0x212D;
        case 'H':
            return 0x210C;
        case 'I':
            return 0x2111;
        case 'R':
            return 0x211C;
        case 'Z':
            return 0x2128;
        default:
            return 0;
        }
    // The common number-set letters C, N, P, Q, R and Z are among the holes here, so without this
    // case "R" would come out as a missing glyph while "A" worked.
    case FontVariant::DoubleStruck:
        switch (ch) {
        case 'C':
            return 0x2102;
        case 'H':
            return 0x210D;
        case 'N':
            return 0x2115;
        case 'P':
            return 0x2119;
        case 'Q':
            return 0x211A;
        case 'R':
            return 0x211D;
        case 'Z':
            return 0x2124;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

} // namespace

// Maps a character to its styled form by adding an offset to the start of an alphabet. Anything
// without a styled form comes back as it was, including characters that are already styled, such
// as 0x1D6E4 from "varGamma", so the function can be applied to any symbol.
char32_t mapToAlphabet(char32_t ch, FontVariant variant)
{
    // Default is resolved to a concrete style first, so the rest of the function never sees it.
    // The limit 52 lets in the variant letters but not partial at 51 or nabla at 25, which stay
    // upright along with digits and capital Greek.
    if (variant == FontVariant::Default)
        variant = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= 0x3B1 && ch <= 0x3C9)
                || (greekIndex(ch) >= 52)
            ? FontVariant::Italic
            : FontVariant::Roman;
    // Upright characters are the plain code points themselves, so no mapping is needed. This is
    // also where capital Greek leaves in the default style.
    if (variant == FontVariant::Roman)
        return ch;
    const bool upper = ch >= 'A' && ch <= 'Z';
    const bool lower = ch >= 'a' && ch <= 'z';
    const bool digit = ch >= '0' && ch <= '9';
    if (upper || lower) {
        // Must come before the arithmetic below, which would give a reserved code point for these
        // letters.
        if (const char32_t exception = latinException(ch, variant))
            return exception;
        // Start of the chosen alphabet, that is, the code point of its capital A.
        char32_t base = 0;
        switch (variant) {
        case FontVariant::Bold:
            base = 0x1D400;
            break;
        case FontVariant::Italic:
            base = 0x1D434;
            break;
        case FontVariant::BoldItalic:
            base = 0x1D468;
            break;
        case FontVariant::Script:
            base = 0x1D49C;
            break;
        case FontVariant::Fraktur:
            base = 0x1D504;
            break;
        case FontVariant::DoubleStruck:
            base = 0x1D538;
            break;
        case FontVariant::SansSerif:
            base = 0x1D5A0;
            break;
        case FontVariant::Monospace:
            base = 0x1D670;
            break;
        // A style without a Latin alphabet here leaves the letter as typed; falling through with a
        // base of 0 would turn it into a control character.
        default:
            return ch;
        }
        // Each alphabet holds 26 capitals followed by 26 small letters. An italic x is 0x1D434 +
        // 26 + 23 = 0x1D465.
        return base + (upper ? ch - 'A' : 26 + ch - 'a');
    }
    if (digit) {
        switch (variant) {
        case FontVariant::Bold:
        // Unicode has no bold italic digits, so that style uses the bold ones: 7 becomes 0x1D7CE +
        // 7 = 0x1D7D5.
        case FontVariant::BoldItalic:
            return 0x1D7CE + (ch - '0');
        case FontVariant::DoubleStruck:
            return 0x1D7D8 + (ch - '0');
        case FontVariant::SansSerif:
            return 0x1D7E2 + (ch - '0');
        case FontVariant::Monospace:
            return 0x1D7F6 + (ch - '0');
        // Italic, script and fraktur have no digits of their own, so a number inside such a group
        // keeps its plain digits.
        default:
            return ch;
        }
    }
    // Only characters that are neither Latin letters nor digits get here. A result of -1 skips the
    // block, so it is never added to a base.
    const int greek = greekIndex(ch);
    if (greek >= 0) {
        switch (variant) {
        // The three bases lie 58 apart, one full Greek block each, and the same index works in all
        // of them. Bold partial is 0x1D6A8 + 51 = 0x1D6DB.
        case FontVariant::Bold:
            return 0x1D6A8 + greek;
        // Capital Greek arrives here only when Italic was passed in by the caller, because Default
        // has already turned it into Roman. Gamma then gives 0x1D6E2 + 2 = 0x1D6E4, the same
        // character as "varGamma".
        case FontVariant::Italic:
            // Upper-case Greek stays upright unless asked for explicitly, as in TeX.
            return 0x1D6E2 + greek;
        case FontVariant::BoldItalic:
            return 0x1D71C + greek;
        // Script, fraktur, double-struck, sans-serif and monospace have no Greek mapping here, so
        // the letter keeps its plain upright form.
        default:
            return ch;
        }
    }
    return ch;
}

} // namespace lumivarka::mathtype
