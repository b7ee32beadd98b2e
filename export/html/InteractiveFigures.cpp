/*
 * Cuts the figure element out of an interactive page, limits its width to that of its drawing, and
 * supplies the CSS that fits such figures into a page. interactiveFigureFragment() gives up with
 * no value at the first check that fails, while capFigureWidth() returns its input unchanged
 * instead.
 */
#include "export/html/InteractiveFigures.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace lumivarka::HTMLExporter {

using namespace Qt::StringLiterals;

std::optional<QString> interactiveFigureFragment(const QByteArray& page)
{
    if (page.size() > maximumInteractivePageSize)
        return std::nullopt;
    // Stateless makes a character cut off at the end of the data an error instead of keeping it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is turned into a QString, so the QString type here is
    // what makes hasError() meaningful on the next line.
    const QString text = decoder.decode(page);
    if (decoder.hasError())
        return std::nullopt;
    const qsizetype begin = text.indexOf(u"<figure class=\"fennik-figure\""_s);
    const qsizetype end = text.lastIndexOf(u"</figure>"_s);
    if (begin < 0 || end < 0 || begin >= end)
        return std::nullopt;
    // The 9 is the length of "</figure>", which keeps the closing tag in the fragment.
    QString fragment = text.mid(begin, end + 9 - begin);
    if (!fragment.contains(u"class=\"fennik-targets\""_s))
        return std::nullopt;
    static const QRegularExpression fontFace(u"@font-face\\{[^}]*\\}"_s);
    fragment.remove(fontFace);
    return capFigureWidth(fragment);
}

QString capFigureWidth(const QString& fragment)
{
    static const QRegularExpression viewBox(u"class=\"fennik-overlay\" viewBox=\"0 0 ([0-9.]+) "_s);
    const QRegularExpressionMatch match = viewBox.match(fragment);
    if (!match.hasMatch())
        return fragment;
    bool ok = false;
    // The last piece of the match is the width: a viewBox of "0 0 460.8 300" gives 460.8. The
    // pattern also lets through text such as "1.2.3", which fails to convert, and a width of 0,
    // which the next test rejects.
    const double width = match.captured(0).split(u' ', Qt::SkipEmptyParts).last().toDouble(&ok);
    if (!ok || !(width > 0))
        return fragment;
    const QString opening = u"<figure class=\"fennik-figure\" style=\""_s;
    const qsizetype at = fragment.indexOf(opening);
    if (at < 0)
        return fragment;
    // Used only if no fixed-point form below reads back exactly. Otherwise 640 becomes "640.0",
    // and 345.25 fails with one decimal and becomes "345.25" with two.
    QString number = QString::number(width, 'g', 17);
    // The shortest form that reads back the same, with a digit after the point.
    for (int precision = 1; precision <= 17; ++precision) {
        const QString candidate = QString::number(width, 'f', precision);
        if (candidate.toDouble() == width) {
            number = candidate;
            break;
        }
    }
    QString capped = fragment;
    capped.replace(at, opening.size(), u"<figure class=\"fennik-figure\" style=\"max-width:"_s + number + u"pt;"_s);
    return capped;
}

QString figureLibraryStyles(int radius, bool bordered)
{
    // Inside a 1px border the drawing needs a radius smaller by that pixel to follow the curve: 10
    // gives 9, and 0 stays 0.
    const int inner = bordered ? std::max(radius - 1, 0) : radius;
    QString rules
        = u"figure > figure.fennik-figure, .body figure > figure.fennik-figure { width: auto; margin: 0 auto; "
          u"border-radius: "_s
        + QString::number(radius) + u"px; "_s;
    // A page that asks for the border has to define --rule and --card.
    if (bordered)
        rules += u"border: 1px solid var(--rule); background: var(--card); "_s;
    rules += u"text-align: left; }\nfigure > figure.fennik-figure > svg:not(.fennik-overlay) { border-radius: "_s
        + QString::number(inner) + u"px; overflow: hidden; }\n"_s;
    // The enlarged view needs !important because capFigureWidth() writes max-width into the style
    // attribute, which would otherwise win over a style sheet.
    rules += u".body figure > figure.fennik-figure { cursor: zoom-in; }\n"
             u".lightbox .fennik-figure { max-width: none !important; margin: 0; border: none; border-radius: 10px; "
             u"background: var(--fennik-surface, #fff); box-shadow: 0 30px 90px -20px rgba(0, 0, 0, .7); cursor: "
             u"default; }\n"
             u".lightbox .fennik-figure > svg:not(.fennik-overlay) { border-radius: 10px; overflow: hidden; }"_s;
    return rules;
}

} // namespace lumivarka::HTMLExporter
