#include "mathtype/MathParser.h"

#include "mathtype/MathSymbols.h"

#include <QColor>

#include <string>

namespace lumivarka::mathtype {

namespace {

// Where a list stops: the end of the input, a closing brace, the "]" of an
// optional argument, \right or \middle inside \left, or a cell boundary inside
// an environment.
enum class Stop { End, Brace, Bracket, Right, Cell };

enum class StopReason { End, Brace, Bracket, Right, Middle, Ampersand, Newline, EndEnv };

QString quoted(QStringView s)
{
    return QStringLiteral("“%1”").arg(s);
}

struct Environment {
    std::string_view name;
    char32_t left;
    char32_t right;
};

class Parser {
public:
    Parser(QStringView src, const ParseLimits& limits)
        : m_src(src)
        , m_limits(limits)
    {
    }

    std::expected<NodePtr, MathError> run()
    {
        if (m_src.size() > m_limits.maxLength)
            return std::unexpected(error(MathErrorKind::TooLong, m_limits.maxLength,
                QStringLiteral("The formula is too long (more than %1 characters)").arg(m_limits.maxLength)));
        NodePtr list = newNode(NodeKind::List, 0);
        StopReason reason{};
        if (!parseList(*list, Stop::End, reason))
            return std::unexpected(*m_error);
        if (m_tag)
            list->children.push_back(std::move(m_tag));
        return list;
    }

private:
    QStringView m_src;
    ParseLimits m_limits;
    qsizetype m_pos = 0;
    int m_depth = 0;
    int m_nodes = 0;
    FontVariant m_font = FontVariant::Default;
    NodePtr m_tag;
    std::optional<MathError> m_error;

    MathError error(MathErrorKind kind, qsizetype position, const QString& message) const
    {
        return MathError{kind, position, message};
    }

    bool fail(MathErrorKind kind, qsizetype position, const QString& message)
    {
        if (!m_error)
            m_error = error(kind, position, message);
        return false;
    }

    NodePtr newNode(NodeKind kind, qsizetype position)
    {
        ++m_nodes;
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->position = position;
        return node;
    }

    bool countNode(qsizetype position)
    {
        if (m_nodes > m_limits.maxNodes)
            return fail(MathErrorKind::TooLarge, position,
                QStringLiteral("The formula is too large (more than %1 parts)").arg(m_limits.maxNodes));
        return true;
    }

    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser)
            : p(parser)
        {
            ++p.m_depth;
        }
        ~DepthGuard() { --p.m_depth; }
    };

    bool enter(qsizetype position)
    {
        if (m_depth >= m_limits.maxDepth)
            return fail(MathErrorKind::TooDeep, position,
                QStringLiteral("The formula is nested too deeply (more than %1 levels)").arg(m_limits.maxDepth));
        return true;
    }

    bool atEnd() const { return m_pos >= m_src.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_src[m_pos]; }

    char32_t readCodePoint()
    {
        const QChar c = m_src[m_pos++];
        if (c.isHighSurrogate() && m_pos < m_src.size() && m_src[m_pos].isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_src[m_pos++]);
        return c.unicode();
    }

    void skipSpaces()
    {
        while (!atEnd() && (m_src[m_pos].isSpace()))
            ++m_pos;
    }

    // The name after a backslash at m_pos: letters, or one other character.
    QStringView readCommandName()
    {
        const qsizetype start = m_pos;
        if (atEnd())
            return {};
        if (m_src[m_pos].isLetter() && m_src[m_pos].unicode() < 128) {
            while (!atEnd() && m_src[m_pos].unicode() < 128 && m_src[m_pos].isLetter())
                ++m_pos;
        } else {
            readCodePoint();
        }
        return m_src.mid(start, m_pos - start);
    }

    static std::string ascii(QStringView name) { return name.toString().toStdString(); }

    QStringView peekCommand() const
    {
        if (atEnd() || m_src[m_pos] != u'\\')
            return {};
        qsizetype p = m_pos + 1;
        const qsizetype start = p;
        while (p < m_src.size() && m_src[p].unicode() < 128 && m_src[p].isLetter())
            ++p;
        if (p == start && p < m_src.size())
            ++p;
        return m_src.mid(start, p - start);
    }

    // ---- lists ---------------------------------------------------------

