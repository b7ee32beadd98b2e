/*
 * Turns a parsed formula into one line of text by walking its nodes recursively. dump() switches
 * on the kind of a node and formats the children through itself, while codePoint() and atomName()
 * spell out symbols and their classes. The walk reads the tree and changes nothing, and an absent
 * child becomes “-”, so callers need no null checks. Tests compare the text exactly, so a change
 * to a format here changes the trees they must expect.
 */
#pragma once
// A compact text form of a parsed formula, so parser tests can state the
// expected tree on one line.

#include "mathtype/MathNode.h"
#include "mathtype/MathSymbols.h"

#include <map>

#include <QString>

namespace lumivarka::mathtype::testing {

inline QString atomName(Atom atom)
{
    // Indexed by the enumerator's value, so the order must match Atom, and a new Atom needs a name
    // here to keep the index in range.
    static const char16_t* const names[] = {u"ord", u"op", u"bin", u"rel", u"open", u"close", u"punct", u"inner"};
    return QString::fromUtf16(names[static_cast<int>(atom)]);
}

// Italic letters print as the plain letter, upright Latin letters as rm(x),
// everything else as itself.
inline QString codePoint(char32_t ch)
{
    // Maps a styled italic letter back to its plain one. Built once, on the first call, by running
    // mapToAlphabet over the letters below U+0400, a range that takes in Latin and Greek.
    static const std::map<char32_t, char32_t> italics = [] {
        std::map<char32_t, char32_t> map;
        for (char32_t c = 0; c < 0x400; ++c)
            if (isMathLetter(c))
                map[mapToAlphabet(c, FontVariant::Italic)] = c;
        return map;
    }();
    // Zero marks an empty delimiter, written “.” as in \right. in the source.
    if (ch == 0)
        return QStringLiteral(".");
    // A plain ASCII letter in the tree was set upright, as by \mathrm{d}; the rm() form keeps it
    // apart from the italic d, which prints as d.
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))
        return QStringLiteral("rm(%1)").arg(QChar(static_cast<char16_t>(ch)));
    if (const auto it = italics.find(ch); it != italics.end())
        ch = it->second;
    return QString::fromUcs4(&ch, 1);
}

