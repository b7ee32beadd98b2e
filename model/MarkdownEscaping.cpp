#include "model/MarkdownEscaping.h"

#include <QChar>
#include <QList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::MarkdownEscaping {

namespace {

bool isAsciiAlphanumeric(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isLineBreakCharacter(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
        || c == QChar(0x0085);
}

// The parser's classes for delimiter runs, for one UTF-16 unit: a surrogate
// counts as neither, which is what the letters and symbols beyond the basic
// plane are.
bool isWhitespace(QChar c)
{
    return c.isSpace();
}

bool isPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`')
            || (u >= u'{' && u <= u'~');
    if (c.isSurrogate())
        return false;
    return c.isPunct();
}

// Half-open ranges of the text that are bare web addresses or e-mail
// addresses, as viewers that link such addresses find them.
struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
};

bool isEmailLocalCharacter(QChar c)
{
    return isAsciiAlphanumeric(c) || c == u'.' || c == u'_' || c == u'+' || c == u'-';
}

bool isEmailDomainCharacter(QChar c)
{
    return isAsciiAlphanumeric(c) || c == u'.' || c == u'_' || c == u'-';
}

QList<Span> addressSpans(QStringView text)
{
    QList<Span> spans;
    // Addresses hold a ":" or "w." or "@": texts without any are common and
    // cost one search.
    if (!text.contains(u':') && !text.contains(u'@') && !text.contains(u"w."_s, Qt::CaseInsensitive))
        return spans;
    static const QStringView prefixes[] = {u"https://", u"http://", u"ftp://", u"www."};
    qsizetype i = 0;
    while (i < text.size()) {
        if (i > 0 && isAsciiAlphanumeric(text[i - 1])) {
            ++i;
            continue;
        }
        qsizetype prefix = 0;
        for (const QStringView p : prefixes) {
            if (text.sliced(i).startsWith(p, Qt::CaseInsensitive)) {
                prefix = p.size();
                break;
            }
        }
        if (prefix == 0) {
            ++i;
            continue;
        }
        qsizetype end = i + prefix;
        while (end < text.size() && !isWhitespace(text[end]) && text[end] != u'<')
            ++end;
        if (end > i + prefix)
            spans.append(Span{i, end});
        i = end;
    }
    // Web addresses are in text order, and so are the "@" signs: one pass
    // tells which sign is inside one.
    const qsizetype webAddresses = spans.size();
    qsizetype web = 0;
    for (qsizetype at = text.indexOf(u'@'); at >= 0; at = text.indexOf(u'@', at + 1)) {
        while (web < webAddresses && spans[web].end <= at)
            ++web;
        if (web < webAddresses && spans[web].start <= at)
            continue;
        qsizetype start = at;
        while (start > 0 && isEmailLocalCharacter(text[start - 1]))
            --start;
        qsizetype end = at + 1;
        while (end < text.size() && isEmailDomainCharacter(text[end]))
            ++end;
        if (start == at || end == at + 1 || !text.sliced(at + 1, end - at - 1).contains(u'.'))
            continue;
        spans.append(Span{start, end});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    return spans;
}

// Whether [start, end) lies in one of the spans, sorted by their starts. Of
// overlapping ones only the last that starts before `start` is asked, which
// errs on the side of a backslash.
bool inSpan(const QList<Span>& spans, qsizetype start, qsizetype end)
{
    const auto after = std::upper_bound(
        spans.cbegin(), spans.cend(), start, [](qsizetype value, const Span& span) { return value < span.start; });
    if (after == spans.cbegin())
        return false;
    const Span& span = *(after - 1);
    return end <= span.end;
}

// Whether the run of "_" or "~" at [start, end) may stand without a
// backslash. Its neighbours are characters of the text (never at its ends,
// where whatever the caller writes beside it is unknown); a neighbour that
// gets a backslash is ASCII punctuation either way, so its class does not
// change.
bool delimiterRunStaysLiteral(QStringView text, qsizetype start, qsizetype end, const QList<Span>& addresses)
{
    if (start == 0 || end == text.size())
        return false;
    const QChar before = text[start - 1];
    const QChar after = text[end];
    const QChar c = text[start];
    if (c == u'_' && before.isLetterOrNumber() && after.isLetterOrNumber() && !before.isSurrogate()
        && !after.isSurrogate())
        return true; // inside a word: can neither open nor close
    if (!inSpan(addresses, start, end))
        return false;
    // In an address a run that cannot close is left alone: the only runs
    // left unescaped are ones that cannot close, so it finds no partner.
    const bool leftFlanking
        = !isWhitespace(after) && (!isPunctuation(after) || isWhitespace(before) || isPunctuation(before));
    const bool rightFlanking
        = !isWhitespace(before) && (!isPunctuation(before) || isWhitespace(after) || isPunctuation(after));
    const bool canClose = c == u'_' ? rightFlanking && (!leftFlanking || isPunctuation(after)) : rightFlanking;
    return !canClose;
}

qsizetype runEnd(QStringView text, qsizetype index)
{
    qsizetype end = index;
    while (end < text.size() && text[end] == text[index])
        ++end;
    return end;
}

} // namespace

bool startsEntity(QStringView text, qsizetype index)
{
    qsizetype i = index + 1;
    if (i < text.size() && text[i] == u'#')
        return true;
    const qsizetype nameStart = i;
    while (i < text.size() && isAsciiAlphanumeric(text[i]))
        ++i;
    return i > nameStart && i < text.size() && text[i] == u';';
}

QString numericEntity(char32_t c)
{
    return u"&#"_s + QString::number(static_cast<uint>(c)) + u';';
}

QString escaped(QStringView text, const Options& options)
{
    const QList<Span> addresses = addressSpans(text);
    // Written through a pointer into room for a few escapes, doubled when
    // they are many: appending to a QString one character at a time costs a
    // call and a copy each, which made text of many backticks slow to write.
    QString out(text.size() + text.size() / 8 + 16, Qt::Uninitialized);
    QChar* written = out.data();
    qsizetype length = 0;
    const auto put = [&](QChar c) {
        if (length == out.size()) {
            out.resize(out.size() * 2);
            written = out.data();
        }
        written[length++] = c;
    };
    // The run of "_", "~", "-" or "." the index is in: [runStart, runStop).
    qsizetype runStart = 0;
    qsizetype runStop = 0;
    bool runLiteral = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        bool escape = false;
        switch (c.unicode()) {
        case u'\\':
        case u'`':
        case u'*':
        case u'[':
        case u']':
        case u'$':
        // Inline HTML and autolinks ("List<String>", "<u>").
        case u'<':
        // Smart punctuation would make them typographic.
        case u'\'':
        case u'"':
            escape = true;
            break;
        case u'_':
        case u'~':
            if (i >= runStop) {
                runStart = i;
                runStop = runEnd(text, i);
                runLiteral = delimiterRunStaysLiteral(text, runStart, runStop, addresses);
            }
            escape = !runLiteral;
            break;
        case u'-':
        case u'.':
            // "--" and "---" become dashes, "..." an ellipsis.
            if (i >= runStop) {
                runStart = i;
                runStop = runEnd(text, i);
            }
            escape = i > runStart && (c == u'-' || runStop - runStart >= 3);
            break;
        case u'&':
            escape = startsEntity(text, i);
            break;
        default:
            if (options.lineBreaksAsEntities && (isLineBreakCharacter(c) || c.unicode() < 0x20)) {
                for (const QChar e : numericEntity(c.unicode()))
                    put(e);
                continue;
            }
            break;
        }
        if (!escape && i == 0 && options.escapedLeading.contains(c))
            escape = true;
        if (escape)
            put(u'\\');
        put(c);
    }
    out.truncate(length);
    return out;
}

} // namespace lumivarka::MarkdownEscaping
