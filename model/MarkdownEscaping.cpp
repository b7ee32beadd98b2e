#include "model/MarkdownEscaping.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <array>
#include <string_view>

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
    // cost one pass (a case-blind search for "w." alone cost more than the
    // escaping of a long line).
    const auto holdsAddressMark = [text] {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c == u':' || c == u'@' || ((c == u'w' || c == u'W') && i + 1 < text.size() && text[i + 1] == u'.'))
                return true;
        }
        return false;
    };
    if (!holdsAddressMark())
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

// The ASCII characters escaping may put a backslash before.
constexpr auto mayEscape = [] {
    std::array<bool, 0x80> table{};
    for (const char c : std::string_view("\\`*[]$<'\"_~-.&"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// The longest entity written for a character: "&#8233;".
constexpr qsizetype entityLength = 7;

QChar* putNumericEntity(QChar* out, char32_t c)
{
    *out++ = u'&';
    *out++ = u'#';
    char16_t digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + c % 10);
        c /= 10;
    } while (c != 0);
    while (count > 0)
        *out++ = digits[--count];
    *out++ = u';';
    return out;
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
    // Written through a pointer into room for every escape the text could
    // need, counted first: growing the string as escapes come (or appending
    // one character at a time) copied a long line of backticks several times.
    qsizetype room = text.size();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 && mayEscape[u])
            ++room;
        else if (options.lineBreaksAsEntities && (u < 0x20 || isLineBreakCharacter(c)))
            room += entityLength - 1;
    }
    const bool escapesLeading = !text.isEmpty() && options.escapedLeading.contains(text.front());
    if (room == text.size() && !escapesLeading)
        return text.toString(); // nothing to escape, as between most chips
    room += 1; // the leading escape
    const QList<Span> addresses = addressSpans(text);
    QString out(room, Qt::Uninitialized);
    QChar* const begin = out.data();
    QChar* written = begin;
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
                written = putNumericEntity(written, c.unicode());
                continue;
            }
            break;
        }
        if (i == 0 && escapesLeading)
            escape = true;
        if (escape)
            *written++ = u'\\';
        *written++ = c;
    }
    out.truncate(written - begin);
    return out;
}

} // namespace lumivarka::MarkdownEscaping