inline QString dump(const Node* node)
{
    if (!node)
        return QStringLiteral("-");
    QString out;
    const auto list = [&](const std::vector<NodePtr>& children) {
        QStringList parts;
        for (const auto& child : children)
            parts << dump(child.get());
        return parts.join(u' ');
    };
    switch (node->kind) {
    case NodeKind::Char:
        // An ordinary atom gets no suffix, so x prints as x but a plus as +:bin.
        out = codePoint(node->ch);
        if (node->atom != Atom::Ord)
            out += u':' + atomName(node->atom);
        return out;
    case NodeKind::Text:
        return QStringLiteral("text\"%1\"").arg(node->text);
    case NodeKind::List:
        return QStringLiteral("{%1}").arg(list(node->children))
            + (node->atom != Atom::Ord ? u':' + atomName(node->atom) : QString());
    case NodeKind::Scripts:
        // limits is signed: positive for \limits, negative for \nolimits, and zero when the
        // formula gave neither.
        return QStringLiteral("scripts(%1^%2_%3%4)")
            .arg(dump(node->nucleus.get()), dump(node->sup.get()), dump(node->sub.get()),
                node->limits > 0       ? QStringLiteral(" limits")
                    : node->limits < 0 ? QStringLiteral(" nolimits")
                                       : QString());
    case NodeKind::Fraction:
        // flag tells whether the rule is drawn. The numerator is in nucleus and the denominator in
        // sup, so \binom{n}{k} gives frac-norule({n}/{k}).
        return QStringLiteral("frac%1%2(%3/%4)")
            .arg(node->flag ? QString() : QStringLiteral("-norule"),
                node->forcedLevel ? (node->level == MathLevel::Display ? QStringLiteral("-d") : QStringLiteral("-t"))
                                  : QString(),
                dump(node->nucleus.get()), dump(node->sup.get()));
    case NodeKind::Radical:
        // The degree is stored in sup and the radicand in nucleus; a root without a degree prints
        // sqrt[-].
        return QStringLiteral("sqrt[%1](%2)").arg(dump(node->sup.get()), dump(node->nucleus.get()));
    case NodeKind::Delimited: {
        QStringList parts;
        // Delimiters stand around the children, one more than there are of them: ( {a} | {b} . has
        // three for two. The inner size check keeps the last delimiter from reading a child past
        // the end.
        for (size_t i = 0; i < node->delimiters.size(); ++i) {
            parts << codePoint(node->delimiters[i]);
            if (i < node->children.size())
                parts << dump(node->children[i].get());
        }
        return QStringLiteral("left(%1)").arg(parts.join(u' '));
    }
    case NodeKind::BigDelim:
        return QStringLiteral("big%1(%2):%3").arg(node->amount).arg(codePoint(node->ch), atomName(node->atom));
    case NodeKind::Accent:
        return QStringLiteral("accent%1(%2,%3)")
            .arg(node->flag ? QStringLiteral("-wide") : QString(), codePoint(node->ch), dump(node->nucleus.get()));
    case NodeKind::Bar:
        return QStringLiteral("%1(%2)").arg(
            node->flag ? QStringLiteral("over") : QStringLiteral("under"), dump(node->nucleus.get()));
    case NodeKind::Brace:
        return QStringLiteral("%1brace(%2)")
            .arg(node->flag ? QStringLiteral("over") : QStringLiteral("under"), dump(node->nucleus.get()));
    case NodeKind::Array: {
        QStringList rows;
        for (int r = 0; r < node->array->rows; ++r) {
            QStringList cells;
            // Cells are stored row by row: with 2 columns, row 1 and column 0 is child 2. Short
            // rows must already be padded, or the index runs past the children.
            for (int c = 0; c < node->array->columns; ++c)
                cells << dump(node->children[static_cast<size_t>(r * node->array->columns + c)].get());
            rows << cells.join(QStringLiteral(" & "));
        }
        QString delims;
        // A matrix without fences has no delimiters and prints no prefix.
        if (node->delimiters.size() == 2)
            delims = codePoint(node->delimiters[0]) + codePoint(node->delimiters[1]);
        return QStringLiteral("array%1[%2](%3)")
            .arg(delims, node->array->columnAlign, rows.join(QStringLiteral(" \\\\ ")));
    }
    case NodeKind::Space:
        // amount is in em and prints in eighteenths, so 3/18 em gives 3. Four significant digits
        // hide rounding noise.
        return QStringLiteral("space(%1)").arg(node->amount * 18, 0, 'g', 4);
    case NodeKind::StyleSwitch:
        return QStringLiteral("style(%1)").arg(static_cast<int>(node->level));
    case NodeKind::ColorSwitch:
        // Hexadecimal with alpha first, so opaque red is ffff0000. \textcolor has a nucleus to
        // print; \color has none.
        return QStringLiteral("color(%1%2)")
            .arg(QString::number(node->color, 16), node->nucleus ? u',' + dump(node->nucleus.get()) : QString());
    case NodeKind::OpName:
        // \operatorname keeps its argument in nucleus, while \sin has just a name in text.
        return QStringLiteral("op(%1%2)")
            .arg(node->nucleus ? dump(node->nucleus.get()) : node->text,
                node->limits ? QStringLiteral(" limits") : QString());
    case NodeKind::Not:
        return QStringLiteral("not(%1)").arg(dump(node->nucleus.get()));
    case NodeKind::Tag:
        return QStringLiteral("tag\"%1\"").arg(node->text);
    case NodeKind::SizeSwitch:
        return QStringLiteral("size(%1)").arg(node->amount);
    case NodeKind::XArrow:
        return QStringLiteral("xarrow(%1,%2,%3)")
            .arg(codePoint(node->ch), dump(node->nucleus.get()), dump(node->sub.get()));
    case NodeKind::Enclose:
        return QStringLiteral("enclose%1(%2)").arg(node->mode).arg(dump(node->nucleus.get()));
    case NodeKind::Adjust:
        return QStringLiteral("adjust%1(%2)").arg(node->mode).arg(dump(node->nucleus.get()));
    case NodeKind::Rule:
        return QStringLiteral("rule(%1,%2,%3)").arg(node->amount).arg(node->height).arg(node->raise);
    }
    // Reached for a value without a case. The switch has no default label, so compilers can warn
    // when a new NodeKind is not handled.
    return QStringLiteral("?");
}

} // namespace lumivarka::mathtype::testing
