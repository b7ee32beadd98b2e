/*
 * Builds a figure context from a paper's style and turns it into JSON bytes. make() settles the
 * values, rounding the width and allowing interactivity and the dark scheme for HTML alone;
 * encodedJSON() then writes the text by hand, with local helpers for strings and the width. The
 * bytes are hashed into file names and cache keys, so a change of spacing, member order or number
 * format changes those too.
 */
#include "compute/figures/HostFigureContext.h"

#include "model/PDFStyleParameters.h"

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Python's json.dumps with its defaults: \uXXXX for everything outside
// printable ASCII but the usual short escapes, lower-case hex.
void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        switch (unit) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        case u'\b':
            out += "\\b";
            continue;
        case u'\f':
            out += "\\f";
            continue;
        default:
            break;
        }
        if (unit < 0x20 || unit > 0x7E)
            out += "\\u" + QByteArray::number(unit, 16).rightJustified(4, '0');
        else
            out += char(unit);
    }
    out += '"';
}

// The shortest text that reads back as the same double, with ".0" on whole
// numbers, as Python's float repr writes the widths a context holds.
QByteArray doubleText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    QByteArray text(buffer, int(end - buffer));
    // A width of 155 arrives as "155" and gains ".0"; 155.2 already has its point, and text with
    // an exponent is left as it is.
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

} // namespace

HostFigureContext HostFigureContext::make(const HostFigureTarget& target, const HostFigureDocumentStyle& style,
    const QString& figureDirectory, const QStringList& brandFiles)
{
    const PDFStyleParameters design = PDFStyleParameters::forStyle(style.pdfStyle);
    const bool html = target.output == HostFigureOutput::html;
    // The width keeps one decimal, so Word's 155.22 mm becomes 155.2. An automatic scheme is
    // written as light, even for HTML.
    return HostFigureContext{
        .brand = brandFiles.isEmpty() ? std::nullopt : std::optional<QStringList>(brandFiles),
        .output = target.output,
        .interactive = html && target.interactive,
        .widthMM = std::round(style.figureWidthMM(target.output) * 10) / 10,
        .dpi = 144,
        .figureDirectory = figureDirectory,
        .design = Design{
            .font = style.typeface == EditorTypeface::serif ? design.serifFace : design.sansFace,
            .scheme = html && style.htmlScheme == DesignScheme::dark ? u"dark"_s : u"light"_s,
        },
    };
}

std::expected<QByteArray, QString> HostFigureContext::encodedJSON() const
{
    // JSON has no spelling for NaN or infinity, so this stops before a byte is written.
    if (!std::isfinite(widthMM))
        return std::unexpected(u"The figure width %1 is not a finite number."_s.arg(widthMM));
    // Members in key order: brand, design, dpi, figure_dir, host,
    // interactive, output, version, width_mm.
    QByteArray out = "{\"brand\":";
    // null and [] are different bytes and would give different keys; make() turns an empty list
    // into null.
    if (brand) {
        out += '[';
        for (qsizetype index = 0; index < brand->size(); ++index) {
            if (index > 0)
                out += ',';
            appendString(out, brand->at(index));
        }
        out += ']';
    } else {
        out += "null";
    }
    out += ",\"design\":{\"font\":";
    appendString(out, design.font);
    out += ",\"scheme\":";
    appendString(out, design.scheme);
    out += "},\"dpi\":" + QByteArray::number(dpi) + ",\"figure_dir\":";
    appendString(out, figureDirectory);
    out += ",\"host\":\"varkel\",\"interactive\":";
    out += interactive ? "true" : "false";
    out += ",\"output\":";
    appendString(out, rawValue(output));
    out += ",\"version\":1,\"width_mm\":" + doubleText(widthMM) + '}';
    return out;
}

} // namespace lumivarka
