/*
 * Turns a string of LaTeX math into a tree of nodes, or into one error with its position.
 * parseList reads items up to the stop its caller names, parseAtom and parseCommand build single
 * items, and these call parseList again for groups, cells, labels and math inside text. They share
 * a cursor, the current font, the depth and node counts and the first error; false means that fail
 * has recorded that error, and callers hand it up. Node fields change meaning with the kind: a
 * fraction keeps its numerator in nucleus and its denominator in sup.
 */
#include "mathtype/MathParser.h"

#include "mathtype/MathSymbols.h"

#include <QColor>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace lumivarka::mathtype {

namespace {

// Where a list stops: the end of the input, a closing brace, the "]" of an
// optional argument, \right or \middle inside \left, or a cell boundary inside
// an environment (or the "}" of \substack), the closing "$" of math inside text, or a
// line break of a display at the top level.
enum class Stop { End, Brace, Bracket, Right, Cell, CellBrace, Dollar, Lines, Label };

// What in fact ended a list. It is kept apart from Stop because one stop allows several endings: a
// Cell can end at Ampersand, Newline, EndEnv, Arrow or, when the text runs out, End. Callers may
// look at it after parseList returned true; after a failure it means nothing.
enum class StopReason { End, Brace, Bracket, Right, Middle, Ampersand, Newline, EndEnv, Dollar, Arrow, Label };

// What \over and its siblings put around the two halves.
struct Infix {
    // Doubles as the mark that an infix command was seen: -1 means none so far, and from 0 on a
    // second one in the same list is refused.
    qsizetype position = -1;
    // Whether the fraction has a line; of the five infix commands only \over sets it.
    bool rule = true;
    char32_t left = 0;
    char32_t right = 0;
    QString name;
    // Holds the items read before the command. What follows gathers in the list itself, until
    // parseList folds the two halves into one fraction.
    std::vector<NodePtr> numerator;
};

QString quoted(QStringView s)
{
    return QStringLiteral("“%1”").arg(s);
}

// A row of the matrix table in parseEnvironment. Zero on both sides, as for matrix, means that no
// delimiters are set.
struct Environment {
    std::string_view name;
    char32_t left;
    char32_t right;
};

// Holds the state of one parse. It keeps a view of the source and not a copy, so the text must
// outlive the object. Cursor, counts and tag are not reset, so one object serves one call of run.
class Parser {
public:
    Parser(QStringView src, const ParseLimits& limits)
        : m_src(src)
        , m_limits(limits)
    {
    }

    std::expected<NodePtr, MathError> run()
    {
        // Tested before anything is read, so the error can point at the first character beyond the
        // limit. The size counts UTF-16 units, which means that a character outside the basic
        // plane counts as two.
        if (m_src.size() > m_limits.maxLength)
            return std::unexpected(error(MathErrorKind::TooLong, m_limits.maxLength,
                QStringLiteral("The formula is too long (more than %1 characters)").arg(m_limits.maxLength)));
        // A display may break its lines with \\ at the top level: the lines are
        // then centred one below the other, like gather.
        NodePtr list = newNode(NodeKind::List, 0);
        StopReason reason{};
        if (!parseList(*list, Stop::Lines, reason))
            return std::unexpected(*m_error);
        if (reason != StopReason::End) {
            NodePtr grid = newNode(NodeKind::Array, 0);
            ArraySpec& spec = *grid->array;
            spec.rowGaps.push_back(0);
            grid->children.push_back(std::move(list));
            while (reason != StopReason::End) {
                // The gap belongs to the line above the break: in a \\[1em] b the entry for a
                // becomes 1 and the one for b stays 0. This works because an entry is added
                // together with its line, so back() is the line that has just ended.
                if (!readRowGap(spec.rowGaps.back()))
                    return std::unexpected(*m_error);
                NodePtr line = newNode(NodeKind::List, m_pos);
                if (!parseList(*line, Stop::Lines, reason))
                    return std::unexpected(*m_error);
                grid->children.push_back(std::move(line));
                spec.rowGaps.push_back(0);
            }
            spec.rows = static_cast<int>(grid->children.size());
            spec.columns = 1;
            spec.columnAlign = QStringLiteral("c");
            spec.cellLevel = MathLevel::Display;
            // Rules are counted at the edges and not at the cells: 1 column has 2 edges, and 3
            // lines have 4.
            spec.columnRules.assign(2, false);
            spec.rowRules.assign(grid->children.size() + 1, false);
            list = newNode(NodeKind::List, 0);
            list->children.push_back(std::move(grid));
        }
        // The tag goes last, wherever it stood in the source, and it is added to the outer list
        // after the grid was wrapped, so it belongs to the formula and not to one of its lines.
        if (m_tag)
            list->children.push_back(std::move(m_tag));
        return list;
    }

private:
    QStringView m_src;
    ParseLimits m_limits;
    // Index into m_src in UTF-16 units. After a failure it stays where the parse stopped and is
    // not wound back.
    qsizetype m_pos = 0;
    // Current nesting, raised and lowered by DepthGuard alone; enter compares it with the limit
    // beforehand.
    int m_depth = 0;
    // Nodes made so far. The count is not lowered when a node is thrown away, for example the
    // empty text run that parseText replaces after math, so it can exceed the size of the final
    // tree.
    int m_nodes = 0;
    // The font charNode applies to new characters. parseWithFont sets it for one argument, an old
    // switch such as \bf for the rest of its list, and math inside text starts again from Default.
    FontVariant m_font = FontVariant::Default;
    // Set while the argument of \operatorname is read, where parseAtom keeps the characters - * /
    // and . as they were typed.
    bool m_inOperatorName = false;
    // The depth at which "@" starts an arrow of a commutative diagram; -1 outside one.
    int m_diagramDepth = -1;
    // The character that ends an arrow's label (">" in @>label>>).
    QChar m_labelEnd;
    // Filled by parseTag through m_tagSlot, and moved into the tree by run once the whole formula
    // has been read.
    NodePtr m_tag;
    // Where \tag puts its node: the formula's tag, or the current row's in align and gather.
    NodePtr* m_tagSlot = &m_tag;
    // Holds the first error alone. A method that returns false must have set it through fail,
    // because run reads it without a test.
    std::optional<MathError> m_error;

    MathError error(MathErrorKind kind, qsizetype position, const QString& message) const
    {
        return MathError{kind, position, message};
    }

    // Returns false so that a caller can record the error and leave in one statement. A later call
    // does not replace the first error, which is the one nearest to the cause.
    bool fail(MathErrorKind kind, qsizetype position, const QString& message)
    {
        if (!m_error)
            m_error = error(kind, position, message);
        return false;
    }

    // Counts the node but does not test the limit, as it has no way to report an error; countNode
    // does that at points where the parse can stop. An Array node gets its ArraySpec here, so code
    // that fills one may use array without a null test.
    NodePtr newNode(NodeKind kind, qsizetype position)
    {
        ++m_nodes;
        auto node = std::make_unique<Node>();
        node->kind = kind;
        if (kind == NodeKind::Array)
            node->array = std::make_unique<ArraySpec>();
        node->position = position;
        return node;
    }

    // Compares the count with the limit after the nodes were made, so the count may pass maxNodes
    // by those created since the last check. parseListBody calls it once per item, which stops
    // long flat input as well as nested input.
    bool countNode(qsizetype position)
    {
        if (m_nodes > m_limits.maxNodes)
            return fail(MathErrorKind::TooLarge, position,
                QStringLiteral("The formula is too large (more than %1 parts)").arg(m_limits.maxNodes));
        return true;
    }