    bool parseList(Node& list, Stop stop, StopReason& reason)
    {
        const qsizetype listStart = m_pos;
        while (true) {
            skipSpaces();
            if (!countNode(m_pos))
                return false;
            if (atEnd()) {
                switch (stop) {
                case Stop::End:
                    reason = StopReason::End;
                    return true;
                case Stop::Brace:
                    return fail(
                        MathErrorKind::MissingClosingBrace, listStart - 1, QStringLiteral("Missing closing brace “}”"));
                case Stop::Bracket:
                    return fail(MathErrorKind::MissingClosingBrace, listStart - 1,
                        QStringLiteral("Missing closing bracket “]”"));
                case Stop::Right:
                    reason = StopReason::End;
                    return true; // the caller reports \left
                case Stop::Cell:
                    reason = StopReason::End;
                    return true; // the caller reports \begin
                }
            }
            const qsizetype here = m_pos;
            const QChar c = peek();
            if (c == u'}') {
                if (stop == Stop::Brace) {
                    ++m_pos;
                    reason = StopReason::Brace;
                    return true;
                }
                return fail(MathErrorKind::UnexpectedClosingBrace, here, QStringLiteral("Unexpected “}”"));
            }
            if (c == u']' && stop == Stop::Bracket) {
                ++m_pos;
                reason = StopReason::Bracket;
                return true;
            }
            if (c == u'^' || c == u'_') {
                if (!parseScript(list))
                    return false;
                continue;
            }
            if (c == u'\'') {
                if (!parsePrimes(list))
                    return false;
                continue;
            }
            if (c == u'&') {
                if (stop == Stop::Cell) {
                    ++m_pos;
                    reason = StopReason::Ampersand;
                    return true;
                }
                return fail(MathErrorKind::MisplacedAlignment, here,
                    QStringLiteral("“&” is only allowed inside a matrix or an alignment"));
            }
            if (c == u'\\') {
                const QStringView name = peekCommand();
                if (name == u"\\") {
                    if (stop == Stop::Cell) {
                        m_pos += 2;
                        reason = StopReason::Newline;
                        return true;
                    }
                    return fail(MathErrorKind::MisplacedNewline, here,
                        QStringLiteral("“\\\\” is only allowed inside a matrix or an alignment"));
                }
                if (name == u"right" || name == u"middle") {
                    if (stop == Stop::Right) {
                        m_pos += 1 + name.size();
                        reason = name == u"right" ? StopReason::Right : StopReason::Middle;
                        return true;
                    }
                    if (name == u"right")
                        return fail(MathErrorKind::UnexpectedRight, here,
                            QStringLiteral("“\\right” without a matching “\\left”"));
                    return fail(MathErrorKind::UnexpectedMiddle, here,
                        QStringLiteral("“\\middle” outside “\\left” … “\\right”"));
                }
                if (name == u"end") {
                    if (stop == Stop::Cell) {
                        m_pos += 4;
                        reason = StopReason::EndEnv;
                        return true;
                    }
                    return fail(
                        MathErrorKind::UnexpectedEnd, here, QStringLiteral("“\\end” without a matching “\\begin”"));
                }
                if (name == u"limits" || name == u"nolimits") {
                    m_pos += 1 + name.size();
                    if (!applyLimits(list, name == u"limits" ? 1 : -1, here))
                        return false;
                    continue;
                }
                if (name == u"color") {
                    // A switch: everything after it in this list takes the colour.
                    m_pos += 1 + name.size();
                    QRgb rgb = 0;
                    if (!readColor(here, rgb))
                        return false;
                    NodePtr node = newNode(NodeKind::ColorSwitch, here);
                    node->color = rgb;
                    list.children.push_back(std::move(node));
                    continue;
                }
            }
            NodePtr atom;
            if (!parseAtom(atom))
                return false;
            if (atom)
                list.children.push_back(std::move(atom));
        }
    }

    bool applyLimits(Node& list, int limits, qsizetype position)
    {
        Node* last = list.children.empty() ? nullptr : list.children.back().get();
        const auto isOperator = [](const Node* n) { return n && (n->atom == Atom::Op || n->kind == NodeKind::Brace); };
        if (last && last->kind == NodeKind::Scripts && isOperator(last->nucleus.get())) {
            last->limits = limits;
            return true;
        }
        if (isOperator(last)) {
            NodePtr scripts = newNode(NodeKind::Scripts, last->position);
            scripts->atom = last->atom;
            scripts->nucleus = std::move(list.children.back());
            scripts->limits = limits;
            list.children.back() = std::move(scripts);
            return true;
        }
        return fail(MathErrorKind::MisplacedLimits, position,
            QStringLiteral("“\\%1” must follow a large operator").arg(limits > 0 ? u"limits" : u"nolimits"));
    }

    Node& scriptsOfLast(Node& list, qsizetype position)
    {
        Node* last = list.children.empty() ? nullptr : list.children.back().get();
        if (last && last->kind == NodeKind::Scripts)
            return *last;
        NodePtr scripts = newNode(NodeKind::Scripts, position);
        if (last && last->kind != NodeKind::ColorSwitch && last->kind != NodeKind::StyleSwitch
            && last->kind != NodeKind::Space) {
            scripts->atom = last->atom;
            scripts->nucleus = std::move(list.children.back());
            list.children.back() = std::move(scripts);
        } else {
            list.children.push_back(std::move(scripts));
        }
        return *list.children.back();
    }

    bool parseScript(Node& list)
    {
        const qsizetype here = m_pos;
        const bool superscript = m_src[m_pos] == u'^';
        ++m_pos;
        Node& scripts = scriptsOfLast(list, here);
        NodePtr& slot = superscript ? scripts.sup : scripts.sub;
        // Primes already sit in the superscript: x'^2 joins them like TeX does.
        const bool joinPrimes = superscript && slot && slot->kind == NodeKind::List && slot->flag;
        if (slot && !joinPrimes) {
            if (superscript)
                return fail(MathErrorKind::DoubleSuperscript, here, QStringLiteral("Double superscript"));
            return fail(MathErrorKind::DoubleSubscript, here, QStringLiteral("Double subscript"));
        }
        skipSpaces();
        if (atEnd() || peek() == u'}' || peek() == u'&' || peek() == u'^' || peek() == u'_')
            return fail(MathErrorKind::MissingScript, here,
                QStringLiteral("“%1” needs a script after it").arg(QChar(superscript ? u'^' : u'_')));
        NodePtr argument;
        if (!parseArgument(argument, here, superscript ? QStringLiteral("^") : QStringLiteral("_")))
            return false;
        if (joinPrimes) {
            slot->flag = false;
            slot->children.push_back(std::move(argument));
        } else {
            slot = std::move(argument);
        }
        return true;
    }

