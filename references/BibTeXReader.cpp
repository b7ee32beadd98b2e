/*
 * Turns BibTeX text into Reference objects. Parser walks the text with one shared position, finds
 * entries by their "@", and cuts each field value into pieces that stay views of the input until
 * they are cleaned. The kind of a field decides its cleaning: name lists are handled one name at a
 * time, verbatim fields only have their white space collapsed, and the rest are decoded from
 * LaTeX. Decoding is a fixed series of text replacements that rely on their order, with the braces
 * of unknown commands carried through it as placeholders. The reference is built once the fields
 * of its entry are collected.
 */
#include "references/BibTeXReader.h"

#include "model/AuthorNames.h"
#include "platform/Unicode.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <array>
#include <limits>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace lumivarka::BibTeXReader {

namespace {

// Selects how a value is cleaned. A verbatim value such as a URL must not have its backslashes,
// tildes or double hyphens decoded, which plain cleaning would do.
enum class FieldKind { name, verbatim, plain };

// The lookup is an exact match, so the name must already be lower-cased, as readEntry does. A name
// in neither set is plain.
FieldKind fieldKind(const QString& name)
{
    static const QSet<QString> names{u"author"_s, u"editor"_s};
    static const QSet<QString> verbatim{u"url"_s, u"doi"_s, u"eprint"_s, u"file"_s, u"urlraw"_s};
    if (names.contains(name))
        return FieldKind::name;
    if (verbatim.contains(name))
        return FieldKind::verbatim;
    return FieldKind::plain;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isWhite(QChar c)
{
    return c.isSpace() || isLineBreak(c);
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// White space is only noted when met and written as one space when the next visible character
// arrives, so none is left at the end. At the start nothing has been written yet, so it is dropped
// there too: "  a   b " gives "a b".
QString collapsedWhitespace(QStringView text)
{
    QString result;
    result.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (isWhite(c)) {
            pendingSpace = !result.isEmpty();
            continue;
        }
        if (pendingSpace) {
            result.append(u' ');
            pendingSpace = false;
        }
        result.append(c);
    }
    return result;
}

// Maps the character after the backslash to its combining mark. Any other character gives 0, so
// the accent patterns in decodedKeepingBraces must accept only characters listed here, or a null
// character would enter the text.
char16_t combiningMark(QChar command)
{
    static const QHash<char16_t, char16_t> marks{
        {u'"', 0x0308},
        {u'\'', 0x0301},
        {u'`', 0x0300},
        {u'^', 0x0302},
        {u'~', 0x0303},
        {u'=', 0x0304},
        {u'.', 0x0307},
        {u'u', 0x0306},
        {u'v', 0x030C},
        {u'H', 0x030B},
        {u'c', 0x0327},
        {u'k', 0x0328},
        {u'b', 0x0331},
        {u'd', 0x0323},
        {u'r', 0x030A},
    };
    return marks.value(command.unicode(), 0);
}

// Replaces every match of the pattern by what `replacement` makes of it.
template <typename Replacement>
QString replacingMatches(const QString& text, const QRegularExpression& pattern, Replacement replacement)
{
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    if (!it.hasNext())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype cursor = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result.append(QStringView(text).sliced(cursor, match.capturedStart(0) - cursor));
        result.append(replacement(match));
        cursor = match.capturedEnd(0);
    }
    result.append(QStringView(text).sliced(cursor));
    return result;
}

// Replaces "\command{argument}" by the argument. After each replacement the
// search goes on a command's length before it, where the replacement could
// have completed a new command; nothing earlier changed.
void keepArguments(QString& text, QStringView command)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(command, from);
        if (at < 0)
            return;
        const qsizetype open = at + command.size() - 1;
        int depth = 0;
        // Stays at the end of the text when no brace matches. The argument then runs to the end,
        // and the min below keeps the replaced length within the text.
        qsizetype close = text.size();
        for (qsizetype i = open; i < text.size(); ++i) {
            if (text[i] == u'{') {
                ++depth;
            } else if (text[i] == u'}') {
                if (--depth == 0) {
                    close = i;
                    break;
                }
            }
        }
        const QString argument = text.mid(open + 1, close - open - 1);
        text.replace(at, std::min(close + 1, text.size()) - at, argument);
        from = std::max<qsizetype>(0, at - command.size());
    }
}

