// Fuzzes rendering a manuscript's Markdown as the body of the HTML page: it
// must never crash, hang or recurse without bound, and what it writes must be
// well-formed: every "<" opens a tag or comment, every "&" a character
// reference, attribute values are quoted, and the elements the renderer opens
// are closed, in order. The few tags a manuscript may write itself and that
// pass through as written (<u>, the citation links and groups) are left out of
// the order check: the writer may leave them open.
//
// The input is the manuscript's bytes as UTF-8 (invalid sequences decode to
// replacement characters); inputs are clipped to 64 KiB.

#include "FuzzManuscript.h"

#include "export/html/HTMLRenderer.h"
#include "manuscript/ProtectedSpans.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

using namespace lumivarka;

namespace {

// Why `html` is not well-formed; nothing when it is.
std::optional<QString> malformation(const QString& html)
{
    static const QRegularExpression tag(
        QStringLiteral(R"(<(/?)([a-zA-Z][a-zA-Z0-9-]*)((?:\s+[a-zA-Z_:][-a-zA-Z0-9_:.]*(?:="[^"]*")?)*)\s*(/?)>)"));
    static const QRegularExpression reference(QStringLiteral("&(?:#[0-9]+|#x[0-9a-fA-F]+|[a-zA-Z][a-zA-Z0-9]*);"));
    static const QSet<QString> empty{QStringLiteral("img"), QStringLiteral("br"), QStringLiteral("hr"),
        QStringLiteral("input"), QStringLiteral("wbr"), QStringLiteral("col"), QStringLiteral("source")};
    static const QSet<QString> writtenByTheAuthor{QStringLiteral("u"), QStringLiteral("a"), QStringLiteral("span")};
    QStringList open;
    for (qsizetype at = 0; at < html.size(); ++at) {
        const QChar c = html[at];
        if (c == u'&') {
            if (!reference
                     .match(html, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
                     .hasMatch())
                return QStringLiteral("a bare & at %1").arg(at);
            continue;
        }
        if (c != u'<')
            continue;
        if (QStringView(html).mid(at).startsWith(u"<!--")) {
            const qsizetype end = html.indexOf(QStringLiteral("-->"), at + 4);
            if (end < 0)
                return QStringLiteral("an unclosed comment at %1").arg(at);
            at = end + 2;
            continue;
        }
        const QRegularExpressionMatch match
            = tag.match(html, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch())
            return QStringLiteral("a bare < at %1").arg(at);
        const QString name = match.captured(2).toLower();
        const bool closing = !match.captured(1).isEmpty();
        const bool selfClosing = !match.captured(4).isEmpty();
        at = match.capturedEnd() - 1;
        if (empty.contains(name) || writtenByTheAuthor.contains(name) || selfClosing)
            continue;
        if (!closing) {
            open.append(name);
        } else if (open.isEmpty() || open.takeLast() != name) {
            return QStringLiteral("</%1> at %2 closes what it did not open").arg(name).arg(at);
        }
    }
    if (!open.isEmpty())
        return QStringLiteral("<%1> is never closed").arg(open.last());
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString markdown = fuzz::manuscript(data, size);
    const auto document = internal::parseProtected(markdown, {.sourcePositions = false});
    if (!document)
        return 0;
    HTMLRenderer renderer({}, {}, {}, DocumentLabels::standard());
    const QString html = renderer.render(*document);
    if (const std::optional<QString> why = malformation(html)) {
        std::fprintf(stderr, "Not well-formed: %s\n%s\n", qPrintable(*why), qPrintable(html));
        __builtin_trap();
    }
    return 0;
}