    bool parsePrimes(Node& list)
    {
        const qsizetype here = m_pos;
        Node& scripts = scriptsOfLast(list, here);
        if (scripts.sup && !(scripts.sup->kind == NodeKind::List && scripts.sup->flag))
            return fail(MathErrorKind::DoubleSuperscript, here, QStringLiteral("Double superscript"));
        if (!scripts.sup) {
            scripts.sup = newNode(NodeKind::List, here);
            scripts.sup->flag = true; // a run of primes that a later ^ may extend
        }
        while (!atEnd() && peek() == u'\'') {
            NodePtr prime = newNode(NodeKind::Char, m_pos);
            prime->ch = 0x2032;
            scripts.sup->children.push_back(std::move(prime));
            ++m_pos;
        }
        return countNode(here);
    }

    // One argument: a group, a command with its own arguments, or a single character.
    bool parseArgument(NodePtr& out, qsizetype ownerPosition, const QString& owner)
    {
        skipSpaces();
        if (atEnd() || peek() == u'}' || peek() == u'&')
            return fail(
                MathErrorKind::MissingArgument, ownerPosition, QStringLiteral("“%1” needs an argument").arg(owner));
        if (peek() == u'{')
            return parseGroup(out);
        if (peek() == u'\\') {
            const QStringView name = peekCommand();
            if (name == u"\\" || name == u"right" || name == u"middle" || name == u"end" || name == u"limits"
                || name == u"nolimits")
                return fail(
                    MathErrorKind::MissingArgument, ownerPosition, QStringLiteral("“%1” needs an argument").arg(owner));
        }
        if (peek() == u'^' || peek() == u'_' || peek() == u'\'')
            return fail(
                MathErrorKind::MissingArgument, ownerPosition, QStringLiteral("“%1” needs an argument").arg(owner));
        if (!parseAtom(out))
            return false;
        if (!out)
            out = newNode(NodeKind::List, m_pos);
        return true;
    }

    bool parseGroup(NodePtr& out)
    {
        const qsizetype here = m_pos;
        if (!enter(here))
            return false;
        DepthGuard guard(*this);
        ++m_pos; // {
        out = newNode(NodeKind::List, here);
        StopReason reason{};
        return parseList(*out, Stop::Brace, reason);
    }

    bool parseOptional(NodePtr& out)
    {
        skipSpaces();
        if (atEnd() || peek() != u'[')
            return true;
        const qsizetype here = m_pos;
        if (!enter(here))
            return false;
        DepthGuard guard(*this);
        ++m_pos;
        out = newNode(NodeKind::List, here);
        StopReason reason{};
        return parseList(*out, Stop::Bracket, reason);
    }

    // The raw text of a {…} argument, for names, colours and lengths.
    bool readRawArgument(qsizetype ownerPosition, const QString& owner, QString& out)
    {
        skipSpaces();
        if (atEnd() || peek() != u'{')
            return fail(MathErrorKind::MissingArgument, ownerPosition,
                QStringLiteral("“%1” needs an argument in braces").arg(owner));
        const qsizetype open = m_pos++;
        int depth = 0;
        const qsizetype start = m_pos;
        while (!atEnd()) {
            const QChar c = m_src[m_pos];
            if (c == u'\\' && m_pos + 1 < m_src.size()) {
                m_pos += 2;
                continue;
            }
            if (c == u'{')
                ++depth;
            if (c == u'}') {
                if (depth == 0) {
                    out = m_src.mid(start, m_pos - start).toString();
                    ++m_pos;
                    return true;
                }
                --depth;
            }
            ++m_pos;
        }
        return fail(MathErrorKind::MissingClosingBrace, open, QStringLiteral("Missing closing brace “}”"));
    }

    bool readColor(qsizetype ownerPosition, QRgb& rgb)
    {
        QString name;
        const qsizetype argumentPosition = m_pos;
        if (!readRawArgument(ownerPosition, QStringLiteral("\\color"), name))
            return false;
        const QString trimmed = name.trimmed();
        QColor color = QColor::fromString(trimmed);
        if (!color.isValid() && !trimmed.startsWith(u'#') && trimmed.size() == 6) {
            bool hex = false;
            trimmed.toUInt(&hex, 16);
            if (hex)
                color = QColor::fromString(QStringLiteral("#") + trimmed);
        }
        if (!color.isValid())
            return fail(MathErrorKind::UnknownColor, argumentPosition,
                QStringLiteral("Unknown colour %1").arg(quoted(trimmed)));
        rgb = color.rgba();
        return true;
    }

    // ---- atoms -----------------------------------------------------------

    NodePtr charNode(char32_t ch, Atom atom, qsizetype position)
    {
        NodePtr node = newNode(NodeKind::Char, position);
        node->flag = isMathLetter(ch)
            && (m_font == FontVariant::Default || m_font == FontVariant::Italic || m_font == FontVariant::BoldItalic);
        if (m_font == FontVariant::BoldItalic && !isMathLetter(ch))
            node->ch = mapToAlphabet(ch, FontVariant::Bold);
        else
            node->ch = mapToAlphabet(ch, m_font);
        node->atom = atom;
        return node;
    }

