/*
 * Provides the small text functions the HTML writers build on: making heading anchors, deciding
 * which raw tags and link targets may enter the page, and deriving media types and phone targets.
 * They keep no state between calls apart from compiled patterns, which are built on first use and
 * then only read.
 */
#include "export/html/HTMLExporter.h"

#include "manuscript/ExportSafety.h"

#include <QChar>
#include <QSet>

namespace lumivarka::HTMLExporter {

// A separator is only remembered, and written when the next letter or number arrives. This
// collapses runs and leaves no dash at either end: "  Results & Data!" becomes "results-data".
// Equal headings give equal ids.
QString headingID(QStringView plainText)
{
    // Working on whole code points keeps letters outside the 16-bit range from being split into
    // surrogates, which would not count as letters.
    const QList<uint> scalars = plainText.toString().toLower().toUcs4();
    QString id;
    bool pendingDash = false;
    for (uint scalar : scalars) {
        if (QChar::isLetterOrNumber(char32_t(scalar))) {
            if (pendingDash && !id.isEmpty())
                id += u'-';
            pendingDash = false;
            id += QString::fromUcs4(reinterpret_cast<const char32_t*>(&scalar), 1);
        } else {
            pendingDash = true;
        }
    }
    return id;
}

const QRegularExpression& allowedInlineTagPattern()
{
    // The anchors make the match cover the whole tag, so an extra attribute makes it fail. The
    // citation target may not contain quotes or angle brackets.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:</?u>|</a>|</span>|<span class="cite-group">|<a class="cite" href="#ref-[^"<>]*">)$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool isAllowedInlineTag(QStringView raw)
{
    return allowedInlineTagPattern().match(raw.toString()).hasMatch();
}

QString removingInvisibles(QStringView text)
{
    return exportSafety::removingInvisibles(text);
}

QString safeHref(QStringView destination)
{
    return exportSafety::isSafeLinkDestination(destination) ? escapeHTML(destination) : QStringLiteral("#");
}

QString mediaType(QStringView path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = path.lastIndexOf(u'/');
    // A dot counts only after the last slash: "figs.v2/plot" has no extension. Without any dot the
    // comparison fails too.
    const QString extension = dot > slash ? path.mid(dot + 1).toString().toLower() : QString();
    if (extension == QStringLiteral("png"))
        return QStringLiteral("image/png");
    if (extension == QStringLiteral("jpg") || extension == QStringLiteral("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QStringLiteral("gif"))
        return QStringLiteral("image/gif");
    if (extension == QStringLiteral("svg"))
        return QStringLiteral("image/svg+xml");
    if (extension == QStringLiteral("webp"))
        return QStringLiteral("image/webp");
    if (extension == QStringLiteral("pdf"))
        return QStringLiteral("application/pdf");
    return QStringLiteral("application/octet-stream");
}

QString telephoneDigits(QStringView phone)
{
    QString digits;
    for (QChar c : phone) {
        if (c.isDigit() || c == u'+')
            digits += c;
    }
    return digits;
}

QString removingComments(QStringView text)
{
    // The lazy match ends at the first closing mark, so text between two comments survives. A
    // comment that is never closed stays in place.
    static const QRegularExpression comment(QStringLiteral(R"(<!--[\s\S]*?-->)"));
    QString out = text.toString();
    out.remove(comment);
    return out;
}

} // namespace lumivarka::HTMLExporter