// Braces of a command kept as its source stand in the decoded text as two
// noncharacters, so that the brace removal of plain cleaning leaves them.
constexpr char16_t keptOpen = 0xFDD0;
constexpr char16_t keptClose = 0xFDD1;

// Must run after the brace removal, or the braces of kept commands would be stripped with the
// others.
QString restoringKeptBraces(QString text)
{
    text.replace(QChar(keptOpen), u'{');
    text.replace(QChar(keptClose), u'}');
    return text;
}

// The command words left after the accents and named symbols. Logos and a few
// symbols become their text; commands that only style or group their argument
// go, their argument staying; any other command is kept as it is written,
// with the braced arguments that follow it, so that no text is lost.
QString resolvingCommands(QStringView text)
{
    static const QHash<QString, QString> replacements{
        {u"TeX"_s, u"TeX"_s},
        {u"LaTeX"_s, u"LaTeX"_s},
        {u"LaTeXe"_s, u"LaTeX2ε"_s},
        {u"BibTeX"_s, u"BibTeX"_s},
        {u"XeTeX"_s, u"XeTeX"_s},
        {u"LuaTeX"_s, u"LuaTeX"_s},
        {u"textendash"_s, u"–"_s},
        {u"textemdash"_s, u"—"_s},
        {u"textquoteleft"_s, u"‘"_s},
        {u"textquoteright"_s, u"’"_s},
        {u"textquotedblleft"_s, u"“"_s},
        {u"textquotedblright"_s, u"”"_s},
        {u"textdegree"_s, u"°"_s},
        {u"copyright"_s, u"©"_s},
        {u"S"_s, u"§"_s},
        {u"P"_s, u"¶"_s},
        {u"pounds"_s, u"£"_s},
        {u"euro"_s, u"€"_s},
    };
    // Only the command word is dropped here; braces stay in the text for the caller to strip. Both
    // "\emph{x}" and "{\em x}" leave "{x}".
    static const QSet<QString> styling{u"em"_s, u"emph"_s, u"it"_s, u"itshape"_s, u"textit"_s, u"sl"_s, u"textsl"_s,
        u"bf"_s, u"bfseries"_s, u"textbf"_s, u"sc"_s, u"scshape"_s, u"textsc"_s, u"tt"_s, u"texttt"_s, u"sf"_s,
        u"textsf"_s, u"rm"_s, u"textrm"_s, u"up"_s, u"upshape"_s, u"textup"_s, u"md"_s, u"textmd"_s, u"normalfont"_s,
        u"textnormal"_s, u"textsubscript"_s, u"mbox"_s, u"hbox"_s, u"text"_s, u"relax"_s, u"protect"_s, u"nocase"_s,
        u"NoCaseChange"_s};
    const auto isCommandLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };

    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'\\' || i + 1 >= text.size()) {
            result.append(text[i++]);
            continue;
        }
        const QChar next = text[i + 1];
        if (!isCommandLetter(next)) {
            // "\ " is a space, "\/" and "\-" only guide spacing and hyphenation.
            if (next == u' ' || next == u',')
                result.append(u' ');
            else if (next != u'/' && next != u'-')
                result.append(text.sliced(i, 2));
            i += 2;
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && isCommandLetter(text[end]))
            ++end;
        const QString word = text.sliced(i + 1, end - i - 1).toString();
        if (const auto replacement = replacements.constFind(word); replacement != replacements.cend()) {
            result.append(*replacement);
            i = end;
        } else if (styling.contains(word)) {
            // TeX ends a command word at the spaces after it.
            i = end;
            while (i < text.size() && isSpaceOrTab(text[i]))
                ++i;
        } else {
            // An unknown command is copied with its backslash and then with each braced argument
            // that follows directly. Commands inside the argument are copied unread, so "\foo{\em
            // x}" stays whole.
            result.append(text.sliced(i, end - i));
            i = end;
            while (i < text.size() && text[i] == u'{') {
                int depth = 0;
                // The first character read is the opening brace that the loop above saw, so depth
                // is 1 after one pass. Testing at the bottom keeps the loop from ending before
                // that.
                do {
                    const QChar c = text[i++];
                    if (c == u'{') {
                        ++depth;
                        result.append(QChar(keptOpen));
                    } else if (c == u'}') {
                        --depth;
                        result.append(QChar(keptClose));
                    } else {
                        result.append(c);
                    }
                } while (depth > 0 && i < text.size());
            }
        }
    }
    return result;
}