    bool parseAtom(NodePtr& out)
    {
        const qsizetype here = m_pos;
        const QChar c = peek();
        if (c == u'{')
            return parseGroup(out);
        if (c == u'\\') {
            ++m_pos;
            const QStringView name = readCommandName();
            if (name.isEmpty())
                return fail(MathErrorKind::UnexpectedCharacter, here, QStringLiteral("A lone “\\” at the end"));
            return parseCommand(name, here, out);
        }
        if (c == u'~') {
            ++m_pos;
            out = newNode(NodeKind::Space, here);
            out->amount = 6.0 / 18.0;
            return true;
        }
        if (c == u'$' || c == u'#' || c == u'%' || c == u'\\') {
            return fail(MathErrorKind::UnexpectedCharacter, here,
                QStringLiteral("Unexpected character %1").arg(quoted(QString(c))));
        }
        const char32_t ch = readCodePoint();
        if (ch < 0x20 || ch == 0xFFFD || (ch >= 0xD800 && ch <= 0xDFFF))
            return fail(MathErrorKind::UnexpectedCharacter, here,
                QStringLiteral("Unexpected character U+%1").arg(static_cast<uint>(ch), 4, 16, QChar(u'0')));
        switch (ch) {
        case '-':
            out = charNode(0x2212, Atom::Bin, here);
            return true;
        case '*':
            out = charNode(0x2217, Atom::Bin, here);
            return true;
        default:
            out = charNode(ch, atomOfCharacter(ch), here);
            return true;
        }
    }

    bool readDelimiter(qsizetype ownerPosition, const QString& owner, char32_t& out)
    {
        skipSpaces();
        if (atEnd())
            return fail(
                MathErrorKind::MissingArgument, ownerPosition, QStringLiteral("“%1” needs a delimiter").arg(owner));
        const qsizetype here = m_pos;
        if (peek() == u'\\') {
            ++m_pos;
            const QStringView name = readCommandName();
            out = findDelimiterCommand(ascii(name));
            if (out == 0)
                return fail(MathErrorKind::NotADelimiter, here,
                    QStringLiteral("%1 is not a delimiter").arg(quoted(QStringLiteral("\\") + name.toString())));
            return true;
        }
        const char32_t ch = readCodePoint();
        if (ch == '.') {
            out = 0;
            return true;
        }
        if (ch == '<' || ch == '>') {
            out = ch == '<' ? 0x27E8 : 0x27E9;
            return true;
        }
        if (!isDelimiter(ch))
            return fail(MathErrorKind::NotADelimiter, here,
                QStringLiteral("%1 is not a delimiter").arg(quoted(QString::fromUcs4(&ch, 1))));
        out = ch;
        return true;
    }

    bool parseWithFont(FontVariant font, qsizetype position, const QString& owner, NodePtr& out)
    {
        const FontVariant saved = m_font;
        m_font = font;
        const bool ok = parseArgument(out, position, owner);
        m_font = saved;
        return ok;
    }

