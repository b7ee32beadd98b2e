#pragma once

// Random manuscripts for the writer's round trip: every block construct of
// the dialect, and inline text made of a soup of Markdown's special
// characters, escapes, entities, styles, chips and breaks, so that the text
// the reader makes holds whatever the writer must escape.
//
// Deterministic for a seed (the engine's raw output, no library
// distributions). Left out on purpose, as the dialect changes them when read:
// white space written as entities (blanks at the ends of emphasis are written
// outside it), line separators, blank lines inside code text, reference links
// (their definitions are dropped, also for the abstracts' own Markdown), and
// the reserved characters U+FFF9 and U+FFFA.

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <random>

namespace lumivarka::richtexttest {

class RandomManuscript {
public:
    explicit RandomManuscript(quint32 seed)
        : m_engine(seed)
    {
    }

    QString document()
    {
        QString text;
        const quint32 count = 1 + below(7);
        for (quint32 i = 0; i < count; ++i) {
            if (i > 0) {
                // A table takes the lines right after it as rows, whose blanks
                // at the ends the table writer drops, as it should.
                const bool takesLines = text.endsWith(u'|');
                text += below(4) == 0 && !takesLines ? QStringLiteral("\n") : QStringLiteral("\n\n");
            }
            QString next = block();
            // The reader trims the text before and in an abstract, which would
            // make "- [x]  " another list item than the parser saw.
            while (!next.isEmpty() && next.back().isSpace())
                next.chop(1);
            text += next;
        }
        return text;
    }

private:
    quint32 below(quint32 n) { return static_cast<quint32>(m_engine() % n); }

    template <typename List>
    auto pick(const List& list)
    {
        return list[below(static_cast<quint32>(list.size()))];
    }
    QString pickText(std::initializer_list<const char16_t*> options)
    {
        return QString::fromUtf16(*(options.begin() + below(static_cast<quint32>(options.size()))));
    }

    QString inlines(quint32 maximum = 8)
    {
        static const QList<const char16_t*> tokens{
            // words and characters
            u"alpha",
            u"Beta",
            u"x1",
            u"2024",
            u"\u00e9t\u00e9",
            u"\u65e5\u672c",
            u"\U0001F600",
            u"caf\u0065\u0301",
            u"\u00a0",
            u"\t",
            u"  ",
            // Markdown's punctuation, bare
            u"*",
            u"**",
            u"_",
            u"__",
            u"`",
            u"~",
            u"~~",
            u"[",
            u"]",
            u"(",
            u")",
            u"!",
            u"<",
            u">",
            u"&",
            u"#",
            u"|",
            u"{",
            u"}",
            u":",
            u"%",
            u"+",
            u"-",
            u"1.",
            u"2)",
            u"$",
            u"\\",
            u"'",
            u"\"",
            u"--",
            u"...",
            // escapes and entities
            u"\\*",
            u"\\_",
            u"\\`",
            u"\\\\",
            u"\\[",
            u"\\]",
            u"\\$",
            u"\\<",
            u"\\#",
            u"\\>",
            u"\\~",
            u"\\&",
            u"\\!",
            u"\\(",
            u"\\:",
            u"\\|",
            // straight characters that smart punctuation must leave alone
            u"\\'",
            u"\\\"",
            u"\\-\\-",
            u"-\\--",
            u"\\...",
            u"&quot;",
            u"&#39;",
            u"&amp;",
            u"&lt;div&gt;",
            u"&#42;",
            u"&#x41;",
            u"&copy;",
            u"&nbsp;",
            u"&amp;amp;",
            u"&lt;u&gt;",
            // styles and links
            u"*it*",
            u"**bold**",
            u"***both***",
            u"_under_",
            u"__strong__",
            u"`code`",
            u"`` a`b ``",
            u"` `` `",
            u"<u>line</u>",
            u"<U>up</U>",
            u"<b>tag</b>",
            u"<!-- note -->",
            u"~~struck~~",
            u"[link](http://x.org)",
            u"<http://auto.org>",
            u"![img](media/a.png)",
            u"![](<media/b c.png>)",
            // chips
            u"[@key]",
            u"[@o'neil2020]",
            u"[@a][@b]",
            u"[#fig1]",
            u"[#supp-data]",
            u"$x_1$",
            u"$a*b$",
            u"$\\$5$",
            u"`{python} mean(x)`",
            u"`{r} f(y) ::.2f`",
            u"`{ruby} x`",
            // other tools' Markdown, kept as it stands
            u"[^1]",
            u"[@a; @b, p. 4]",
            u"[see @key, ch. 2]",
            u"[-@key]",
            u"@key",
            u"\\ref{fig:a}",
            u"$$E = mc^2$$",
            u"<span class=\"x\">span</span>",
            u"[portal](https://x.org/d_2?x=1 \"P\")",
            // breaks
            u"\n",
            u"  \n",
            u"\\\n",
        };
        QString out;
        const quint32 count = 1 + below(maximum);
        for (quint32 i = 0; i < count; ++i) {
            const QString token = QString::fromUtf16(pick(tokens));
            // No escaped quote, hyphen or full stop by chance.
            if (out.endsWith(u'\\') && QStringView(u"'\"-.").contains(token.front()))
                out += u' ';
            out += token;
            if (below(3) == 0)
                out += u' ';
        }
        // A block must not end in a line break of its own.
        while (out.endsWith(u'\n') || out.endsWith(u'\\'))
            out.chop(1);
        return out.isEmpty() ? QStringLiteral("text") : out;
    }