QString decodedKeepingBraces(QStringView piece);

// The order is fixed: decoding marks the braces of unknown commands, brace removal takes the
// others, collapsing closes the gaps this leaves, and only then are the marks turned back into
// braces.
QString plainCleaned(QStringView piece)
{
    return restoringKeptBraces(collapsedWhitespace(AuthorNames::strippingBraces(decodedKeepingBraces(piece))));
}

// A braced name stays braced: the braces say it is one unit, which is what
// makes "{Event Horizon Telescope Collaboration}" cite whole rather than as
// its last word, and "{van Hees}", alone or after given names, keep its particle.
QString nameCleaned(QStringView piece)
{
    QStringList names;
    for (const AuthorNames::Entry& entry : AuthorNames::entries(piece)) {
        // The raw text of a protected entry is taken to begin and end with a brace, so the slice
        // is what lies between. plainCleaned strips braces, hence one pair is put back, unless
        // nothing is left inside.
        if (entry.isProtected) {
            const QString inner = unicode::trimmingWhitespaceAndNewlines(
                plainCleaned(QStringView(entry.raw).sliced(1, entry.raw.size() - 2)));
            names.append(inner.isEmpty() ? inner : u'{' + inner + u'}');
        } else if (const qsizetype open = AuthorNames::bracedLastWordStart(entry.raw); open > 0) {
            // In "Ann {van Hees}" the brace is at 4 and the text is 14 long. The family part
            // starts at 5 with 14 - 4 - 2 = 8 characters, "van Hees"; the given part is the first
            // 4, whose trailing space the collapsing drops before one is added again.
            const QString family = unicode::trimmingWhitespaceAndNewlines(
                plainCleaned(QStringView(entry.raw).sliced(open + 1, entry.raw.size() - open - 2)));
            const QString given = plainCleaned(QStringView(entry.raw).first(open));
            names.append(family.isEmpty() ? given : given + u" {"_s + family + u'}');
        } else {
            names.append(plainCleaned(entry.raw));
        }
    }
    return names.join(u" and "_s);
}

QString cleaned(QStringView piece, FieldKind kind)
{
    switch (kind) {
    case FieldKind::name:
        return nameCleaned(piece);
    case FieldKind::verbatim:
        return collapsedWhitespace(piece);
    case FieldKind::plain:
        return plainCleaned(piece);
    }
    return piece.toString();
}

// Holds a view, not a copy, so the text must outlive the parser. The reading methods share m_pos:
// each starts where the one before it stopped.
class Parser {
public:
    explicit Parser(QStringView text)
        : m_text(text)
    {
    }