    bool parseCommand(QStringView name, qsizetype here, NodePtr& out)
    {
        const std::string key = ascii(name);
        const QString owner = QStringLiteral("\\") + name.toString();
        if (!enter(here))
            return false;
        DepthGuard guard(*this);

        if (const SymbolInfo* symbol = findSymbol(key)) {
            out = charNode(symbol->ch, symbol->atom, here);
            return true;
        }
        if (const OperatorInfo* op = findOperator(key)) {
            out = newNode(NodeKind::OpName, here);
            out->atom = Atom::Op;
            out->text = QString::fromLatin1(op->text.data(), static_cast<qsizetype>(op->text.size()));
            out->limits = op->limits ? 1 : 0;
            return true;
        }
        if (const AccentInfo* accent = findAccent(key)) {
            out = newNode(NodeKind::Accent, here);
            out->ch = accent->ch;
            out->flag = accent->stretchy;
            return parseArgument(out->nucleus, here, owner);
        }
        static const std::pair<std::string_view, FontVariant> fonts[] = {
            {"mathbf", FontVariant::Bold},
            {"mathit", FontVariant::Italic},
            {"mathrm", FontVariant::Roman},
            {"mathbb", FontVariant::DoubleStruck},
            {"mathcal", FontVariant::Script},
            {"mathscr", FontVariant::Script},
            {"mathfrak", FontVariant::Fraktur},
            {"mathsf", FontVariant::SansSerif},
            {"mathtt", FontVariant::Monospace},
            {"boldsymbol", FontVariant::BoldItalic},
            {"bm", FontVariant::BoldItalic},
            {"mathnormal", FontVariant::Default},
        };
        for (const auto& [fontName, variant] : fonts)
            if (key == fontName)
                return parseWithFont(variant, here, owner, out);

        static const std::pair<std::string_view, double> spaces[] = {
            {",", 3},
            {"thinspace", 3},
            {":", 4},
            {">", 4},
            {"medspace", 4},
            {";", 5},
            {"thickspace", 5},
            {"!", -3},
            {"negthinspace", -3},
            {"negmedspace", -4},
            {"negthickspace", -5},
            {"quad", 18},
            {"qquad", 36},
            {" ", 6},
            {"enspace", 9},
        };
        for (const auto& [spaceName, mu] : spaces)
            if (key == spaceName) {
                out = newNode(NodeKind::Space, here);
                out->amount = mu / 18.0;
                return true;
            }
        static const std::pair<std::string_view, MathLevel> styles[] = {
            {"displaystyle", MathLevel::Display},
            {"textstyle", MathLevel::Text},
            {"scriptstyle", MathLevel::Script},
            {"scriptscriptstyle", MathLevel::ScriptScript},
        };
        for (const auto& [styleName, level] : styles)
            if (key == styleName) {
                out = newNode(NodeKind::StyleSwitch, here);
                out->level = level;
                return true;
            }
        static const std::pair<std::string_view, Atom> classes[] = {
            {"mathord", Atom::Ord},
            {"mathop", Atom::Op},
            {"mathbin", Atom::Bin},
            {"mathrel", Atom::Rel},
            {"mathopen", Atom::Open},
            {"mathclose", Atom::Close},
            {"mathpunct", Atom::Punct},
            {"mathinner", Atom::Inner},
        };
        for (const auto& [className, atom] : classes)
            if (key == className) {
                if (!parseArgument(out, here, owner))
                    return false;
                if (out->kind != NodeKind::List) {
                    NodePtr wrap = newNode(NodeKind::List, here);
                    wrap->children.push_back(std::move(out));
                    out = std::move(wrap);
                }
                out->atom = atom;
                out->flag = false;
                out->limits = atom == Atom::Op ? 1 : 0;
                return true;
            }
        static const std::pair<std::string_view, double> bigs[] = {
            {"big", 1.2},
            {"Big", 1.8},
            {"bigg", 2.4},
            {"Bigg", 3.0},
        };
        for (const auto& [bigName, height] : bigs) {
            if (key.starts_with(bigName)) {
                const std::string_view rest = std::string_view(key).substr(bigName.size());
                Atom atom = Atom::Ord;
                if (rest == "l")
                    atom = Atom::Open;
                else if (rest == "r")
                    atom = Atom::Close;
                else if (rest == "m")
                    atom = Atom::Rel;
                else if (!rest.empty())
                    continue;
                out = newNode(NodeKind::BigDelim, here);
                out->atom = atom;
                out->amount = height;
                return readDelimiter(here, owner, out->ch);
            }
        }

        if (key == "frac" || key == "dfrac" || key == "tfrac" || key == "cfrac" || key == "binom" || key == "dbinom"
            || key == "tbinom") {
            out = newNode(NodeKind::Fraction, here);
            out->flag = key.find("binom") == std::string::npos;
            if (!out->flag)
                out->delimiters = {'(', ')'};
            if (key[0] == 'd' || key[0] == 'c') {
                out->forcedLevel = true;
                out->level = MathLevel::Display;
            } else if (key[0] == 't') {
                out->forcedLevel = true;
                out->level = MathLevel::Text;
            }
            return parseArgument(out->nucleus, here, owner) && parseArgument(out->sup, here, owner);
        }
        if (key == "sqrt") {
            out = newNode(NodeKind::Radical, here);
            return parseOptional(out->sup) && parseArgument(out->nucleus, here, owner);
        }
        if (key == "left")
            return parseLeftRight(here, out);
        if (key == "overline" || key == "underline") {
            out = newNode(NodeKind::Bar, here);
            out->flag = key == "overline";
            return parseArgument(out->nucleus, here, owner);
        }
        if (key == "overbrace" || key == "underbrace") {
            out = newNode(NodeKind::Brace, here);
            out->flag = key == "overbrace";
            out->ch = out->flag ? 0x23DE : 0x23DF;
            out->atom = Atom::Op;
            return parseArgument(out->nucleus, here, owner);
        }
        if (key == "overset" || key == "underset" || key == "stackrel") {
            // The first argument goes above (or below) the second, in script size.
            out = newNode(NodeKind::Scripts, here);
            out->limits = 1;
            NodePtr first;
            if (!parseArgument(first, here, owner) || !parseArgument(out->nucleus, here, owner))
                return false;
            (key == "underset" ? out->sub : out->sup) = std::move(first);
            out->atom = key == "stackrel" ? Atom::Rel : Atom::Ord;
            // \overset{!}{=} is still a relation: the class comes from the symbol below.
            const Node* base = out->nucleus.get();
            if (base->kind == NodeKind::List && base->children.size() == 1)
                base = base->children.front().get();
            if (key != "stackrel" && base->kind == NodeKind::Char)
                out->atom = base->atom;
            return true;
        }
        if (key == "not")
            return parseNot(here, out);
        if (key == "operatorname" || key == "operatornamewithlimits") {
            bool star = false;
            if (!atEnd() && peek() == u'*') {
                star = true;
                ++m_pos;
            }
            out = newNode(NodeKind::OpName, here);
            out->atom = Atom::Op;
            out->limits = (star || key == "operatornamewithlimits") ? 1 : 0;
            return parseWithFont(FontVariant::Roman, here, owner, out->nucleus);
        }
        if (key == "text" || key == "textrm" || key == "textnormal" || key == "mbox" || key == "textbf"
            || key == "textit" || key == "textsf" || key == "texttt" || key == "textup")
            return parseText(key, here, out);
        if (key == "textcolor") {
            QRgb rgb = 0;
            if (!readColor(here, rgb))
                return false;
            out = newNode(NodeKind::ColorSwitch, here);
            out->color = rgb;
            return parseArgument(out->nucleus, here, owner);
        }
        if (key == "hspace" || key == "mspace" || key == "kern" || key == "mkern") {
            if ((key == "hspace") && !atEnd() && peek() == u'*')
                ++m_pos;
            return parseLength(here, owner, out);
        }
        if (key == "begin")
            return parseEnvironment(here, out);
        if (key == "tag")
            return parseTag(here, out);
        if (key == "label") {
            QString ignored;
            return readRawArgument(here, owner, ignored);
        }
        if (key == "nonumber" || key == "notag")
            return true;
        return fail(MathErrorKind::UnknownCommand, here, QStringLiteral("Unknown command %1").arg(quoted(owner)));
    }