    QString cellText()
    {
        static const QList<const char16_t*> cells{u"a", u"b c", u"x\\|y", u"`co`", u"$m$", u"12", u"", u"back\\\\slash",
            u"[@key]", u"\u00e9",
            // Cells whose text holds what Markdown reads in a cell (quotes,
            // hyphens and full stops not among them: where the rows end up as
            // a paragraph, they would be left to smart punctuation).
            u"\\*x\\*", u"\\_y\\_", u"\\`c\\`", u"\\<b>", u"\\&amp;", u"\\~\\~s\\~\\~", u"\\$5 \\$6", u"\\[@k\\]",
            u"**a.**[@k]", u"*i*", u"<i>h</i>", u"&amp;"};
        return QString::fromUtf16(pick(cells));
    }

    QString markers(bool table, bool figure)
    {
        QString out;
        if (below(2) == 0)
            out += QStringLiteral("<!-- lumivarka-id: %1 -->\n")
                       .arg(pickText({u"fig1", u"fig12", u"tbl2", u"eq3", u"fig-x", u"cell1"}));
        if (table && below(2) == 0)
            out += QStringLiteral("<!-- lumivarka-caption: Heights $x$ -->\n");
        if (table && below(2) == 0)
            out += QStringLiteral("<!-- lumivarka-table: r heights -->\n");
        if (figure && below(2) == 0)
            out += below(2) == 0 ? QStringLiteral("<!-- lumivarka-figure: python -->\n")
                                 : QStringLiteral("<!-- lumivarka-figure: r 2 -->\n");
        return out;
    }

    QString block()
    {
        switch (below(16)) {
        case 0:
        case 1:
        case 2:
            return inlines(12);
        case 3:
            if (below(4) == 0)
                return inlines(4) + QStringLiteral("\n---");
            return QString(1 + below(6), u'#') + u' ' + inlines(4);
        case 4: {
            QStringList items;
            const QString marker = pickText({u"- ", u"* ", u"+ "});
            for (quint32 i = 0, n = 1 + below(3); i < n; ++i)
                items.append(
                    marker + inlines(4) + (below(5) == 0 ? QStringLiteral("\n\n  nested ") + inlines(2) : QString()));
            return items.join(below(2) == 0 ? QStringLiteral("\n") : QStringLiteral("\n\n"));
        }
        case 5: {
            QStringList items;
            const quint32 start = below(12);
            const QChar delimiter = below(2) == 0 ? u'.' : u')';
            for (quint32 i = 0, n = 1 + below(3); i < n; ++i)
                items.append(QString::number(start + i) + delimiter + u' ' + inlines(4));
            return items.join(QStringLiteral("\n"));
        }
        case 6: {
            QStringList lines;
            for (quint32 i = 0, n = 1 + below(3); i < n; ++i)
                lines.append(QString(below(3) == 0 ? QStringLiteral("> > ") : QStringLiteral("> ")) + inlines(4));
            return lines.join(below(2) == 0 ? QStringLiteral("\n") : QStringLiteral("\n>\n"));
        }
        case 7: {
            const QString info = pickText({u"python", u"py", u"Python3 file=\"my script.py\"", u"r file=fit.R",
                u"latex", u"math", u"tex", u"ruby", u""});
            QStringList lines;
            const bool cell = !info.isEmpty() && !info.startsWith(u"ruby");
            for (quint32 i = 0, n = 1 + below(3); i < n; ++i) {
                lines.append(pickText({u"x = $a + `b`", u"  indented", u"% caption: Energy", u"````", u"<div>",
                    u"E = mc^2", u"# comment"}));
                if (cell && below(4) == 0)
                    lines.append(QString());
            }
            const QString body = lines.join(u'\n');
            const QString fence
                = body.contains(QStringLiteral("````")) ? QStringLiteral("`````") : QStringLiteral("```");
            return markers(false, false) + fence + info + u'\n' + body + u'\n' + fence;
        }
        case 8: {
            const QString path
                = pickText({u"media/a.png", u"<media/my plot (1).png>", u"media/a\\$b.png", u"", u"media/x&amp;y.png"});
            return markers(false, true) + QStringLiteral("![") + inlines(3).replace(u'\n', u' ') + QStringLiteral("](")
                + path + u')' + (below(4) == 0 ? u' ' + inlines(3) : QString());
        }
        case 9: {
            const quint32 columns = 1 + below(3);
            QStringList rows;
            for (quint32 r = 0, n = 2 + below(3); r < n; ++r) {
                QStringList cells;
                for (quint32 c = 0; c < columns; ++c)
                    cells.append(cellText());
                rows.append(QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |"));
                if (r == 0)
                    rows.append(QStringLiteral("|") + QStringList(columns, QStringLiteral("---")).join(u'|') + u'|');
            }
            return markers(true, false) + rows.join(u'\n');
        }
        case 10:
            return pickText({u"<!-- lumivarka-abstract: de -->\n## Zusammenfassung", u"## Abstract",
                       u"<!-- lumivarka-abstract: xx -->\n## Summary"})
                + QStringLiteral("\n\nText ") + inlines(6);
        case 11:
            return pickText({u"***", u"<div>\nhtml\n</div>", u"<!-- a comment -->", u"    indented code",
                u"[ref]: http://x.org", u"$$\nF = k \\Delta C\n$$", u"$$ x_1 $$", u"[^1]: A note.",
                u"<div class=\"note\">\n> kept\n</div>"});
        case 12:
            return QStringLiteral("- [ ] ") + inlines(3) + QStringLiteral("\n- [x] ") + inlines(3);
        default:
            return inlines(10);
        }
    }

    std::mt19937 m_engine;
};

} // namespace lumivarka::richtexttest