    // Raises the depth for the scope it lives in and lowers it on the way out, early error returns
    // included. It does not test the limit itself, so enter has to be called first.
    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser)
            : p(parser)
        {
            ++p.m_depth;
        }
        ~DepthGuard() { --p.m_depth; }
    };

    // With maxDepth at 3, the depths 0, 1 and 2 may still go one level down and depth 3 may not.
    // The test comes before the guard is made, so a refused level is not counted. This is what
    // keeps nested input from using up the call stack.
    bool enter(qsizetype position)
    {
        if (m_depth >= m_limits.maxDepth)
            return fail(MathErrorKind::TooDeep, position,
                QStringLiteral("The formula is nested too deeply (more than %1 levels)").arg(m_limits.maxDepth));
        return true;
    }

    bool atEnd() const { return m_pos >= m_src.size(); }
    // The null character at the end lets callers compare without a bounds test first, as it equals
    // none of the marks they look for.
    QChar peek() const { return atEnd() ? QChar() : m_src[m_pos]; }

    // Needs m_pos inside the text. A surrogate pair moves the cursor by two units and gives one
    // code point; a lone surrogate comes back as its own value, between D800 and DFFF, which
    // parseAtom then rejects.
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
        // Letters count only in ASCII, so in \alphaé the name ends after alpha and the accented
        // letter is an item of its own. Anything else gives a name of one character, which is how
        // \, and \{ are read.
        if (m_src[m_pos].isLetter() && m_src[m_pos].unicode() < 128) {
            while (!atEnd() && m_src[m_pos].unicode() < 128 && m_src[m_pos].isLetter())
                ++m_pos;
        } else {
            readCodePoint();
        }
        return m_src.mid(start, m_pos - start);
    }

    static std::string ascii(QStringView name) { return name.toString().toStdString(); }

    // Looks at the command under the cursor without moving, for callers that must know whether it
    // ends their list before they take it. The result leaves out the backslash, hence the steps of
    // 1 + name.size() where a command is taken. It is empty both when no backslash follows and
    // when a backslash is the last character.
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
        // An old font switch (\\rm) holds to the end of the group it is in.
        const FontVariant groupFont = m_font;
        // The body reports an infix command through this record instead of building the fraction,
        // since the denominator is complete only when the list has ended.
        Infix infix;
        const bool parsed = parseListBody(list, stop, reason, infix);
        // The font goes back before the result is looked at, so the error path restores it too. A
        // switch such as \bf thus reaches across \over into the denominator, but not past the end
        // of the group.
        m_font = groupFont;
        if (!parsed)
            return false;
        // Folds a \over b: what was set aside becomes the numerator in nucleus, what the list
        // holds now becomes the denominator in sup, and the list keeps the fraction as its single
        // child. Either half may be empty, as in {\over b}.
        if (infix.position >= 0) {
            NodePtr fraction = newNode(NodeKind::Fraction, infix.position);
            fraction->flag = infix.rule;
            // For \over and \atop both sides are 0 and the vector is left alone, so no pair of
            // zeros is stored.
            if (infix.left || infix.right)
                fraction->delimiters = {infix.left, infix.right};
            fraction->nucleus = newNode(NodeKind::List, infix.position);
            fraction->nucleus->children = std::move(infix.numerator);
            fraction->sup = newNode(NodeKind::List, infix.position);
            fraction->sup->children = std::move(list.children);
            list.children.clear();
            list.children.push_back(std::move(fraction));
        }
        chooseDots(list);
        return countNode(m_pos);
    }

    // amsmath's \dots: centred dots before a binary operator or a relation, low dots otherwise.
    static void chooseDots(Node& list)
    {
        // Looks one item ahead of a \dots, which parseCommand has marked with mode 1; a character
        // without that mark keeps its form.
        for (size_t i = 0; i < list.children.size(); ++i) {
            Node& node = *list.children[i];
            if (node.kind != NodeKind::Char || node.mode != 1)
                continue;
            if (i + 1 < list.children.size()) {
                const Node& next = *list.children[i + 1];
                // For a symbol with scripts the class is read from the symbol beneath them, so in
                // \dots +_n the plus still counts as binary. A \dots at the end of the list has no
                // neighbour and stays low.
                const Node& core = next.kind == NodeKind::Scripts && next.nucleus ? *next.nucleus : next;
                if (core.atom == Atom::Bin || core.atom == Atom::Rel
                    || (core.atom == Atom::Op && core.kind == NodeKind::Char))
                    node.ch = 0x22EF;
            }
        }
    }

    // The loop behind the lists. A turn skips spaces and then tests in a fixed order: characters
    // that may end the list, scripts and primes that attach to the item before, commands that act
    // on the list as a whole, and last an ordinary atom. A terminator that does not fit the stop
    // is an error here, so an inner list cannot swallow the end of an outer one. The depth is not
    // raised here; callers that nest have done so.
    bool parseListBody(Node& list, Stop stop, StopReason& reason, Infix& infix)
    {
        // One past the opening mark, so listStart - 1 puts the error on the {, [ or $ that was
        // left open.
        const qsizetype listStart = m_pos;
        while (true) {
            skipSpaces();
            if (!countNode(m_pos))
                return false;
            if (atEnd()) {
                // Running out of text is a normal end for End and Lines. Right and Cell hand End
                // back because the position to report, that of \left or \begin, is known to their
                // callers; the other stops report the error from here.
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
                case Stop::CellBrace:
                    return fail(
                        MathErrorKind::MissingClosingBrace, listStart - 1, QStringLiteral("Missing closing brace “}”"));
                case Stop::Dollar:
                    return fail(MathErrorKind::MissingDollar, listStart - 1, QStringLiteral("Missing closing “$”"));
                case Stop::Lines:
                    reason = StopReason::End;
                    return true;
                case Stop::Label:
                    return fail(MathErrorKind::MissingArgument, listStart - 1,
                        QStringLiteral("The arrow label needs its closing “%1”").arg(m_labelEnd));
                }
            }
            const qsizetype here = m_pos;
            const QChar c = peek();
            if (c == u'$' && stop == Stop::Dollar) {
                ++m_pos;
                reason = StopReason::Dollar;
                return true;
            }
            // Math inside text cannot close the brace of the text, so for \text{a $b} the error
            // names the missing dollar and not the brace.
            if (c == u'}' && stop == Stop::Dollar)
                return fail(MathErrorKind::MissingDollar, listStart - 1, QStringLiteral("Missing closing “$”"));
            if (c == u'}') {
                if (stop == Stop::Brace || stop == Stop::CellBrace) {
                    ++m_pos;
                    reason = StopReason::Brace;
                    return true;
                }
                return fail(MathErrorKind::UnexpectedClosingBrace, here, QStringLiteral("Unexpected “}”"));
            }
            // Elsewhere a ] is an ordinary character and falls through to parseAtom. In an
            // optional argument the first ] at this level ends it, so an index that contains one
            // needs braces: \sqrt[{a]}]{x}.
            if (c == u']' && stop == Stop::Bracket) {
                ++m_pos;
                reason = StopReason::Bracket;
                return true;
            }
            // The test applies to the label's own list, not to groups in it, which are read with
            // Stop::Brace. So @>{a>b}>> has the label a>b above the arrow and an empty one below.
            if (stop == Stop::Label && c == m_labelEnd) {
                ++m_pos;
                reason = StopReason::Label;
                return true;
            }
            // The depth has to match as well, since a matrix nested in the diagram also reads its
            // cells with Stop::Cell, and there an @ starts no arrow.
            if (c == u'@' && stop == Stop::Cell && m_depth == m_diagramDepth) {
                ++m_pos;
                reason = StopReason::Arrow;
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
                if (stop == Stop::Cell || stop == Stop::CellBrace) {
                    ++m_pos;
                    reason = StopReason::Ampersand;
                    return true;
                }
                return fail(MathErrorKind::MisplacedAlignment, here,
                    QStringLiteral("“&” is only allowed inside a matrix or an alignment"));
            }
            if (c == u'\\') {
                const QStringView name = peekCommand();
                // A line break is refused inside braces and between \left and \right, because it
                // would have to end those lists as well as the row.
                if (name == u"\\" || (name.size() == 7 && name == u"newline")) {
                    if (stop == Stop::Cell || stop == Stop::CellBrace || stop == Stop::Lines) {
                        m_pos += 1 + name.size();
                        reason = StopReason::Newline;
                        return true;
                    }
                    return fail(MathErrorKind::MisplacedNewline, here,
                        QStringLiteral("“\\\\” is only allowed inside a matrix or an alignment"));
                }
                // These end a segment only if it is the innermost open list. In \left( {a \right)
                // the group meets \right first, and the error is raised there.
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
                    if (stop == Stop::Label)
                        return fail(MathErrorKind::MissingArgument, listStart - 1,
                            QStringLiteral("The arrow label needs its closing “%1”").arg(m_labelEnd));
                    if (stop == Stop::Cell) {
                        // Four characters, the backslash and end. parseCells and parseDiagram
                        // subtract the same 4 to place errors about the name that follows.
                        m_pos += 4;
                        reason = StopReason::EndEnv;
                        return true;
                    }
                    return fail(
                        MathErrorKind::UnexpectedEnd, here, QStringLiteral("“\\end” without a matching “\\begin”"));
                }
                // The switch makes no node. It changes the font for the characters read after it,
                // and parseList undoes it when the list ends.
                if (const std::optional<FontVariant> font = oldFontSwitch(name)) {
                    m_pos += 1 + name.size();
                    m_font = *font;
                    continue;
                }
                if (isInfixName(name)) {
                    // a \over b \over c has no single reading, so the second command is an error.
                    // {a \over b} \over c works, because the braces give the first command a list
                    // and an Infix record of its own.
                    if (infix.position >= 0)
                        return fail(MathErrorKind::AmbiguousFraction, here,
                            QStringLiteral("Ambiguous “\\%1” after “%2”: put one of them in braces")
                                .arg(name.toString(), infix.name));
                    m_pos += 1 + name.size();
                    infix.position = here;
                    infix.name = QStringLiteral("\\") + name.toString();
                    infix.rule = name == u"over";
                    // Sides that stay 0 mean no delimiter, which is the case for \over and \atop.
                    // n \choose k therefore comes out as a fraction without a line, between
                    // parentheses.
                    infix.left = name == u"choose" ? '(' : name == u"brack" ? '[' : name == u"brace" ? '{' : 0;
                    infix.right = name == u"choose" ? ')' : name == u"brack" ? ']' : name == u"brace" ? '}' : 0;
                    // From here on the same list collects the denominator. As it is empty now, a
                    // script right after the command cannot attach to the last item of the
                    // numerator.
                    infix.numerator = std::move(list.children);
                    list.children.clear();
                    continue;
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
                    // Without a nucleus a ColorSwitch colours what follows it, while \textcolor
                    // gives the same kind of node a nucleus and colours just that.
                    NodePtr node = newNode(NodeKind::ColorSwitch, here);
                    node->color = rgb;
                    list.children.push_back(std::move(node));
                    continue;
                }
            }
            NodePtr atom;
            if (!parseAtom(atom))
                return false;
            // Commands such as \label and \tag succeed without making a node, so a null atom is
            // passed over and is no error.
            if (atom)
                list.children.push_back(std::move(atom));
        }
    }

    // Ordinary commands run through this test too, so names are sorted out by length and first
    // letter before they are compared. The bounds 4 and 6 fit over and choose; a longer name in
    // the switch would need a wider bound.
    static bool isInfixName(QStringView name)
    {
        if (name.size() < 4 || name.size() > 6)
            return false;
        switch (name[0].unicode()) {
        case u'o':
            return name == u"over";
        case u'a':
            return name == u"atop";
        case u'c':
            return name == u"choose";
        case u'b':
            return name == u"brack" || name == u"brace";
        default:
            return false;
        }
    }

    // Acts on the item before the command. If scripts came first, as in \sum_a\limits, the
    // existing Scripts node gets the setting. Otherwise the operator is wrapped in a Scripts node
    // that has no scripts yet, and a following _ or ^ finds that node through scriptsOfLast. The
    // value is 1 for \limits and -1 for \nolimits.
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

    // Finds or makes the node a script belongs to. In x_1^2 the _ wraps x in a Scripts node, and
    // the ^ then finds that node at the end of the list and fills its other side. At the start of
    // a list, or after a space, colour or style switch, the node gets no nucleus; parseSideset
    // relies on this form.
    Node& scriptsOfLast(Node& list, qsizetype position)
    {
        Node* last = list.children.empty() ? nullptr : list.children.back().get();
        // \overset{a}{b}^2 puts the 2 beside the stack, not above it.
        if (last && last->kind == NodeKind::Scripts && last->mode != 1)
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
        // The reference stays valid while the argument is read, since the node lives on the heap
        // and the argument goes into a variable of its own, not into this list.
        Node& scripts = scriptsOfLast(list, here);
        NodePtr& slot = superscript ? scripts.sup : scripts.sub;
        // Primes already sit in the superscript: x'^2 joins them like TeX does.
        const bool joinPrimes = superscript && slot && slot->kind == NodeKind::List && slot->flag;
        // Catches x^a^b. Once a ^ has joined the primes, as in x'^2, their flag is cleared, so one
        // more ^ or prime is a double superscript too.
        if (slot && !joinPrimes) {
            if (superscript)
                return fail(MathErrorKind::DoubleSuperscript, here, QStringLiteral("Double superscript"));
            return fail(MathErrorKind::DoubleSubscript, here, QStringLiteral("Double subscript"));
        }
        skipSpaces();
        // Tested ahead of parseArgument so that the message speaks of a missing script. It also
        // stops x^_a, where the second mark would otherwise look for something to attach to.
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

    // Takes a run of primes in one go. Five primes become a quadruple and a single one, since the
    // inner loop stops at 4 and the outer loop starts again. A superscript that is no open run of
    // primes is refused, so x^2' is an error while x'^2 is accepted.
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
        // Runs of primes take the font's double, triple and quadruple prime, which
        // sit closer together than single primes side by side.
        static constexpr char32_t primes[] = {0x2032, 0x2033, 0x2034, 0x2057};
        while (!atEnd() && peek() == u'\'') {
            int run = 0;
            const qsizetype start = m_pos;
            while (run < 4 && !atEnd() && peek() == u'\'') {
                ++run;
                ++m_pos;
            }
            NodePtr prime = newNode(NodeKind::Char, start);
            // The outer test has already seen a prime, so run is 1 to 4 and the index 0 to 3.
            prime->ch = primes[run - 1];
            scripts.sup->children.push_back(std::move(prime));
            // Checked inside the loop, because a long run of primes makes many nodes without going
            // back to parseListBody.
            if (!countNode(start))
                return false;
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
        // parseGroup raises the depth itself, so this path leaves before the enter below;
        // otherwise a braced argument would count as two levels.
        if (peek() == u'{')
            return parseGroup(out);
        if (peek() == u'\\') {
            // These commands end or change a list around the argument and cannot be the argument,
            // so the error is reported at the command that lacks one.
            const QStringView name = peekCommand();
            if (name == u"\\" || name == u"right" || name == u"middle" || name == u"end" || name == u"limits"
                || name == u"nolimits")
                return fail(
                    MathErrorKind::MissingArgument, ownerPosition, QStringLiteral("“%1” needs an argument").arg(owner));
        }
        if (peek() == u'^' || peek() == u'_' || peek() == u'\'')
            return fail(
                MathErrorKind::MissingArgument, ownerPosition, QStringLiteral("“%1” needs an argument").arg(owner));
        // An argument without braces is one level deeper all the same (\sqrt\sqrt x).
        if (!enter(m_pos))
            return false;
        DepthGuard guard(*this);
        if (!parseAtom(out))
            return false;
        // A command that makes no node, such as \label, is replaced by an empty list. Success
        // therefore means that out is not null, and callers use it without a test.
        if (!out)
            out = newNode(NodeKind::List, m_pos);
        return true;
    }

    // Needs the cursor on the opening brace, whose position the list keeps for later errors. The
    // closing brace is consumed by parseListBody.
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

    // The optional [length] after \\, in em.
    bool readRowGap(double& gap)
    {
        skipSpaces();
        if (atEnd() || peek() != u'[')
            return true;
        const qsizetype at = m_pos;
        const qsizetype close = m_src.indexOf(u']', m_pos);
        if (close < 0)
            return fail(MathErrorKind::MissingClosingBrace, at, QStringLiteral("Missing closing bracket “]”"));
        const QString trimmed = m_src.mid(m_pos + 1, close - m_pos - 1).toString().trimmed();
        m_pos = close + 1;
        if (!lengthFromText(trimmed, gap) || gap < -100 || gap > 100)
            return fail(MathErrorKind::BadLength, at, QStringLiteral("Invalid length %1").arg(quoted(trimmed)));
        return true;
    }

    // A TeX length ("2em", "-3mu", "1.5 pt") in em, absolute units at 10 pt.
    static bool lengthFromText(const QString& text, double& em)
    {
        const QString trimmed = text.trimmed();
        // Splits the text at the first character that cannot belong to the number: "1.5 pt" gives
        // 1.5 and pt, hence 0.15 em, and "-3mu" gives -3/18, about -0.167 em. em is written on
        // success alone, so after a failure the caller still has its old value.
        qsizetype split = 0;
        while (split < trimmed.size()
            && (trimmed[split].isDigit() || trimmed[split] == u'.' || trimmed[split] == u'-' || trimmed[split] == u'+'))
            ++split;
        bool ok = false;
        double value = trimmed.left(split).toDouble(&ok);
        // A bare minus counts as minus one, so "-em" is -1 em. Text with neither a number nor that
        // sign fails.
        if (!ok && split > 0 && trimmed.left(split) == u"-")
            value = -1, ok = true;
        const QString unit = trimmed.mid(split).trimmed();
        // The second table holds points per unit, and its results are divided by 10 below: 1cm is
        // 72.27 / 2.54, about 28.45 pt, and so 2.845 em.
        static const std::pair<const char16_t*, double> relative[] = {{u"em", 1.0}, {u"ex", 0.43}, {u"mu", 1.0 / 18}};
        static const std::pair<const char16_t*, double> absolute[] = {{u"pt", 1.0}, {u"bp", 72.27 / 72},
            {u"mm", 72.27 / 25.4}, {u"cm", 72.27 / 2.54}, {u"in", 72.27}, {u"pc", 12}, {u"px", 72.27 / 96}};
        if (!ok || !(value > -1000 && value < 1000))
            return false;
        for (const auto& [u, factor] : relative)
            if (unit == QStringView(u)) {
                em = value * factor;
                return true;
            }
        for (const auto& [u, factor] : absolute)
            if (unit == QStringView(u)) {
                em = value * factor / 10.0;
                return true;
            }
        return false;
    }

    // Leaves out null when no [ follows. A radical without an index thus differs from one with an
    // empty [], which gets a list without children.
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
        // Inner braces are balanced, so {a{b}c} is one argument: the first closing brace takes
        // depth from 1 to 0, and the second, met at 0, ends the argument.
        int depth = 0;
        const qsizetype start = m_pos;
        while (!atEnd()) {
            const QChar c = m_src[m_pos];
            // A backslash takes the next character with it, so \} does not close the argument.
            // {a\}b} gives a\}b, with the backslash kept.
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

    // Accepts what QColor understands, such as names and #rrggbb, and also six hex digits without
    // the #: ff8000 fails as a name, passes as a base 16 number and is tried again as #ff8000. The
    // retry is limited to six characters, so fff alone stays unknown.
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
        // Words in \mathit set like text, without each letter's italic correction.
        node->flag = isMathLetter(ch) && (m_font == FontVariant::Default || m_font == FontVariant::BoldItalic);
        // In the bold italic font, a character that is no math letter is mapped to plain bold
        // instead, so one \bm argument can mix two alphabets.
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
        // Control characters, the replacement character and lone surrogates are refused here. The
        // code is padded to four hex digits, so the value 7 is shown as U+0007.
        if (ch < 0x20 || ch == 0xFFFD || (ch >= 0xD800 && ch <= 0xDFFF))
            return fail(MathErrorKind::UnexpectedCharacter, here,
                QStringLiteral("Unexpected character U+%1").arg(static_cast<uint>(ch), 4, 16, QChar(u'0')));
        if (m_inOperatorName && (ch == '-' || ch == '*' || ch == '/' || ch == '.')) {
            // An operator's name is a word: a hyphen, not a minus sign.
            out = charNode(ch, Atom::Ord, here);
            return true;
        }
        // A typed hyphen becomes the minus sign U+2212 and a typed star the operator U+2217, both
        // binary. Other characters stay as they are and take their class from atomOfCharacter.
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

    // Gives 0 for a dot, which stands for no delimiter. From findDelimiterCommand the same 0 means
    // an unknown name, so the command branch has to turn it into an error before it returns.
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
        // As delimiters, < and > stand for the angle brackets U+27E8 and U+27E9, so \left< x
        // \right> needs no command names.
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

    // Plain TeX's font declarations, set as the \\math… form of each.
    static std::optional<FontVariant> oldFontSwitch(QStringView name)
    {
        static const std::pair<QStringView, FontVariant> switches[] = {
            {u"rm", FontVariant::Roman},
            {u"bf", FontVariant::Bold},
            {u"it", FontVariant::Italic},
            {u"sf", FontVariant::SansSerif},
            {u"tt", FontVariant::Monospace},
            {u"cal", FontVariant::Script},
        };
        for (const auto& [switchName, variant] : switches)
            if (name == switchName)
                return variant;
        return std::nullopt;
    }

    // The new font replaces the outer one and does not combine with it: in \mathbf{a \mathit{b}}
    // the b is italic and not bold italic. The saved font comes back even if the argument fails.
    bool parseWithFont(FontVariant font, qsizetype position, const QString& owner, NodePtr& out)
    {
        const FontVariant saved = m_font;
        m_font = font;
        const bool ok = parseArgument(out, position, owner);
        m_font = saved;
        return ok;
    }

    // Asks the tables of symbols, operators and accents first, so an entry there takes precedence
    // over a branch below. The cursor is already past the name. Names that match nothing go on to
    // parseMore, which reports the unknown ones. Success with out still null is valid and means
    // that the command sets nothing where it stands.
    bool parseCommand(QStringView name, qsizetype here, NodePtr& out)
    {
        const std::string key = ascii(name);
        const QString owner = QStringLiteral("\\") + name.toString();

        if (const SymbolInfo* symbol = findSymbol(key)) {
            // The name has to match as well as the character, so another command for the same
            // arrow stays without the extra spaces.
            if (symbol->ch >= 0x27F8 && symbol->ch <= 0x27FA
                && (key == "implies" || key == "impliedby" || key == "iff")) {
                // amsmath's wide arrows carry a thick space on each side of their own.
                out = newNode(NodeKind::List, here);
                out->atom = Atom::Rel;
                out->children.push_back(spaceNode(5, here));
                out->children.push_back(charNode(symbol->ch, Atom::Rel, here));
                out->children.push_back(spaceNode(5, here));
                return true;
            }
            out = charNode(symbol->ch, symbol->atom, here);
            // The mark goes to \dots alone, since chooseDots may replace the character. A command
            // that asks for U+2026 under another name keeps it.
            if (symbol->ch == 0x2026 && key == "dots")
                out->mode = 1;
            return true;
        }
        if (const OperatorInfo* op = findOperator(key)) {
            out = newNode(NodeKind::OpName, here);
            out->atom = Atom::Op;
            out->text = QString::fromLatin1(op->text.data(), static_cast<qsizetype>(op->text.size()));
            // Two-word names keep a thin space between the words.
            if (key.starts_with("lim") && key.size() > 3)
                out->text.insert(3, QChar(0x2009));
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
            if (key == fontName) {
                if (!parseWithFont(variant, here, owner, out))
                    return false;
                // \mathcal{F} is the letter itself, so that its scripts kern like a letter's.
                if (out->kind == NodeKind::List && out->atom == Atom::Ord && out->children.size() == 1
                    && out->children.front()->kind == NodeKind::Char) {
                    // The test for Ord above spares a list that has been given a class, as in
                    // \mathbf\mathrel{x}; taking out its only child would lose that class.
                    NodePtr only = std::move(out->children.front());
                    out = std::move(only);
                }
                return true;
            }

        // Widths in mu, 18 to the em, so "\," is 3/18 or about 0.167 em and \qquad is 2 em.
        // Negative entries pull the neighbours together.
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
                out = spaceNode(mu, here);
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
                // The class is set on a list, so a bare argument gets one around it: \mathrel x
                // changes the class of the whole and leaves the node of x as it was.
                if (out->kind != NodeKind::List) {
                    NodePtr wrap = newNode(NodeKind::List, here);
                    wrap->children.push_back(std::move(out));
                    out = std::move(wrap);
                }
                out->atom = atom;
                out->flag = false;
                // \mathop starts out with limits. As its class is Op, applyLimits accepts it, and
                // a following \nolimits can change this.
                out->limits = atom == Atom::Op ? 1 : 0;
                return true;
            }
        static const std::pair<std::string_view, double> bigs[] = {
            {"big", 1.2},
            {"Big", 1.8},
            {"bigg", 2.4},
            {"Bigg", 3.0},
        };
        // Tests the prefix and then what is left of the name. \biggl starts with big too, but the
        // rest, gl, is no suffix, so the loop goes on to bigg and finds l. A bare name stays Ord;
        // l, r and m make it Open, Close and Rel.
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
            // The first letter tells the style: d and c force display, t forces text. frac and
            // binom begin with f and b, so their level is not forced.
            if (key[0] == 'd' || key[0] == 'c') {
                out->forcedLevel = true;
                out->level = MathLevel::Display;
            } else if (key[0] == 't') {
                out->forcedLevel = true;
                out->level = MathLevel::Text;
            }
            // The numerator goes to nucleus and the denominator to sup, as for the infix form in
            // parseList. The && reads them in source order and stops at the first that fails.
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
            // limits puts the first argument straight above or below the second. mode 1 marks the
            // stack as closed, so scriptsOfLast makes a new node for a script that follows.
            out->limits = 1;
            out->mode = 1;
            NodePtr first;
            if (!parseArgument(first, here, owner) || !parseArgument(out->nucleus, here, owner))
                return false;
            (key == "underset" ? out->sub : out->sup) = std::move(first);
            out->atom = key == "stackrel" ? Atom::Rel : Atom::Ord;
            // \overset{!}{=} is still a relation: the class comes from the symbol below.
            const Node* base = out->nucleus.get();
            if (base->kind == NodeKind::List && base->children.size() == 1)
                base = base->children.front().get();
            // A base of several items leaves the class at Ord: \overset{a}{=} is a relation,
            // \overset{a}{x=y} is not.
            if (key != "stackrel" && base->kind == NodeKind::Char)
                out->atom = base->atom;
            return true;
        }
        if (key == "not")
            return parseNot(here, out);
        if (key == "sideset")
            return parseSideset(here, owner, out);
        if (key == "operatorname" || key == "operatornamewithlimits") {
            bool star = false;
            if (!atEnd() && peek() == u'*') {
                star = true;
                ++m_pos;
            }
            out = newNode(NodeKind::OpName, here);
            out->atom = Atom::Op;
            out->limits = (star || key == "operatornamewithlimits") ? 1 : 0;
            // The old value is kept and not just cleared afterwards, because operator names can
            // nest. It goes back before ok is tested, so a failure restores it too.
            const bool outer = std::exchange(m_inOperatorName, true);
            const bool ok = parseWithFont(FontVariant::Roman, here, owner, out->nucleus);
            m_inOperatorName = outer;
            if (!ok)
                return false;
            // \operatorname g: the name is the one letter.
            if (out->nucleus->kind != NodeKind::List) {
                NodePtr word = newNode(NodeKind::List, here);
                word->children.push_back(std::move(out->nucleus));
                out->nucleus = std::move(word);
            }
            return true;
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
        if (key == "hspace" || key == "mspace" || key == "kern" || key == "mkern" || key == "hskip" || key == "mskip") {
            if ((key == "hspace") && !atEnd() && peek() == u'*')
                ++m_pos;
            return parseLength(here, owner, out);
        }
        if (key == "begin")
            return parseEnvironment(here, out);
        if (key == "tag")
            return parseTag(here, out);
        // The name is read past and dropped, and out stays null, so nothing is set. \nonumber and
        // \notag below leave no trace either.
        if (key == "label") {
            QString ignored;
            return readRawArgument(here, owner, ignored);
        }
        if (key == "nonumber" || key == "notag")
            return true;
        return parseMore(key, owner, here, out);
    }

    NodePtr spaceNode(double mu, qsizetype position)
    {
        NodePtr node = newNode(NodeKind::Space, position);
        node->amount = mu / 18.0;
        return node;
    }

    // The upright word of \bmod, \pmod and \mod, as an ordinary atom.
    NodePtr wordNode(const QString& word, qsizetype position)
    {
        NodePtr node = newNode(NodeKind::OpName, position);
        node->atom = Atom::Ord;
        node->text = word;
        return node;
    }

    // Unlike charNode, this ignores the current font, so the parentheses of \pmod and the strut
    // character are the same inside \mathbf.
    NodePtr charAt(char32_t ch, Atom atom, qsizetype position)
    {
        NodePtr node = newNode(NodeKind::Char, position);
        node->ch = ch;
        node->atom = atom;
        return node;
    }

    // Continues the search of parseCommand and ends it: a name that matches nothing here is
    // reported as unknown. A name handled by parseCommand does not get this far.
    bool parseMore(const std::string& key, const QString& owner, qsizetype here, NodePtr& out)
    {
        // Factors relative to normalsize. From large on, an entry is 1.2 times the one before,
        // rounded to three decimals: 1.2, 1.44, 1.728, 2.074, 2.488.
        static const std::pair<std::string_view, double> sizes[] = {
            {"tiny", 0.5},
            {"scriptsize", 0.7},
            {"footnotesize", 0.8},
            {"small", 0.9},
            {"normalsize", 1.0},
            {"large", 1.2},
            {"Large", 1.44},
            {"LARGE", 1.728},
            {"huge", 2.074},
            {"Huge", 2.488},
        };
        for (const auto& [sizeName, factor] : sizes)
            if (key == sizeName) {
                out = newNode(NodeKind::SizeSwitch, here);
                out->amount = factor;
                return true;
            }
        if (key == "bmod") {
            out = newNode(NodeKind::List, here);
            out->children.push_back(spaceNode(5, here));
            out->children.push_back(wordNode(QStringLiteral("mod"), here));
            out->children.push_back(spaceNode(5, here));
            return true;
        }
        if (key == "pmod" || key == "mod" || key == "pod") {
            NodePtr argument;
            if (!parseArgument(argument, here, owner))
                return false;
            out = newNode(NodeKind::List, here);
            // For \pmod{n} the list becomes 18 mu, (, mod, 6 mu, n and ). \mod starts with 12 mu
            // and has no parentheses, and \pod leaves out the word and the space after it.
            out->children.push_back(spaceNode(key == "mod" ? 12 : 18, here));
            if (key != "mod")
                out->children.push_back(charAt('(', Atom::Open, here));
            if (key != "pod") {
                out->children.push_back(wordNode(QStringLiteral("mod"), here));
                out->children.push_back(spaceNode(6, here));
            }
            out->children.push_back(std::move(argument));
            if (key != "mod")
                out->children.push_back(charAt(')', Atom::Close, here));
            return true;
        }
        static const std::pair<std::string_view, char32_t> arrows[] = {
            {"xrightarrow", 0x2192},
            {"xleftarrow", 0x2190},
            {"xleftrightarrow", 0x2194},
            {"xRightarrow", 0x21D2},
            {"xLeftarrow", 0x21D0},
            {"xLeftrightarrow", 0x21D4},
            {"xmapsto", 0x21A6},
            {"xhookrightarrow", 0x21AA},
            {"xhookleftarrow", 0x21A9},
            {"xrightharpoonup", 0x21C0},
            {"xrightharpoondown", 0x21C1},
            {"xleftharpoonup", 0x21BC},
            {"xleftharpoondown", 0x21BD},
            {"xrightleftharpoons", 0x21CC},
            {"xleftrightharpoons", 0x21CB},
            {"xtwoheadrightarrow", 0x21A0},
            {"xtwoheadleftarrow", 0x219E},
            {"xlongequal", '='},
        };
        for (const auto& [arrowName, arrow] : arrows)
            if (key == arrowName) {
                out = newNode(NodeKind::XArrow, here);
                out->atom = Atom::Rel;
                out->ch = arrow;
                // The optional label below the arrow goes to sub and the required one above it to
                // nucleus, the same layout that parseDiagramArrow uses. Without the optional one
                // sub stays null.
                if (!parseOptional(out->sub) || !parseArgument(out->nucleus, here, owner))
                    return false;
                return true;
            }
        if (key == "genfrac")
            return parseGenfrac(here, owner, out);
        if (key == "boxed" || key == "cancel" || key == "bcancel" || key == "xcancel") {
            out = newNode(NodeKind::Enclose, here);
            // mode is a plain number whose meaning depends on the kind of node: an Enclosure here,
            // an Adjustment for Adjust, an ArrayMode for Array. On a Char the value 1 marks \dots,
            // and on Scripts it marks a stack.
            out->mode = static_cast<uint8_t>(key == "boxed" ? Enclosure::Box
                    : key == "cancel"                       ? Enclosure::Cancel
                    : key == "bcancel"                      ? Enclosure::BackCancel
                                                            : Enclosure::CrossCancel);
            return parseArgument(out->nucleus, here, owner);
        }
        if (key == "fbox" || key == "colorbox" || key == "fcolorbox") {
            out = newNode(NodeKind::Enclose, here);
            out->mode = static_cast<uint8_t>(key == "fbox" ? Enclosure::Box
                    : key == "colorbox"                    ? Enclosure::ColorBox
                                                           : Enclosure::FrameColorBox);
            // \fcolorbox names the colour of the frame before that of the fill, so the order of
            // these two reads is the order of the arguments.
            if (key == "fcolorbox" && !readColor(here, out->frameColor))
                return false;
            if (key != "fbox" && !readColor(here, out->color))
                return false;
            // The content of these boxes is text, so a formula in it needs dollar signs, while
            // \boxed above reads its argument as math.
            return parseText("text", here, out->nucleus);
        }
        static const std::pair<std::string_view, Adjustment> adjustments[] = {
            {"phantom", Adjustment::Phantom},
            {"hphantom", Adjustment::HorizontalPhantom},
            {"vphantom", Adjustment::VerticalPhantom},
            {"smash", Adjustment::Smash},
            {"rlap", Adjustment::RightLap},
            {"mathrlap", Adjustment::RightLap},
            {"llap", Adjustment::LeftLap},
            {"mathllap", Adjustment::LeftLap},
            {"clap", Adjustment::CentreLap},
            {"mathclap", Adjustment::CentreLap},
        };
        for (const auto& [adjustName, adjustment] : adjustments)
            if (key == adjustName) {
                out = newNode(NodeKind::Adjust, here);
                out->mode = static_cast<uint8_t>(adjustment);
                if (adjustment == Adjustment::Smash) {
                    skipSpaces();
                    if (!atEnd() && peek() == u'[') {
                        const qsizetype at = m_pos;
                        QString which;
                        const qsizetype close = m_src.indexOf(u']', m_pos);
                        if (close >= 0)
                            which = m_src.mid(m_pos + 1, close - m_pos - 1).toString().trimmed();
                        // The bracket is compared as raw text, because it holds a key and not
                        // math. For [tb] and [bt] the mode set above stays, as both sides are
                        // meant.
                        if (close < 0 || (which != u"t" && which != u"b" && which != u"tb" && which != u"bt"))
                            return fail(
                                MathErrorKind::MissingArgument, at, QStringLiteral("“\\smash” takes [t], [b] or [tb]"));
                        m_pos = close + 1;
                        if (which == u"t")
                            out->mode = static_cast<uint8_t>(Adjustment::SmashTop);
                        else if (which == u"b")
                            out->mode = static_cast<uint8_t>(Adjustment::SmashBottom);
                    }
                }
                return parseArgument(out->nucleus, here, owner);
            }
        if (key == "substack") {
            skipSpaces();
            if (atEnd() || peek() != u'{')
                return fail(MathErrorKind::MissingArgument, here,
                    QStringLiteral("“%1” needs an argument in braces").arg(owner));
            const qsizetype open = m_pos++;
            if (!enter(open))
                return false;
            DepthGuard guard(*this);
            out = newNode(NodeKind::Array, here);
            out->mode = static_cast<uint8_t>(ArrayMode::Substack);
            out->array->columnAlign = QStringLiteral("c");
            return parseCells(*out, QStringLiteral("substack"), here, true, false, false);
        }
        if (key == "rule")
            return parseRule(here, owner, out);
        if (key == "verb")
            return parseVerb(here, out);
        if (key == "mathstrut" || key == "strut") {
            out = newNode(NodeKind::Adjust, here);
            out->mode = static_cast<uint8_t>(Adjustment::VerticalPhantom);
            // A parenthesis of which just the height and depth count, so the row gets a minimum
            // height whatever else stands in it.
            out->nucleus = charAt('(', Atom::Ord, here);
            return true;
        }
        return fail(MathErrorKind::UnknownCommand, here, QStringLiteral("Unknown command %1").arg(quoted(owner)));
    }

    bool parseLength(qsizetype here, const QString& owner, NodePtr& out)
    {
        skipSpaces();
        const qsizetype argumentPosition = m_pos;
        QString text;
        if (!atEnd() && peek() == u'{') {
            if (!readRawArgument(here, owner, text))
                return false;
        } else {
            // TeX's own form: \kern1em, \mkern3mu, \hskip 2pt plus 1fil.
            text = readInlineLength(2);
            // In \hskip 2pt plus 1fil the 2pt counts; stretch and shrink are read past and
            // dropped. The loop tries plus before minus, in that order alone. The unit may have 5
            // letters here, because fil and its longer forms would not fit into 2.
            if (owner == u"\\hskip" || owner == u"\\mskip")
                for (const char16_t* word : {u"plus", u"minus"}) {
                    skipSpaces();
                    if (m_src.mid(m_pos).startsWith(QStringView(word))) {
                        m_pos += QStringView(word).size();
                        readInlineLength(5);
                    }
                }
        }
        double em = 0;
        if (!lengthFromText(text, em))
            return fail(MathErrorKind::BadLength, argumentPosition,
                QStringLiteral("Invalid length %1").arg(quoted(text.trimmed())));
        out = newNode(NodeKind::Space, here);
        out->amount = em;
        return true;
    }

    // A number and its unit written straight after a command.
    QString readInlineLength(int maxUnitLetters)
    {
        skipSpaces();
        const qsizetype start = m_pos;
        while (!atEnd() && (peek() == u'-' || peek() == u'+'))
            ++m_pos;
        while (!atEnd() && (peek().isDigit() || peek() == u'.' || peek() == u','))
            ++m_pos;
        skipSpaces();
        // The cap on letters keeps the unit apart from what follows it: in \kern1emx the unit is
        // em, and x remains for the next atom.
        for (int i = 0; i < maxUnitLetters && !atEnd() && peek().unicode() < 128 && peek().isLetter(); ++i)
            ++m_pos;
        // Nothing is judged here. A text without a number or with a wrong unit fails afterwards in
        // lengthFromText.
        return m_src.mid(start, m_pos - start).toString();
    }

    bool parseRule(qsizetype here, const QString& owner, NodePtr& out)
    {
        out = newNode(NodeKind::Rule, here);
        skipSpaces();
        if (!atEnd() && peek() == u'[') {
            const qsizetype at = m_pos;
            const qsizetype close = m_src.indexOf(u']', m_pos);
            const QString raise = close < 0 ? QString() : m_src.mid(m_pos + 1, close - m_pos - 1).toString();
            if (close < 0 || !lengthFromText(raise, out->raise))
                return fail(MathErrorKind::BadLength, at, QStringLiteral("Invalid length %1").arg(quoted(raise)));
            m_pos = close + 1;
        }
        // The width comes first and then the height, both required and both from 0 to 100 em. The
        // optional raise read before them may be negative.
        for (double* value : {&out->amount, &out->height}) {
            skipSpaces();
            const qsizetype at = m_pos;
            QString text;
            if (!readRawArgument(here, owner, text))
                return false;
            if (!lengthFromText(text, *value) || *value < 0 || *value > 100)
                return fail(
                    MathErrorKind::BadLength, at, QStringLiteral("Invalid length %1").arg(quoted(text.trimmed())));
        }
        return true;
    }

    // \verb|…|: the characters between the two marks, as they are, in typewriter type.
    bool parseVerb(qsizetype here, NodePtr& out)
    {
        if (!atEnd() && peek() == u'*')
            ++m_pos;
        if (atEnd() || peek().isLetter() || peek().isSpace())
            return fail(MathErrorKind::MissingArgument, here, QStringLiteral("“\\verb” needs a delimited argument"));
        // The text runs from this mark to its next occurrence, and a backslash means nothing in
        // between: \verb|a\b| gives a\b.
        const QChar mark = m_src[m_pos++];
        const qsizetype close = m_src.indexOf(mark, m_pos);
        if (close < 0)
            return fail(MathErrorKind::MissingClosingBrace, here,
                QStringLiteral("“\\verb” without its closing %1").arg(quoted(QString(mark))));
        out = newNode(NodeKind::Text, here);
        // Goes by code points and not by UTF-16 units, since mapToAlphabet takes a whole character
        // and may return one that needs two units in the string.
        for (const char32_t ch : m_src.mid(m_pos, close - m_pos).toString().toUcs4()) {
            if (ch < 0x20)
                return fail(MathErrorKind::UnexpectedCharacter, here,
                    QStringLiteral("Unexpected character U+%1").arg(static_cast<uint>(ch), 4, 16, QChar(u'0')));
            const char32_t mapped = mapToAlphabet(ch, FontVariant::Monospace);
            out->text.append(QString::fromUcs4(&mapped, 1));
        }
        m_pos = close + 1;
        return true;
    }

    // A delimiter written as the raw argument of \genfrac: "(", "\langle", "." or nothing.
    bool delimiterFromText(const QString& text, qsizetype at, char32_t& out)
    {
        const QString trimmed = text.trimmed();
        // An empty argument and a dot return early with 0, meaning no delimiter. A 0 that is left
        // after the lookups below means that nothing matched, and that is an error.
        out = 0;
        if (trimmed.isEmpty() || trimmed == u".")
            return true;
        if (trimmed.startsWith(u'\\'))
            out = findDelimiterCommand(ascii(QStringView(trimmed).mid(1)));
        else if (trimmed.size() == 1 && isDelimiter(trimmed[0].unicode()))
            out = trimmed[0].unicode();
        if (out == 0)
            return fail(MathErrorKind::NotADelimiter, at, QStringLiteral("%1 is not a delimiter").arg(quoted(trimmed)));
        return true;
    }

    // Reads six arguments: left delimiter, right delimiter, line thickness and style as raw text,
    // then numerator and denominator as math. at is set anew before a raw argument, after the
    // spaces, so an error points at the argument that caused it.
    bool parseGenfrac(qsizetype here, const QString& owner, NodePtr& out)
    {
        out = newNode(NodeKind::Fraction, here);
        QString left, right, thickness, style;
        out->delimiters.assign(2, 0);
        skipSpaces();
        qsizetype at = m_pos;
        if (!readRawArgument(here, owner, left) || !delimiterFromText(left, at, out->delimiters[0]))
            return false;
        skipSpaces();
        at = m_pos;
        if (!readRawArgument(here, owner, right) || !delimiterFromText(right, at, out->delimiters[1]))
            return false;
        // Two missing delimiters become an empty vector, the form that a plain \frac has.
        if (out->delimiters[0] == 0 && out->delimiters[1] == 0)
            out->delimiters.clear();
        skipSpaces();
        at = m_pos;
        if (!readRawArgument(here, owner, thickness))
            return false;
        out->flag = true;
        // An empty thickness keeps the line and leaves height untouched. 0pt gives a fraction
        // without a line, and 0.4pt stores a height of 0.04 em.
        if (!thickness.trimmed().isEmpty()) {
            if (!lengthFromText(thickness, out->height) || out->height < 0 || out->height > 10)
                return fail(
                    MathErrorKind::BadLength, at, QStringLiteral("Invalid length %1").arg(quoted(thickness.trimmed())));
            out->flag = out->height > 0;
        }
        skipSpaces();
        at = m_pos;
        if (!readRawArgument(here, owner, style))
            return false;
        const QString level = style.trimmed();
        if (!level.isEmpty()) {
            if (level.size() != 1 || level[0] < u'0' || level[0] > u'3')
                return fail(MathErrorKind::MissingArgument, at,
                    QStringLiteral("The style of “\\genfrac” is 0, 1, 2 or 3, not %1").arg(quoted(level)));
            out->forcedLevel = true;
            // The digit is used directly as the value of the enumerator, so MathLevel has to keep
            // the order of the styles 0 to 3.
            out->level = static_cast<MathLevel>(level[0].unicode() - u'0');
        }
        return parseArgument(out->nucleus, here, owner) && parseArgument(out->sup, here, owner);
    }

    // Prefers a ready-made negated character: if negated knows one for the target, it is swapped
    // in and the node keeps its class. Otherwise a Not node wraps the target, with the class of a
    // single character or, for anything larger, that of a relation.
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

    // A tag is not set where it stands. It goes into the slot that m_tagSlot points at, and out is
    // null, so the list around it gets no item. In align the slot is that of the row, so two rows
    // may have a tag each, while a second tag for the same slot is an error.
    bool parseTag(qsizetype here, NodePtr& out)
    {
        bool star = false;
        if (!atEnd() && peek() == u'*') {
            star = true;
            ++m_pos;
        }
        skipSpaces();
        const qsizetype open = m_pos;
        NodePtr content;
        if (!parseText("tag", here, content))
            return false;
        if (*m_tagSlot)
            return fail(MathErrorKind::DuplicateTag, here, QStringLiteral("Only one “\\tag” is allowed per formula"));
        // The source between the braces. For \tag{12} at the start of the formula, the brace is at
        // 4 and the cursor ends at 8, so this takes 8 - 4 - 2 = 2 characters from position 5. text
        // keeps this raw form, and nucleus holds the parsed content.
        const QString raw = m_src.mid(open + 1, m_pos - open - 2).toString();
        NodePtr tag = newNode(NodeKind::Tag, here);
        // The parentheses are added to text alone. The parsed content has none in either form, so
        // there flag is what tells a starred tag apart.
        tag->text = star ? raw : QStringLiteral("(") + raw + QStringLiteral(")");
        tag->flag = star;
        tag->nucleus = std::move(content);
        *m_tagSlot = std::move(tag);
        out = nullptr;
        return true;
    }

    // Walks the characters itself, since spaces count in text and commands are limited to a few
    // escapes. Plain text gives one Text node; \text{if $x$ holds} gives a List of a text run, a
    // formula and another text run. Inner braces are checked for balance and then dropped.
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
        // Text with $…$ inside becomes a list of text runs and formulas.
        NodePtr pieces;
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
                // Inner braces cost no recursion. They are counted from 0 for this text and held
                // to maxDepth by themselves, apart from m_depth.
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
                // ch is still 0 if no name matched, which works as long as no escape stands for
                // the character 0.
                if (ch == 0)
                    return fail(MathErrorKind::UnknownCommand, at,
                        QStringLiteral("%1 is not allowed inside %2")
                            .arg(quoted(QStringLiteral("\\") + name.toString()), quoted(owner)));
            } else if (c == u'$') {
                ++m_pos;
                if (!enter(at))
                    return false;
                DepthGuard guard(*this);
                if (!pieces)
                    pieces = newNode(NodeKind::List, here);
                // The run so far moves into the list if it has any text, and a fresh run starts
                // after the math. So $a$$b$ puts no empty run between the two formulas.
                if (!out->text.isEmpty())
                    pieces->children.push_back(std::move(out));
                NodePtr math = newNode(NodeKind::List, at);
                // Math inside text starts with the default font and ordinary signs, whatever
                // \mathbf or \operatorname stands around the text. Both values come back before
                // the result is tested.
                const FontVariant savedFont = std::exchange(m_font, FontVariant::Default);
                const bool savedOperator = std::exchange(m_inOperatorName, false);
                StopReason reason{};
                const bool ok = parseList(*math, Stop::Dollar, reason);
                m_font = savedFont;
                m_inOperatorName = savedOperator;
                if (!ok)
                    return false;
                pieces->children.push_back(std::move(math));
                out = newNode(NodeKind::Text, m_pos);
                // A space right after the math must be kept, even if the run before the math ended
                // in one.
                lastSpace = false;
                continue;
            } else {
                ch = readCodePoint();
                // The tie becomes a no-break space, which is not equal to ' ' and so does not take
                // part in the collapsing below.
                if (ch == '~')
                    ch = 0xA0;
                if (ch == '\t' || ch == '\n' || ch == '\r')
                    ch = ' ';
                if (ch < 0x20)
                    return fail(MathErrorKind::UnexpectedCharacter, at,
                        QStringLiteral("Unexpected character U+%1").arg(static_cast<uint>(ch), 4, 16, QChar(u'0')));
            }
            // A run of spaces shrinks to its first one, as in TeX. Tabs and line ends were turned
            // into spaces above, so they shrink with it.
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
        if (pieces) {
            // An empty last run is dropped, so text that ends in math has the formula as its last
            // child.
            if (!out->text.isEmpty())
                pieces->children.push_back(std::move(out));
            out = std::move(pieces);
        }
        return true;
    }

    // Reads segments and delimiters in turn, so there is one more delimiter than there are
    // segments: \left( a \middle| b \right) gives 3 and 2. A segment is a list of its own, so an
    // old font switch or an \over does not reach across \middle.
    bool parseLeftRight(qsizetype here, NodePtr& out)
    {
        if (!enter(here))
            return false;
        DepthGuard guard(*this);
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
            // The cursor is just past \right or \middle, so a missing delimiter is reported at the
            // place where it was expected.
            const qsizetype at = m_pos;
            if (!readDelimiter(at, reason == StopReason::Right ? QStringLiteral("\\right") : QStringLiteral("\\middle"),
                    delimiter))
                return false;
            out->delimiters.push_back(delimiter);
            if (reason == StopReason::Right)
                return true;
        }
    }

    // Reads the name, sets up the array for it and leaves the cells to parseCells, or the whole
    // body to parseDiagram for CD. The branches fill in delimiters, alignment, gaps, cell level
    // and the owner of the tags, and read arguments that stand before the cells. The depth is
    // raised here once and holds for all cells.
    bool parseEnvironment(qsizetype here, NodePtr& out)
    {
        QString name;
        if (!readRawArgument(here, QStringLiteral("\\begin"), name))
            return false;
        name = name.trimmed();
        if (!enter(here))
            return false;
        DepthGuard guard(*this);
        static const Environment matrices[] = {
            {"matrix", 0, 0},
            {"pmatrix", '(', ')'},
            {"bmatrix", '[', ']'},
            {"Bmatrix", '{', '}'},
            {"vmatrix", '|', '|'},
            {"Vmatrix", 0x2016, 0x2016},
        };
        // The star is cut off for the lookup alone. name keeps it, because \end has to repeat it:
        // \begin{align*} closed by \end{align} is a mismatch.
        QString base = name;
        const bool star = base.endsWith(u'*');
        if (star)
            base.chop(1);
        const std::string key = base.toStdString();
        const Environment* matrix = nullptr;
        for (const Environment& e : matrices)
            if (e.name == key)
                matrix = &e;
        out = newNode(NodeKind::Array, here);
        out->atom = Atom::Inner;
        out->array->columnGap = 1.0;
        out->array->cellLevel = MathLevel::Text;
        QChar fill = u'c';
        // If set, parseCells gives a row a tag slot of its own. Otherwise a \tag goes to the slot
        // in force outside, so a tag in aligned inside align belongs to the outer row.
        bool rowTags = false;
        bool fixedColumns = false;
        bool single = false;
        const auto skipColumnCount = [&]() {
            // alignat's {n} counts the column pairs, which the cells say anyway.
            QString count;
            return readRawArgument(here, QStringLiteral("\\begin{%1}").arg(name), count);
        };
        if (matrix) {
            if (matrix->left || matrix->right)
                out->delimiters = {matrix->left, matrix->right};
            skipSpaces();
            // A starred matrix takes one alignment for its columns, as in \begin{pmatrix*}[r]. The
            // test for l, c and r also catches a missing ], which leaves align empty, and it makes
            // align[0] valid below.
            if (star && !atEnd() && peek() == u'[') {
                const qsizetype at = m_pos;
                const qsizetype close = m_src.indexOf(u']', m_pos);
                const QString align
                    = close < 0 ? QString() : m_src.mid(m_pos + 1, close - m_pos - 1).toString().trimmed();
                if (align != u"l" && align != u"c" && align != u"r")
                    return fail(MathErrorKind::BadColumnSpec, at,
                        QStringLiteral("Unknown column type %1 in the matrix").arg(quoted(align)));
                fill = align[0];
                m_pos = close + 1;
            }
        } else if (key == "smallmatrix" && !star) {
            out->mode = static_cast<uint8_t>(ArrayMode::Small);
            out->array->cellLevel = MathLevel::Script;
        } else if (key == "cases" || key == "dcases" || key == "rcases" || key == "drcases") {
            // rcases and drcases have their brace on the right and nothing on the left, cases and
            // dcases the other way round. The leading d of two of the names asks for display style
            // in the cells.
            out->delimiters = {key.ends_with("rcases") ? char32_t(0) : char32_t('{'),
                key.ends_with("rcases") ? char32_t('}') : char32_t(0)};
            out->array->columnAlign = QStringLiteral("ll");
            if (key[0] == 'd')
                out->array->cellLevel = MathLevel::Display;
        } else if (key == "aligned" || key == "split" || key == "alignedat" || key == "align" || key == "flalign"
            || key == "alignat") {
            // These three are known without a star only. align, flalign and alignat have both
            // forms, and the starred one gets no row tags.
            if ((key == "aligned" || key == "split" || key == "alignedat") && star)
                return fail(MathErrorKind::UnknownEnvironment, here,
                    QStringLiteral("Unknown environment %1").arg(quoted(name)));
            out->array->alternateAlign = true;
            out->array->cellLevel = MathLevel::Display;
            out->array->columnGap = 2.0;
            fill = u'a';
            // Matches alignat and alignedat, which carry a column count as an argument and set no
            // gap between their columns.
            if (key.ends_with("at")) {
                out->array->columnGap = 0;
                if (!skipColumnCount())
                    return false;
            }
            rowTags = !star && (key == "align" || key == "flalign" || key == "alignat");
        } else if (key == "gathered" || key == "gather") {
            if (key == "gathered" && star)
                return fail(MathErrorKind::UnknownEnvironment, here,
                    QStringLiteral("Unknown environment %1").arg(quoted(name)));
            out->array->cellLevel = MathLevel::Display;
            rowTags = key == "gather" && !star;
        } else if (key == "equation" || key == "multline") {
            out->array->cellLevel = MathLevel::Display;
            single = key == "equation";
            if (key == "multline")
                out->mode = static_cast<uint8_t>(ArrayMode::Multline);
        } else if (key == "eqnarray") {
            // With three named columns and fixedColumns, a fourth cell in a row is an error, where
            // align would just gain a column.
            out->array->columnAlign = QStringLiteral("rcl");
            out->array->cellLevel = MathLevel::Display;
            fixedColumns = true;
            rowTags = !star;
        } else if (key == "CD" && !star) {
            return parseDiagram(here, *out);
        } else if ((key == "array" || key == "subarray" || key == "darray") && !star) {
            if (!parseColumnSpec(*out, here))
                return false;
            fixedColumns = true;
            if (key == "subarray")
                out->mode = static_cast<uint8_t>(ArrayMode::Substack);
            if (key == "darray")
                out->array->cellLevel = MathLevel::Display;
        } else {
            return fail(
                MathErrorKind::UnknownEnvironment, here, QStringLiteral("Unknown environment %1").arg(quoted(name)));
        }
        if (!parseCells(*out, name, here, false, rowTags, fixedColumns, fill))
            return false;
        if (single && out->array->columns > 1)
            return fail(MathErrorKind::MisplacedAlignment, here,
                QStringLiteral("“&” is only allowed inside a matrix or an alignment"));
        if (single && out->array->rows > 1)
            return fail(MathErrorKind::MisplacedNewline, here,
                QStringLiteral("“\\\\” is only allowed inside a matrix or an alignment"));
        return true;
    }

    // An array's column types: l, c, r, | and : between them, @{…} in place of the
    // gap, and *{n}{…} for repeats.
    bool parseColumnSpec(Node& out, qsizetype here)
    {
        skipSpaces();
        const qsizetype specPosition = m_pos;
        if (atEnd() || peek() != u'{')
            return fail(MathErrorKind::MissingArgument, here,
                QStringLiteral("“%1” needs an argument in braces").arg(QStringLiteral("\\begin{array}")));
        ++m_pos;
        // These vectors describe the edges between columns and start with the edge left of the
        // first one; parseSpecItems adds an entry per column. {|l|r|} ends with 2 alignments and 3
        // rules, and the rules are true at 0, 1 and 2.
        out.array->columnRules.assign(1, false);
        out.array->dashedColumnRules.assign(1, false);
        out.array->columnSeparators.clear();
        out.array->columnSeparators.push_back(nullptr);
        if (!parseSpecItems(out, specPosition))
            return false;
        if (out.array->columnAlign.isEmpty())
            return fail(MathErrorKind::BadColumnSpec, specPosition, QStringLiteral("The array has no columns"));
        // An empty vector stands for no separator at any edge, and parseCells then leaves it
        // empty. The dashed rules below are treated the same way.
        if (std::none_of(out.array->columnSeparators.begin(), out.array->columnSeparators.end(),
                [](const NodePtr& n) { return n != nullptr; }))
            out.array->columnSeparators.clear();
        if (std::none_of(
                out.array->dashedColumnRules.begin(), out.array->dashedColumnRules.end(), [](bool b) { return b; }))
            out.array->dashedColumnRules.clear();
        return true;
    }

    // Reads items up to and including the closing brace, and calls itself for the body of *{n}{…}.
    // Rules and separators act on back(), the edge after the last column so far, so their place in
    // the text decides which edge they mean.
    bool parseSpecItems(Node& out, qsizetype specPosition)
    {
        while (true) {
            if (atEnd())
                return fail(
                    MathErrorKind::MissingClosingBrace, specPosition, QStringLiteral("Missing closing brace “}”"));
            const QChar c = peek();
            if (c == u'}') {
                ++m_pos;
                return true;
            }
            if (c == u'l' || c == u'c' || c == u'r') {
                // Bounds the number of columns, nested repeats included: *{100}{*{100}{c}} is
                // short but asks for 10000.
                if (out.array->columnAlign.size() >= m_limits.maxCells)
                    return fail(MathErrorKind::TooLarge, specPosition,
                        QStringLiteral("The environment has too many cells (more than %1)").arg(m_limits.maxCells));
                out.array->columnAlign.append(c);
                out.array->columnRules.push_back(false);
                out.array->dashedColumnRules.push_back(false);
                out.array->columnSeparators.push_back(nullptr);
                ++m_pos;
            } else if (c == u'|') {
                out.array->columnRules.back() = true;
                ++m_pos;
            } else if (c == u':') {
                out.array->dashedColumnRules.back() = true;
                ++m_pos;
            } else if (c == u'@' || c == u'!') {
                ++m_pos;
                skipSpaces();
                if (atEnd() || peek() != u'{')
                    return fail(MathErrorKind::BadColumnSpec, specPosition,
                        QStringLiteral("%1 in the array needs its content in braces").arg(quoted(QString(c))));
                NodePtr separator;
                if (!parseGroup(separator))
                    return false;
                // An empty @{} gives a list without children and not null, which differs from no
                // separator: it replaces the gap with nothing. A second one at the same edge takes
                // the place of the first.
                out.array->columnSeparators.back() = std::move(separator);
            } else if (c == u'*') {
                ++m_pos;
                QString countText;
                if (!readRawArgument(specPosition, QStringLiteral("*"), countText))
                    return false;
                bool ok = false;
                const int count = countText.trimmed().toInt(&ok);
                skipSpaces();
                if (!ok || count < 0 || count > m_limits.maxCells || atEnd() || peek() != u'{')
                    return fail(MathErrorKind::BadColumnSpec, specPosition,
                        QStringLiteral("Unknown column type %1 in the array").arg(quoted(QStringLiteral("*"))));
                // The body is read again from the source for a further repeat, so the columns get
                // separator nodes of their own and none is shared. After the last pass the cursor
                // stands behind the closing brace of the body.
                const qsizetype body = m_pos + 1;
                if (!enter(m_pos))
                    return false;
                DepthGuard guard(*this);
                for (int i = 0; i < count; ++i) {
                    m_pos = body;
                    if (!parseSpecItems(out, specPosition))
                        return false;
                }
                // With a count of 0 the loop has not moved the cursor, so the body is skipped as
                // raw text.
                if (count == 0) {
                    QString skipped;
                    if (!readRawArgument(specPosition, QStringLiteral("*"), skipped))
                        return false;
                }
            } else if (c.isSpace()) {
                ++m_pos;
            } else {
                return fail(MathErrorKind::BadColumnSpec, specPosition,
                    QStringLiteral("Unknown column type %1 in the array").arg(quoted(QString(c))));
            }
        }
    }

    // The cells of an environment up to its \end (or, for \substack, its closing brace).
    // fill: the alignment of columns the environment does not name ('a' alternates
    // right and left).
    NodePtr copyOf(const Node& node)
    {
        // Copies count as new nodes, child by child, and so use up the node limit as parsing does.
        // This method cannot fail, so the caller has to test the limit afterwards with countNode.
        ++m_nodes;
        // Every plain field first, then the owned parts one by one.
        auto copy = std::make_unique<Node>(Node{node.kind, node.atom, node.position, node.ch, node.text, {}, nullptr,
            nullptr, nullptr, node.limits, node.amount, node.level, node.forcedLevel, node.flag, node.color,
            node.frameColor, node.mode, node.height, node.raise, node.delimiters, nullptr});
        // The initialiser above goes by position, so it has to follow the order of the fields in
        // Node. The empty braces and null pointers in it hold the places of the owned parts, which
        // are filled in from here on.
        for (const NodePtr& child : node.children)
            copy->children.push_back(child ? copyOf(*child) : nullptr);
        copy->nucleus = node.nucleus ? copyOf(*node.nucleus) : nullptr;
        copy->sup = node.sup ? copyOf(*node.sup) : nullptr;
        copy->sub = node.sub ? copyOf(*node.sub) : nullptr;
        if (node.array) {
            // The array settings own nodes as well, so they are copied field by field; a field
            // added to ArraySpec needs a line here.
            const ArraySpec& a = *node.array;
            copy->array = std::make_unique<ArraySpec>();
            ArraySpec& b = *copy->array;
            b.rows = a.rows;
            b.columns = a.columns;
            b.columnAlign = a.columnAlign;
            b.columnRules = a.columnRules;
            b.rowRules = a.rowRules;
            b.rowGaps = a.rowGaps;
            b.columnGap = a.columnGap;
            b.alternateAlign = a.alternateAlign;
            b.cellLevel = a.cellLevel;
            b.dashedColumnRules = a.dashedColumnRules;
            for (const NodePtr& separator : a.columnSeparators)
                b.columnSeparators.push_back(separator ? copyOf(*separator) : nullptr);
            for (const NodePtr& tag : a.rowTags)
                b.rowTags.push_back(tag ? copyOf(*tag) : nullptr);
        }
        return copy;
    }

    // \sideset{_a^b}{_c^d}\sum: scripts at the four corners of a large operator
    // that still takes its limits above and below. As amsmath builds it, the
    // left scripts hang on an empty box as tall as the operator and the right
    // ones are the operator's own scripts without limits.
    bool parseSideset(qsizetype here, const QString& owner, NodePtr& out)
    {
        NodePtr left;
        NodePtr right;
        NodePtr op;
        if (!parseArgument(left, here, owner) || !parseArgument(right, here, owner) || !parseArgument(op, here, owner))
            return false;
        // Each side holds scripts only: one nucleus-less script node, or nothing.
        const auto scriptsOf = [&](NodePtr& side, NodePtr& sup, NodePtr& sub) {
            Node* scripts = side.get();
            // An empty {} is valid and leaves both scripts null. {_a^b} is a list with a single
            // Scripts node, the one scriptsOfLast makes when nothing stands before the script.
            if (scripts->kind == NodeKind::List) {
                if (scripts->children.empty())
                    return true;
                scripts = scripts->children.size() == 1 ? scripts->children.front().get() : nullptr;
            }
            // A nucleus means that something besides scripts stands in the argument, as in {x_a},
            // and that would have no place at a corner.
            if (!scripts || scripts->kind != NodeKind::Scripts || scripts->nucleus)
                return fail(MathErrorKind::MissingArgument, side->position,
                    QStringLiteral("“\\sideset” takes scripts only, as in \\sideset{_a^b}{_c^d}\\sum"));
            sup = std::move(scripts->sup);
            sub = std::move(scripts->sub);
            return true;
        };
        NodePtr leftSup;
        NodePtr leftSub;
        NodePtr rightSup;
        NodePtr rightSub;
        if (!scriptsOf(left, leftSup, leftSub) || !scriptsOf(right, rightSup, rightSub))
            return false;
        // Taken before op is moved away below. Integrals keep their scripts at the side, and an
        // operator name decides by its own setting. The answer is stored on the outer list,
        // because scripts written after the command attach to that list.
        const bool limits = (op->kind == NodeKind::Char && op->atom == Atom::Op && !isIntegral(op->ch))
            || (op->kind == NodeKind::OpName && op->limits == 1);
        out = newNode(NodeKind::List, here);
        out->atom = Atom::Op;
        out->limits = limits ? 1 : 0;
        if (leftSup || leftSub) {
            // A node has one owner, and op itself is set further down, so the phantom needs a
            // copy. Of the copy just the height counts.
            NodePtr strut = newNode(NodeKind::Adjust, here);
            strut->mode = static_cast<uint8_t>(Adjustment::VerticalPhantom);
            strut->nucleus = copyOf(*op);
            // An opening atom: nothing is spaced between it and the operator.
            NodePtr holder = newNode(NodeKind::List, here);
            holder->atom = Atom::Open;
            holder->children.push_back(std::move(strut));
            NodePtr scripts = newNode(NodeKind::Scripts, here);
            scripts->atom = Atom::Open;
            scripts->nucleus = std::move(holder);
            scripts->sup = std::move(leftSup);
            scripts->sub = std::move(leftSub);
            out->children.push_back(std::move(scripts));
        }
        if (rightSup || rightSub) {
            // The -1 keeps these scripts at the right corners even if the operator takes limits. A
            // _ or ^ after the whole command attaches to the list around it instead.
            NodePtr scripts = newNode(NodeKind::Scripts, here);
            scripts->atom = op->atom;
            scripts->limits = -1;
            scripts->nucleus = std::move(op);
            scripts->sup = std::move(rightSup);
            scripts->sub = std::move(rightSub);
            out->children.push_back(std::move(scripts));
        } else {
            out->children.push_back(std::move(op));
        }
        // The check that copyOf leaves to its caller. Nested \sideset commands copy what the inner
        // ones have already copied, so the count can double from level to level.
        return countNode(here);
    }

    // amscd's commutative diagrams: rows of objects joined by @>>>, @<<<, @=,
    // and rows of vertical arrows @VVV, @AAA, @| under the objects; @. leaves
    // an arrow out. Objects take the even columns and horizontal arrows the odd
    // ones; a row of vertical arrows puts them under the objects.
    bool parseDiagram(qsizetype here, Node& out)
    {
        // Remembers the depth at which the cells of this diagram are read, so an @ in a group or
        // in an inner environment is left alone. The struct below puts the outer value back on
        // error returns too.
        const int savedDiagram = std::exchange(m_diagramDepth, m_depth);
        struct Restore {
            Parser& p;
            int saved;
            ~Restore() { p.m_diagramDepth = saved; }
        } restore{*this, savedDiagram};
        struct Item {
            NodePtr node;
            bool arrow = false;
            bool vertical = false;
        };
        std::vector<std::vector<Item>> rows(1);
        int count = 0;
        while (true) {
            // A turn reads one object, which may be empty, and the mark that ended it, so a run of
            // bare arrows counts against the limit as well.
            if (++count > m_limits.maxCells)
                return fail(MathErrorKind::TooLarge, here,
                    QStringLiteral("The environment has too many cells (more than %1)").arg(m_limits.maxCells));
            NodePtr object = newNode(NodeKind::List, m_pos);
            StopReason reason{};
            if (!parseList(*object, Stop::Cell, reason))
                return false;
            if (reason == StopReason::Ampersand)
                return fail(MathErrorKind::MisplacedAlignment, m_pos - 1,
                    QStringLiteral("A diagram joins its objects with arrows such as @>>>, not “&”"));
            if (reason == StopReason::End)
                return fail(
                    MathErrorKind::MissingEnd, here, QStringLiteral("“\\begin{CD}” without a matching “\\end{CD}”"));
            if (!object->children.empty())
                rows.back().push_back({std::move(object)});
            if (reason == StopReason::Arrow) {
                Item arrow;
                if (!parseDiagramArrow(arrow.node, arrow.vertical))
                    return false;
                arrow.arrow = true;
                rows.back().push_back(std::move(arrow));
                continue;
            }
            if (reason == StopReason::Newline) {
                // The gap is read so that the cursor moves past it, but a diagram has no use for
                // it; its row gaps are set to 0 further down.
                double ignored = 0;
                if (!readRowGap(ignored))
                    return false;
                rows.emplace_back();
                continue;
            }
            const qsizetype at = m_pos - 4;
            QString endName;
            if (!readRawArgument(at, QStringLiteral("\\end"), endName))
                return false;
            if (endName.trimmed() != u"CD")
                return fail(MathErrorKind::MismatchedEnd, at,
                    QStringLiteral("“\\begin{CD}” ended by “\\end{%1}”").arg(endName.trimmed()));
            break;
        }
        if (rows.size() > 1 && rows.back().empty())
            rows.pop_back();
        // Place every item in its column.
        std::vector<std::vector<NodePtr>> grid;
        size_t columns = 1;
        for (auto& row : rows) {
            // One vertical arrow makes the whole row vertical. An @. in such a row then goes to an
            // object column and keeps the place of the arrow that is left out.
            const bool verticalRow
                = std::any_of(row.begin(), row.end(), [](const Item& item) { return item.arrow && item.vertical; });
            std::vector<NodePtr> line;
            size_t column = 0;
            // A @>>> B puts A in column 0, the arrow in 1 and B in 2; two vertical arrows in the
            // next row land in 0 and 2, under the objects. column moves on by one where the parity
            // does not fit, so a row that starts with a horizontal arrow leaves column 0 free.
            for (Item& item : row) {
                if (verticalRow) {
                    // Objects do not belong in a row of vertical arrows; amscd sets
                    // them in the next object column all the same.
                    column += column % 2;
                } else if (item.arrow) {
                    column += 1 - column % 2;
                } else {
                    column += column % 2;
                }
                if (line.size() <= column)
                    line.resize(column + 1);
                // A cell is a list.
                if (item.node->kind != NodeKind::List) {
                    NodePtr cell = newNode(NodeKind::List, item.node->position);
                    cell->children.push_back(std::move(item.node));
                    item.node = std::move(cell);
                }
                line[column] = std::move(item.node);
                ++column;
            }
            columns = std::max(columns, line.size());
            grid.push_back(std::move(line));
        }
        // Multiplied as long long before the casts to int, and tested before the padding below
        // creates the missing cells.
        if (static_cast<long long>(grid.size()) * static_cast<long long>(columns) > m_limits.maxCells)
            return fail(MathErrorKind::TooLarge, here,
                QStringLiteral("The environment has too many cells (more than %1)").arg(m_limits.maxCells));
        out.array->rows = static_cast<int>(grid.size());
        out.array->columns = static_cast<int>(columns);
        out.array->columnAlign = QString(static_cast<qsizetype>(columns), u'c');
        out.array->columnRules.assign(columns + 1, false);
        out.array->rowRules.assign(grid.size() + 1, false);
        out.array->rowGaps.assign(grid.size(), 0);
        out.array->columnGap = 0;
        out.array->cellLevel = MathLevel::Text;
        out.atom = Atom::Ord;
        // Short rows are widened with null entries, and those become empty lists, so children
        // holds rows times columns entries, row after row.
        for (auto& line : grid) {
            line.resize(columns);
            for (NodePtr& cell : line)
                out.children.push_back(cell ? std::move(cell) : newNode(NodeKind::List, here));
        }
        return countNode(here);
    }

    // After "@": the arrow's kind and its labels.
    bool parseDiagramArrow(NodePtr& out, bool& vertical)
    {
        // The cursor is one past the @, so this is the position of the @ itself.
        const qsizetype at = m_pos - 1;
        if (atEnd())
            return fail(MathErrorKind::UnexpectedCharacter, at, QStringLiteral("“@” must start an arrow such as @>>>"));
        const QChar kind = peek();
        ++m_pos;
        // Reads one label up to the arrow's own character and leaves into null if the label is
        // empty. The end mark is saved and put back because a label may contain another diagram,
        // whose arrows set marks of their own.
        const auto label = [&](QChar end, NodePtr& into) {
            const QChar saved = std::exchange(m_labelEnd, end);
            NodePtr list = newNode(NodeKind::List, m_pos);
            StopReason reason{};
            const bool ok = parseList(*list, Stop::Label, reason);
            m_labelEnd = saved;
            if (ok && !list->children.empty())
                into = std::move(list);
            return ok;
        };
        vertical = false;
        if (kind == u'>' || kind == u'<') {
            out = newNode(NodeKind::XArrow, at);
            out->atom = Atom::Rel;
            out->ch = kind == u'>' ? 0x2192 : 0x2190;
            // amscd's arrows are at least 2.5pc long.
            out->amount = 3.0;
            // @>a>b> has two labels that end at the same mark: a goes above the arrow into
            // nucleus, b below it into sub.
            NodePtr below;
            if (!label(kind, out->nucleus) || !label(kind, below))
                return false;
            out->sub = std::move(below);
            return true;
        }
        if (kind == u'=') {
            out = newNode(NodeKind::XArrow, at);
            out->atom = Atom::Rel;
            out->ch = '=';
            // The same minimum as for the arrows with labels: 2.5pc is 2.5 times 12, or 30 pt,
            // which makes 3 em at 10 pt.
            out->amount = 3.0;
            return true;
        }
        if (kind == u'.') {
            // The empty list takes the place of the arrow. The caller still treats it as one, so
            // the objects after it stay in their columns.
            out = newNode(NodeKind::List, at);
            return true;
        }
        if (kind == u'V' || kind == u'A' || kind == u'|') {
            vertical = true;
            // In @VaVbV the label a stands to the left of the arrow and b to the right. @| takes
            // no labels, so nothing is read after it.
            NodePtr leftLabel;
            NodePtr rightLabel;
            if (kind != u'|') {
                if (!label(kind, leftLabel) || !label(kind, rightLabel))
                    return false;
            }
            out = newNode(NodeKind::List, at);
            const auto lapped = [&](NodePtr labelList, Adjustment side) {
                NodePtr styled = newNode(NodeKind::List, at);
                NodePtr style = newNode(NodeKind::StyleSwitch, at);
                style->level = MathLevel::Script;
                // The style switch has to come first, since it acts on what follows it in the
                // list.
                styled->children.push_back(std::move(style));
                styled->children.push_back(std::move(labelList));
                NodePtr lap = newNode(NodeKind::Adjust, at);
                lap->mode = static_cast<uint8_t>(side);
                lap->nucleus = std::move(styled);
                return lap;
            };
            // The labels hang out to the sides, so the arrow stays centred under its object.
            if (leftLabel)
                out->children.push_back(lapped(std::move(leftLabel), Adjustment::LeftLap));
            NodePtr arrow = newNode(NodeKind::BigDelim, at);
            // @| is the upright counterpart of @=, hence the double bar U+2016 in place of an
            // arrow head.
            arrow->ch = kind == u'V' ? 0x2193 : kind == u'A' ? 0x2191 : 0x2016;
            arrow->amount = 2.4;
            out->children.push_back(std::move(arrow));
            if (rightLabel)
                out->children.push_back(lapped(std::move(rightLabel), Adjustment::RightLap));
            return true;
        }
        return fail(MathErrorKind::UnexpectedCharacter, at,
            QStringLiteral("Unknown arrow “@%1”: a diagram knows @>>> @<<< @VVV @AAA @= @| and @.").arg(kind));
    }

    // Collects rows of unequal length and makes the grid rectangular at the end, when the widest
    // row is known. Rules, gaps and tags grow along with the rows, so code that adds or drops a
    // row has to touch all four vectors. The caller has raised the depth and read what opens the
    // cells; the closing \end with its name, or the brace, is consumed here.
    bool parseCells(Node& out, const QString& name, qsizetype here, bool braceEnd, bool rowTags, bool fixedColumns,
        QChar fill = u'c')
    {
        std::vector<std::vector<NodePtr>> rows(1);
        std::vector<bool> rowRules{false};
        std::vector<double> rowGaps{0};
        std::vector<NodePtr> tags(1);
        // The slot may point into the local tags, so it has to be put back before they are
        // destroyed. The guard is declared after them and is therefore destroyed first.
        NodePtr* const savedSlot = m_tagSlot;
        struct SlotGuard {
            Parser& p;
            NodePtr* saved;
            ~SlotGuard() { p.m_tagSlot = saved; }
        } slotGuard{*this, savedSlot};
        if (rowTags)
            m_tagSlot = &tags.back();
        int cells = 0;
        while (true) {
            skipSpaces();
            // Rules are looked for just before the first cell of a row, and they count as the line
            // above that row. Two of them in sequence still set a single flag.
            if (rows.back().empty()) {
                while (peekCommand() == u"hline" || peekCommand() == u"hdashline") {
                    m_pos += 1 + peekCommand().size();
                    rowRules.back() = true;
                    skipSpaces();
                }
            }
            if (++cells > m_limits.maxCells)
                return fail(MathErrorKind::TooLarge, here,
                    QStringLiteral("The environment has too many cells (more than %1)").arg(m_limits.maxCells));
            NodePtr cell = newNode(NodeKind::List, m_pos);
            StopReason reason{};
            if (!parseList(*cell, braceEnd ? Stop::CellBrace : Stop::Cell, reason))
                return false;
            rows.back().push_back(std::move(cell));
            // Tested as soon as the cell is added, so the error points at the first cell that is
            // too many. The row number in the message starts at 1.
            if (fixedColumns && static_cast<qsizetype>(rows.back().size()) > out.array->columnAlign.size())
                return fail(MathErrorKind::TooManyCells, rows.back().back()->position,
                    QStringLiteral("Row %1 has more cells than the array has columns").arg(rows.size()));
            if (reason == StopReason::End)
                return fail(MathErrorKind::MissingEnd, here,
                    QStringLiteral("“\\begin{%1}” without a matching “\\end{%1}”").arg(name));
            if (reason == StopReason::Newline) {
                if (!readRowGap(rowGaps.back()))
                    return false;
                rows.emplace_back();
                rowRules.push_back(false);
                rowGaps.push_back(0);
                tags.emplace_back();
                // Adding an element may move the storage of the vector, so the slot is pointed at
                // the new last element after the vector has grown.
                if (rowTags)
                    m_tagSlot = &tags.back();
            }
            if (reason == StopReason::Brace)
                break;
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
        if (rows.size() > 1 && rows.back().size() == 1 && rows.back().front()->children.empty() && !tags.back()) {
            rows.pop_back();
            tags.pop_back();
            const bool lastRule = rowRules.back();
            rowRules.pop_back();
            rowGaps.pop_back();
            if (lastRule)
                rowRules.push_back(true);
        }
        // Starts from the columns the environment names, so an array with {lll} and two cells per
        // row still has three columns.
        size_t columns = out.array->columnAlign.size();
        for (const auto& row : rows)
            columns = std::max(columns, row.size());
        out.array->rows = static_cast<int>(rows.size());
        out.array->columns = static_cast<int>(columns);
        // The limit has to be tested again for the full grid. A first row of 100 cells and 99 rows
        // of one cell are 199 cells in the source, but 10000 after padding.
        if (static_cast<long long>(out.array->rows) * out.array->columns > m_limits.maxCells)
            return fail(MathErrorKind::TooLarge, here,
                QStringLiteral("The environment has too many cells (more than %1)").arg(m_limits.maxCells));
        // Without named columns fill decides, and 'a' makes the columns 0, 1, 2, 3 into r, l, r,
        // l. If some are named, the further ones are centred, as happens to a third cell in cases.
        if (out.array->columnAlign.isEmpty())
            for (size_t c = 0; c < columns; ++c)
                out.array->columnAlign.append(fill == u'a' ? (c % 2 == 0 ? u'r' : u'l') : fill);
        while (out.array->columnAlign.size() < static_cast<qsizetype>(columns))
            out.array->columnAlign.append(u'c');
        if (out.array->columnRules.size() != columns + 1)
            out.array->columnRules.resize(columns + 1, false);
        // Left empty if the environment set none; otherwise brought to one entry per edge, like
        // the solid rules above.
        if (!out.array->dashedColumnRules.empty())
            out.array->dashedColumnRules.resize(columns + 1, false);
        if (!out.array->columnSeparators.empty())
            out.array->columnSeparators.resize(columns + 1);
        // One entry more than there are rows: entry i is the line above row i, and the last one is
        // the line below the grid.
        rowRules.resize(rows.size() + 1, false);
        out.array->rowRules = std::move(rowRules);
        rowGaps.resize(rows.size(), 0);
        out.array->rowGaps = std::move(rowGaps);
        // Stored if at least one row has a tag, and then with one entry per row, null where a row
        // has none. An empty rowTags therefore means no tags.
        if (std::any_of(tags.begin(), tags.end(), [](const NodePtr& t) { return t != nullptr; }))
            out.array->rowTags = std::move(tags);
        // Cell c of row r ends up at children[r * columns + c], which holds because short rows are
        // filled before the next row is added. With 3 columns, row 1 starts at index 3.
        for (auto& row : rows) {
            while (row.size() < columns)
                row.push_back(newNode(NodeKind::List, here));
            for (auto& cell : row)
                out.children.push_back(std::move(cell));
        }
        return countNode(here);
    }
};

} // namespace

// A call has a parser of its own, so nothing carries over from one formula to the next. The
// parser, with its view of the text, is gone when the call returns; the caller owns the tree or
// gets the first error with its position.
std::expected<NodePtr, MathError> parseMath(QStringView latex, const ParseLimits& limits)
{
    Parser parser(latex, limits);
    return parser.run();
}

} // namespace lumivarka::mathtype