    bool parseLength(qsizetype here, const QString& owner, NodePtr& out)
    {
        QString text;
        const qsizetype argumentPosition = m_pos;
        if (!readRawArgument(here, owner, text))
            return false;
        const QString trimmed = text.trimmed();
        qsizetype split = 0;
        while (split < trimmed.size()
            && (trimmed[split].isDigit() || trimmed[split] == u'.' || trimmed[split] == u'-' || trimmed[split] == u'+'))
            ++split;
        bool ok = false;
        const double value = trimmed.left(split).toDouble(&ok);
        const QString unit = trimmed.mid(split).trimmed();
        out = newNode(NodeKind::Space, here);
        static const std::pair<const char16_t*, double> relative[] = {{u"em", 1.0}, {u"ex", 0.43}, {u"mu", 1.0 / 18}};
        static const std::pair<const char16_t*, double> absolute[]
            = {{u"pt", 1.0}, {u"bp", 72.27 / 72}, {u"mm", 72.27 / 25.4}, {u"cm", 72.27 / 2.54}, {u"in", 72.27}};
        if (ok && value > -1000 && value < 1000) {
            for (const auto& [u, factor] : relative)
                if (unit == QStringView(u)) {
                    out->amount = value * factor;
                    return true;
                }
            for (const auto& [u, factor] : absolute)
                if (unit == QStringView(u)) {
                    // Absolute lengths are scaled with the formula: a TeX point at 10 pt.
                    out->amount = value * factor / 10.0;
                    return true;
                }
        }
        return fail(
            MathErrorKind::BadLength, argumentPosition, QStringLiteral("Invalid length %1").arg(quoted(trimmed)));
    }

    bool parseNot(qsizetype here, NodePtr& out)
    {
        skipSpaces();
        if (atEnd() || peek() == u'}' || peek() == u'&')
            return fail(MathErrorKind::NothingToNegate, here, QStringLiteral("“\\not” needs a symbol to negate"));
        NodePtr target;
        if (!parseArgument(target, here, QStringLiteral("\\not")))
            return false;
        if (target->kind == NodeKind::Char) {
            if (const char32_t negation = negated(target->ch)) {
                target->ch = negation;
                out = std::move(target);
                return true;
            }
        }
        out = newNode(NodeKind::Not, here);
        out->atom = target->kind == NodeKind::Char ? target->atom : Atom::Rel;
        out->nucleus = std::move(target);
        return true;
    }

    bool parseTag(qsizetype here, NodePtr& out)
    {
        bool star = false;
        if (!atEnd() && peek() == u'*') {
            star = true;
            ++m_pos;
        }
        QString text;
        if (!readRawArgument(here, QStringLiteral("\\tag"), text))
            return false;
        if (m_tag)
            return fail(MathErrorKind::DuplicateTag, here, QStringLiteral("Only one “\\tag” is allowed per formula"));
        m_tag = newNode(NodeKind::Tag, here);
        m_tag->text = star ? text : QStringLiteral("(") + text + QStringLiteral(")");
        out = nullptr;
        return true;
    }