    // A "%" comment is skipped to the end of its line, so an "@" inside it starts no entry. This
    // applies between entries only; in a value "%" is ordinary text. Each pass moves the position
    // by at least one character, whatever readEntry returns.
    QList<Reference> run()
    {
        QList<Reference> result;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c == u'%') {
                while (m_pos < m_text.size() && !isLineBreak(m_text[m_pos]))
                    ++m_pos;
            } else if (c == u'@') {
                ++m_pos;
                if (std::optional<Reference> reference = readEntry())
                    result.append(std::move(*reference));
            } else {
                ++m_pos;
            }
        }
        return result;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }

    // "@" at the start of a line, letters, optional spaces and tabs, then an
    // opening brace or parenthesis.
    bool entryStartsAt(qsizetype at) const
    {
        if (at >= m_text.size() || m_text[at] != u'@')
            return false;
        // An "@" in the middle of a line, as in a mail address inside a note, must not end the
        // value around it.
        if (at > 0 && !isLineBreak(m_text[at - 1]))
            return false;
        qsizetype i = at + 1;
        const qsizetype lettersStart = i;
        while (i < m_text.size() && m_text[i].isLetter())
            ++i;
        if (i == lettersStart)
            return false;
        while (i < m_text.size() && isSpaceOrTab(m_text[i]))
            ++i;
        return i < m_text.size() && (m_text[i] == u'{' || m_text[i] == u'(');
    }

    void skipSpacesAndTabs()
    {
        while (!atEnd() && isSpaceOrTab(m_text[m_pos]))
            ++m_pos;
    }

    void skipWhite()
    {
        while (!atEnd() && isWhite(m_text[m_pos]))
            ++m_pos;
    }

    std::optional<Reference> readEntry()
    {
        const qsizetype typeStart = m_pos;
        while (!atEnd() && m_text[m_pos].isLetter())
            ++m_pos;
        const QString type = m_text.sliced(typeStart, m_pos - typeStart).toString().toLower();
        skipSpacesAndTabs();
        if (atEnd() || m_text[m_pos] != u'{')
            return std::nullopt;
        ++m_pos;

        // These bodies give no reference, so they are skipped by counting braces: nested pairs are
        // passed over until depth falls to 0.
        if (type == u"comment" || type == u"preamble" || type == u"string") {
            int depth = 1;
            while (!atEnd()) {
                const QChar c = m_text[m_pos++];
                if (c == u'{')
                    ++depth;
                else if (c == u'}' && --depth < 1)
                    break;
            }
            return std::nullopt;
        }

        const qsizetype keyStart = m_pos;
        // A comma after the key is consumed, but a closing brace is left for the field loop, which
        // ends on it. "@misc{k}" is thus an entry with a key and no fields.
        while (!atEnd() && m_text[m_pos] != u',' && m_text[m_pos] != u'}')
            ++m_pos;
        const QString key = unicode::trimmingWhitespaceAndNewlines(m_text.sliced(keyStart, m_pos - keyStart));
        if (!atEnd() && m_text[m_pos] == u',')
            ++m_pos;

        // Collected before the reference is built, since some fields stand in for others. When a
        // field is given twice, the later insert replaces the earlier value.
        QHash<QString, QString> values;
        while (!atEnd()) {
            while (!atEnd() && (isWhite(m_text[m_pos]) || m_text[m_pos] == u','))
                ++m_pos;
            if (atEnd())
                break;
            if (m_text[m_pos] == u'}') {
                ++m_pos;
                break;
            }
            // The closing brace is missing and a new entry begins. m_pos stays on its "@" so that
            // run() reads it next.
            if (entryStartsAt(m_pos))
                break;
            const qsizetype nameStart = m_pos;
            while (!atEnd() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_' || m_text[m_pos] == u'-'))
                ++m_pos;
            const QString name
                = unicode::trimmingWhitespaceAndNewlines(m_text.sliced(nameStart, m_pos - nameStart)).toLower();
            skipSpacesAndTabs();
            if (atEnd())
                break;
            // No field starts here. Moving on by one character is needed because the name may be
            // empty, in which case nothing was consumed and the loop would not end.
            if (m_text[m_pos] != u'=') {
                ++m_pos;
                continue;
            }
            ++m_pos;
            skipSpacesAndTabs();
            QString value = readValue(fieldKind(name));
            if (!name.isEmpty())
                values.insert(name, std::move(value));
        }
        // Checked only after the fields, so that the entry has been consumed and run() does not
        // search its contents for entries.
        if (key.isEmpty())
            return std::nullopt;
        return makeReference(key, type, std::move(values));
    }

    QString readValue(FieldKind kind)
    {
        QString value;
        while (true) {
            value += cleaned(readPiece(), kind);
            const qsizetype afterPiece = m_pos;
            skipWhite();
            if (!atEnd() && m_text[m_pos] == u'#') {
                ++m_pos;
                skipWhite();
                continue;
            }
            m_pos = afterPiece;
            return value;
        }
    }

    // Returns a view without the delimiters and leaves m_pos behind the closing one. With "{ab}"
    // at 0, start is 1, m_pos ends at 4 and the length is 4 - 1 - 1 = 2. A value that is never
    // closed ends before the next entry start, or else at the end of the text.
    QStringView readPiece()
    {
        if (atEnd())
            return {};
        const QChar first = m_text[m_pos];
        if (first == u'{') {
            const qsizetype start = ++m_pos;
            int depth = 1;
            while (!atEnd()) {
                const QChar c = m_text[m_pos];
                if (c == u'@' && entryStartsAt(m_pos))
                    return m_text.sliced(start, m_pos - start);
                if (c == u'{') {
                    ++depth;
                } else if (c == u'}' && --depth == 0) {
                    ++m_pos;
                    return m_text.sliced(start, m_pos - 1 - start);
                }
                ++m_pos;
            }
            return m_text.sliced(start);
        }
        if (first == u'"') {
            const qsizetype start = ++m_pos;
            int depth = 0;
            while (!atEnd()) {
                const QChar c = m_text[m_pos];
                if (c == u'@' && entryStartsAt(m_pos))
                    return m_text.sliced(start, m_pos - start);
                // A quote inside braces belongs to the value, as in the accent of "M{\"u}ller".
                if (c == u'"' && depth == 0) {
                    ++m_pos;
                    return m_text.sliced(start, m_pos - 1 - start);
                }
                if (c == u'{')
                    ++depth;
                else if (c == u'}' && depth > 0)
                    --depth;
                ++m_pos;
            }
            return m_text.sliced(start);
        }
        // A bare value, such as a number or a macro name, stops before its delimiter and leaves it
        // in place: the field loop needs the comma or brace, and readValue needs the "#".
        const qsizetype start = m_pos;
        while (!atEnd()) {
            const QChar c = m_text[m_pos];
            if (c == u',' || c == u'}' || c == u'#' || isLineBreak(c))
                break;
            ++m_pos;
        }
        return unicode::trimmedSpacesAndTabs(m_text.sliced(start, m_pos - start));
    }

    // Reads only the first run of digits: "c. 1998/99" gives 1998. Text without digits gives 0,
    // which makeReference treats as no year.
    static qint64 firstNumber(const QString& text)
    {
        qsizetype i = 0;
        while (i < text.size() && !text[i].isDigit())
            ++i;
        qint64 value = 0;
        bool any = false;
        for (; i < text.size() && text[i].isDigit(); ++i) {
            // A run of digits too long for a year number reads as none.
            if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
                return 0;
            // The limit above leaves room for ten times the value plus a digit of 9, so this
            // cannot overflow.
            value = value * 10 + text[i].digitValue();
            any = true;
        }
        return any ? value : 0;
    }

    // Works on its own copy of the values because it empties it: what is taken out for a member
    // does not appear again in fields.
    static Reference makeReference(const QString& key, const QString& type, QHash<QString, QString> values)
    {
        Reference reference;
        reference.key = key;
        reference.entryType = type.isEmpty() ? u"article"_s : type;
        // The editor moves into author only when there is no author field. Beside an author it
        // stays in fields, where the bibliography looks for it.
        if (values.contains(u"author"_s))
            reference.author = values.take(u"author"_s);
        else if (values.contains(u"editor"_s))
            reference.author = values.take(u"editor"_s);
        reference.title = values.take(u"title"_s);
        // biblatex names the journal "journaltitle"; everything that prints
        // or edits a reference reads "journal".
        if (values.value(u"journal"_s).isEmpty() && values.contains(u"journaltitle"_s))
            values.insert(u"journal"_s, values.take(u"journaltitle"_s));
        const QString year = values.take(u"year"_s);
        reference.year = firstNumber(year);
        if (reference.year == 0) {
            // The date is read but not taken, so it remains in fields for printing. It must begin
            // with four digits: "2019-05-03" gives 2019, while "May 2019" leaves the year at 0.
            const QString date = values.value(u"date"_s);
            bool fourDigits = date.size() >= 4;
            for (qsizetype i = 0; fourDigits && i < 4; ++i)
                fourDigits = date[i].isDigit();
            if (fourDigits)
                reference.year = firstNumber(date.first(4));
        }
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            reference.fields.insert(it.key(), it.value());
        return reference;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

// The order of the steps matters: accents come before quotes and ties, whose characters they
// share, and command words are resolved last, when the accents and named symbols are gone.
QString decodedKeepingBraces(QStringView piece)
{
    QString text = piece.toString();
    if (text.contains(u'\\')) {
        keepArguments(text, u"\\url{");
        keepArguments(text, u"\\textsuperscript{");

        // Dotless letters become plain first, so that an accent finds a letter to sit on: "\'{\i}"
        // turns into "\'{i}" and then into an accented i.
        static const QRegularExpression dotless(u"\\\\([ij])(?![a-zA-Z])"_s);
        text.replace(dotless, u"\\1"_s);

        // An accent's letter may follow its sign after spaces, as TeX reads it: M{\" a}chler.
        static const QRegularExpression signAccent(u"\\\\([\"'`^~=.])[ \\t\\r\\n]*\\{?([a-zA-Z])\\}?"_s);
        // These accent commands are letters themselves, so a brace or space must separate them
        // from their argument. Without that, "\circ" would read as a cedilla on i.
        static const QRegularExpression letterAccent(u"\\\\([uvHckbdr])[{ ]([a-zA-Z])\\}?"_s);
        const auto accented = [](const QRegularExpressionMatch& match) {
            return match.captured(2) + QChar(combiningMark(match.capturedView(1).front()));
        };
        text = replacingMatches(text, signAccent, accented);
        text = replacingMatches(text, letterAccent, accented);

        // The symbol commands, in the order their names must be tried ("\\ldots"
        // before "\\dots"); a name not followed by a letter.
        struct Named {
            QString command;
            QRegularExpression pattern;
            QString symbol;
        };
        // Built once, so that the patterns are compiled a single time. The lookahead keeps "\o"
        // from matching the start of a longer word such as "\omega".
        static const auto named = [] {
            const std::array<std::pair<QString, QString>, 16> table{{
                {u"textregistered"_s, u"®"_s},
                {u"texttrademark"_s, u"™"_s},
                {u"textbackslash"_s, u"\\"_s},
                {u"ldots"_s, u"…"_s},
                {u"dots"_s, u"…"_s},
                {u"ss"_s, u"ß"_s},
                {u"ae"_s, u"æ"_s},
                {u"AE"_s, u"Æ"_s},
                {u"oe"_s, u"œ"_s},
                {u"OE"_s, u"Œ"_s},
                {u"aa"_s, u"å"_s},
                {u"AA"_s, u"Å"_s},
                {u"o"_s, u"ø"_s},
                {u"O"_s, u"Ø"_s},
                {u"l"_s, u"ł"_s},
                {u"L"_s, u"Ł"_s},
            }};
            std::vector<Named> list;
            for (const auto& [name, symbol] : table)
                list.push_back({u'\\' + name, QRegularExpression(u"\\\\"_s + name + u"(?![a-zA-Z])"_s), symbol});
            return list;
        }();
        for (const Named& command : named) {
            // Most pieces hold none of these; a plain search is far cheaper than the pattern.
            if (text.contains(command.command))
                text = replacingMatches(
                    text, command.pattern, [&](const QRegularExpressionMatch&) { return command.symbol; });
        }
        // Must come before resolvingCommands, which would copy the backslash along with the
        // character.
        for (const QChar escaped : {u'&', u'%', u'#', u'_', u'$'})
            text.replace(u'\\' + QString(escaped), QString(escaped));
    }
    if (text.contains(u'-')) {
        text.replace(u"---"_s, u"—"_s);
        text.replace(u"--"_s, u"–"_s);
    }
    if (text.contains(u'"')) {
        text.replace(u"\"`"_s, u"„"_s);
        text.replace(u"\"'"_s, u"“"_s);
    }
    if (text.contains(u'`') || text.contains(u'\'')) {
        text.replace(u"``"_s, u"“"_s);
        text.replace(u"''"_s, u"”"_s);
    }
    // A tie becomes a space only now, because the accent step needed the tilde in "\~n".
    text.replace(u'~', u' ');
    if (text.contains(u'`')) {
        // Comes after the double quotes, or the inner signs of "``a''" would be taken as a single
        // pair. A match needs both signs, so the apostrophe in "O'Brien" stays.
        static const QRegularExpression singleQuotes(u"`([^`']*)'"_s);
        text.replace(singleQuotes, u"‘\\1’"_s);
    }
    if (text.contains(u'\\'))
        text = resolvingCommands(text);
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

// Ordinary braces survive the decoding, but the marked ones must still be turned back, or
// placeholder characters would reach the caller.
QString decodeLaTeX(QStringView piece)
{
    return restoringKeptBraces(decodedKeepingBraces(piece));
}

QList<Reference> references(QStringView text)
{
    return Parser(text).run();
}

} // namespace lumivarka::BibTeXReader