    bool parseText(const std::string& key, qsizetype here, NodePtr& out)
    {
        skipSpaces();
        const QString owner = QStringLiteral("\\") + QString::fromStdString(key);
        if (atEnd() || peek() != u'{')
            return fail(
                MathErrorKind::MissingArgument, here, QStringLiteral("“%1” needs an argument in braces").arg(owner));
        FontVariant variant = FontVariant::Roman;
        if (key == "textbf")
            variant = FontVariant::Bold;
        else if (key == "textit")
            variant = FontVariant::Italic;
        else if (key == "textsf")
            variant = FontVariant::SansSerif;
        else if (key == "texttt")
            variant = FontVariant::Monospace;
        const qsizetype open = m_pos++;
        out = newNode(NodeKind::Text, here);
        int depth = 0;
        bool lastSpace = false;
        while (true) {
            if (atEnd())
                return fail(MathErrorKind::MissingClosingBrace, open, QStringLiteral("Missing closing brace “}”"));
            const qsizetype at = m_pos;
            const QChar c = peek();
            char32_t ch = 0;
            if (c == u'}') {
                ++m_pos;
                if (depth == 0)
                    break;
                --depth;
                continue;
            }
            if (c == u'{') {
                ++m_pos;
                if (++depth > m_limits.maxDepth)
                    return fail(MathErrorKind::TooDeep, at,
                        QStringLiteral("The formula is nested too deeply (more than %1 levels)")
                            .arg(m_limits.maxDepth));
                continue;
            }
            if (c == u'\\') {
                ++m_pos;
                const QStringView name = readCommandName();
                static const std::pair<const char16_t*, char32_t> escapes[] = {
                    {u"{", '{'},
                    {u"}", '}'},
                    {u"$", '$'},
                    {u"%", '%'},
                    {u"&", '&'},
                    {u"#", '#'},
                    {u"_", '_'},
                    {u" ", ' '},
                    {u"textbackslash", '\\'},
                    {u",", 0x2009},
                    {u"quad", 0x2003},
                    {u"ldots", 0x2026},
                };
                for (const auto& [n, value] : escapes)
                    if (name == QStringView(n))
                        ch = value;
                if (ch == 0)
                    return fail(MathErrorKind::UnknownCommand, at,
                        QStringLiteral("%1 is not allowed inside %2")
                            .arg(quoted(QStringLiteral("\\") + name.toString()), quoted(owner)));
            } else if (c == u'$') {
                return fail(MathErrorKind::UnexpectedCharacter, at,
                    QStringLiteral("Math inside %1 is not supported").arg(quoted(owner)));
            } else {
                ch = readCodePoint();
                if (ch == '~')
                    ch = 0xA0;
                if (ch == '\t' || ch == '\n' || ch == '\r')
                    ch = ' ';
                if (ch < 0x20)
                    return fail(MathErrorKind::UnexpectedCharacter, at,
                        QStringLiteral("Unexpected character U+%1").arg(static_cast<uint>(ch), 4, 16, QChar(u'0')));
            }
            if (ch == ' ') {
                if (lastSpace)
                    continue;
                lastSpace = true;
            } else {
                lastSpace = false;
            }
            const char32_t mapped = mapToAlphabet(ch, variant);
            out->text.append(QString::fromUcs4(&mapped, 1));
        }
        return true;
    }

    bool parseLeftRight(qsizetype here, NodePtr& out)
    {
        out = newNode(NodeKind::Delimited, here);
        out->atom = Atom::Inner;
        char32_t delimiter = 0;
        if (!readDelimiter(here, QStringLiteral("\\left"), delimiter))
            return false;
        out->delimiters.push_back(delimiter);
        while (true) {
            NodePtr segment = newNode(NodeKind::List, m_pos);
            StopReason reason{};
            if (!parseList(*segment, Stop::Right, reason))
                return false;
            out->children.push_back(std::move(segment));
            if (reason == StopReason::End)
                return fail(MathErrorKind::MissingRight, here, QStringLiteral("“\\left” without a matching “\\right”"));
            const qsizetype at = m_pos;
            if (!readDelimiter(at, reason == StopReason::Right ? QStringLiteral("\\right") : QStringLiteral("\\middle"),
                    delimiter))
                return false;
            out->delimiters.push_back(delimiter);
            if (reason == StopReason::Right)
                return true;
        }
    }

    bool parseEnvironment(qsizetype here, NodePtr& out)
    {
        QString name;
        if (!readRawArgument(here, QStringLiteral("\\begin"), name))
            return false;
        name = name.trimmed();
        static const Environment environments[] = {
            {"matrix", 0, 0},
            {"pmatrix", '(', ')'},
            {"bmatrix", '[', ']'},
            {"Bmatrix", '{', '}'},
            {"vmatrix", '|', '|'},
            {"Vmatrix", 0x2016, 0x2016},
            {"smallmatrix", 0, 0},
            {"cases", '{', 0},
            {"rcases", 0, '}'},
            {"aligned", 0, 0},
            {"split", 0, 0},
            {"gathered", 0, 0},
            {"array", 0, 0},
        };
        const std::string key = name.toStdString();
        const Environment* env = nullptr;
        for (const Environment& e : environments)
            if (e.name == key)
                env = &e;
        if (!env)
            return fail(
                MathErrorKind::UnknownEnvironment, here, QStringLiteral("Unknown environment %1").arg(quoted(name)));
        out = newNode(NodeKind::Array, here);
        out->atom = Atom::Inner;
        if (env->left || env->right)
            out->delimiters = {env->left, env->right};
        out->columnGap = 1.0;
        out->cellLevel = MathLevel::Text;
        QString spec;
        const bool aligned = key == "aligned" || key == "split";
        if (aligned) {
            out->alternateAlign = true;
            out->cellLevel = MathLevel::Display;
            out->columnGap = 2.0;
        } else if (key == "gathered") {
            out->cellLevel = MathLevel::Display;
        } else if (key == "cases" || key == "rcases") {
            spec = QStringLiteral("ll");
        } else if (key == "smallmatrix") {
            out->cellLevel = MathLevel::Script;
            out->columnGap = 0.5;
        } else if (key == "array") {
            const qsizetype specPosition = m_pos;
            if (!readRawArgument(here, QStringLiteral("\\begin{array}"), spec))
                return false;
            out->columnRules.push_back(false);
            for (const QChar c : std::as_const(spec)) {
                if (c == u'l' || c == u'c' || c == u'r') {
                    out->columnAlign.append(c);
                    out->columnRules.push_back(false);
                } else if (c == u'|') {
                    out->columnRules.back() = true;
                } else if (!c.isSpace()) {
                    return fail(MathErrorKind::BadColumnSpec, specPosition,
                        QStringLiteral("Unknown column type %1 in the array").arg(quoted(QString(c))));
                }
            }
            if (out->columnAlign.isEmpty())
                return fail(MathErrorKind::BadColumnSpec, specPosition, QStringLiteral("The array has no columns"));
        }
        if (key == "cases" || key == "rcases")
            out->columnAlign = QStringLiteral("ll");

        std::vector<std::vector<NodePtr>> rows(1);
        std::vector<bool> rowRules{false};
        std::vector<double> rowGaps{0};
        int cells = 0;
        while (true) {
            skipSpaces();
            if (rows.back().empty()) {
                while (peekCommand() == u"hline") {
                    m_pos += 6;
                    rowRules.back() = true;
                    skipSpaces();
                }
            }
            if (++cells > m_limits.maxCells)
                return fail(MathErrorKind::TooLarge, here,
                    QStringLiteral("The environment has too many cells (more than %1)").arg(m_limits.maxCells));
            NodePtr cell = newNode(NodeKind::List, m_pos);
            StopReason reason{};
            if (!parseList(*cell, Stop::Cell, reason))
                return false;
            rows.back().push_back(std::move(cell));
            if (!out->columnAlign.isEmpty() && key == "array"
                && static_cast<qsizetype>(rows.back().size()) > out->columnAlign.size())
                return fail(MathErrorKind::TooManyCells, rows.back().back()->position,
                    QStringLiteral("Row %1 has more cells than the array has columns").arg(rows.size()));
            if (reason == StopReason::End)
                return fail(MathErrorKind::MissingEnd, here,
                    QStringLiteral("“\\begin{%1}” without a matching “\\end{%1}”").arg(name));
            if (reason == StopReason::Newline) {
                skipSpaces();
                if (!atEnd() && peek() == u'[') {
                    QString length;
                    const qsizetype at = m_pos;
                    const qsizetype close = m_src.indexOf(u']', m_pos);
                    if (close < 0)
                        return fail(
                            MathErrorKind::MissingClosingBrace, at, QStringLiteral("Missing closing bracket “]”"));
                    length = m_src.mid(m_pos + 1, close - m_pos - 1).toString();
                    m_pos = close + 1;
                    bool ok = false;
                    const QString trimmed = length.trimmed();
                    const double value = trimmed.left(trimmed.size() - 2).toDouble(&ok);
                    const QString unit = trimmed.right(2);
                    if (!ok || (unit != u"em" && unit != u"ex" && unit != u"pt") || value < -100 || value > 100)
                        return fail(
                            MathErrorKind::BadLength, at, QStringLiteral("Invalid length %1").arg(quoted(trimmed)));
                    rowGaps.back() = unit == u"em" ? value : unit == u"ex" ? value * 0.43 : value / 10.0;
                }
                rows.emplace_back();
                rowRules.push_back(false);
                rowGaps.push_back(0);
            }
            if (reason == StopReason::EndEnv) {
                const qsizetype at = m_pos - 4;
                QString endName;
                if (!readRawArgument(at, QStringLiteral("\\end"), endName))
                    return false;
                if (endName.trimmed() != name)
                    return fail(MathErrorKind::MismatchedEnd, at,
                        QStringLiteral("“\\begin{%1}” ended by “\\end{%2}”").arg(name, endName.trimmed()));
                break;
            }
        }
        // A trailing \\ before \end leaves an empty last row, which LaTeX drops.
        if (rows.size() > 1 && rows.back().size() == 1 && rows.back().front()->children.empty()) {
            rows.pop_back();
            const bool lastRule = rowRules.back();
            rowRules.pop_back();
            rowGaps.pop_back();
            if (lastRule)
                rowRules.push_back(true);
        }
        size_t columns = out->columnAlign.size();
        for (const auto& row : rows)
            columns = std::max(columns, row.size());
        out->rows = static_cast<int>(rows.size());
        out->columns = static_cast<int>(columns);
        if (static_cast<long long>(out->rows) * out->columns > m_limits.maxCells)
            return fail(MathErrorKind::TooLarge, here,
                QStringLiteral("The environment has too many cells (more than %1)").arg(m_limits.maxCells));
        if (out->columnAlign.isEmpty())
            for (size_t c = 0; c < columns; ++c)
                out->columnAlign.append(aligned ? (c % 2 == 0 ? u'r' : u'l') : u'c');
        if (out->columnRules.size() != columns + 1)
            out->columnRules.assign(columns + 1, false);
        rowRules.resize(rows.size() + 1, false);
        out->rowRules = std::move(rowRules);
        rowGaps.resize(rows.size(), 0);
        out->rowGaps = std::move(rowGaps);
        for (auto& row : rows) {
            while (row.size() < columns)
                row.push_back(newNode(NodeKind::List, here));
            for (auto& cell : row)
                out->children.push_back(std::move(cell));
        }
        return countNode(here);
    }
};

} // namespace

std::expected<NodePtr, MathError> parseMath(QStringView latex, const ParseLimits& limits)
{
    Parser parser(latex, limits);
    return parser.run();
}

} // namespace lumivarka::mathtype
