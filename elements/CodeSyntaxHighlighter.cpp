/*
 * Colours one line at a time with a scanner that moves an index from left to right: at each
 * position the first matching rule claims a run of characters, formats it and jumps past it, and
 * anything unclaimed is stepped over uncoloured. Qt calls highlightBlock for a line, which picks
 * the LaTeX scanner or the one shared by Python and R. Only Python's triple-quoted strings carry
 * over to the next line, through the block state, so lines have to be scanned in text order.
 */
#include "elements/CodeSyntaxHighlighter.h"

#include <QColor>
#include <QSet>
#include <QStringList>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Built on the first call and kept for the life of the program, so scanning a line costs only
// lookups. Matching is by whole word and case sensitive: "None" is a keyword, "none" is plain
// text.
const QSet<QString>& pythonKeywords()
{
    static const QSet<QString> words{u"False"_s, u"None"_s, u"True"_s, u"and"_s, u"as"_s, u"assert"_s, u"async"_s,
        u"await"_s, u"break"_s, u"class"_s, u"continue"_s, u"def"_s, u"del"_s, u"elif"_s, u"else"_s, u"except"_s,
        u"finally"_s, u"for"_s, u"from"_s, u"global"_s, u"if"_s, u"import"_s, u"in"_s, u"is"_s, u"lambda"_s,
        u"nonlocal"_s, u"not"_s, u"or"_s, u"pass"_s, u"raise"_s, u"return"_s, u"try"_s, u"while"_s, u"with"_s,
        u"yield"_s, u"match"_s, u"case"_s};
    return words;
}

const QSet<QString>& pythonBuiltins()
{
    static const QSet<QString> words{u"print"_s, u"len"_s, u"range"_s, u"list"_s, u"dict"_s, u"set"_s, u"tuple"_s,
        u"int"_s, u"float"_s, u"str"_s, u"bool"_s, u"enumerate"_s, u"zip"_s, u"sum"_s, u"min"_s, u"max"_s, u"abs"_s,
        u"round"_s, u"sorted"_s, u"open"_s, u"self"_s};
    return words;
}

const QSet<QString>& rKeywords()
{
    static const QSet<QString> words{u"if"_s, u"else"_s, u"repeat"_s, u"while"_s, u"function"_s, u"for"_s, u"in"_s,
        u"next"_s, u"break"_s, u"TRUE"_s, u"FALSE"_s, u"NULL"_s, u"Inf"_s, u"NaN"_s, u"NA"_s, u"NA_integer_"_s,
        u"NA_real_"_s, u"NA_character_"_s, u"return"_s};
    return words;
}

// Names with a dot, such as "data.frame", can match only because isWordPart accepts a dot in R;
// without that the scanner would look up "data" and "frame" separately.
const QSet<QString>& rBuiltins()
{
    static const QSet<QString> words{u"library"_s, u"require"_s, u"c"_s, u"list"_s, u"data.frame"_s, u"print"_s,
        u"paste"_s, u"paste0"_s, u"mean"_s, u"sum"_s, u"length"_s, u"seq"_s, u"rep"_s, u"cat"_s, u"matrix"_s};
    return words;
}

// Decides only where a word begins, so digits are left out. In R a dot may begin one, but
// highlightProgram tries numbers first: ".5" becomes a number and ".x" a word.
bool isWordStart(QChar c, ComputeLanguage language)
{
    return c.isLetter() || c == u'_' || (language == ComputeLanguage::r && c == u'.');
}

bool isWordPart(QChar c, ComputeLanguage language)
{
    return c.isLetterOrNumber() || c == u'_' || (language == ComputeLanguage::r && c == u'.');
}

// Block state of a line that ends inside a Python triple-quoted string: the
// quote character's code.
constexpr int noOpenString = -1;

} // namespace

CodeSyntaxHighlighter::CodeSyntaxHighlighter(QTextDocument* document, ComputeLanguage language)
    : QSyntaxHighlighter(document)
    , m_language(language)
{
}

// The early return avoids scanning the whole document for nothing. The new language must be stored
// before rehighlight, because highlightBlock reads it for every line.
void CodeSyntaxHighlighter::setLanguage(ComputeLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    rehighlight();
}

// Both scanners take their colours from here, so a change to one token can show in several
// languages. LaTeX braces and brackets, for instance, borrow the keyword colour. Comments are the
// one token that also changes the font style.
QTextCharFormat CodeSyntaxHighlighter::format(Token token)
{
    QTextCharFormat format;
    switch (token) {
    case Token::keyword:
        format.setForeground(QColor::fromRgbF(0.99f, 0.47f, 0.66f));
        break;
    case Token::string:
        format.setForeground(QColor::fromRgbF(0.99f, 0.56f, 0.42f));
        break;
    case Token::number:
        format.setForeground(QColor::fromRgbF(0.82f, 0.75f, 0.47f));
        break;
    case Token::comment:
        format.setForeground(QColor::fromRgbF(0.50f, 0.55f, 0.60f));
        format.setFontItalic(true);
        break;
    case Token::command:
        format.setForeground(QColor::fromRgbF(0.40f, 0.75f, 1.0f));
        break;
    case Token::math:
        format.setForeground(QColor::fromRgbF(0.70f, 0.85f, 0.45f));
        break;
    case Token::builtin:
        format.setForeground(QColor::fromRgbF(0.63f, 0.51f, 0.94f));
        break;
    }
    return format;
}

void CodeSyntaxHighlighter::highlightBlock(const QString& text)
{
    // Qt keeps a block's state between passes, so it is cleared before each scan. Otherwise a line
    // whose opening triple quote was deleted would still tell the next line that a string is open.
    // When the state differs after the scan, Qt goes on to highlight the following line too.
    setCurrentBlockState(noOpenString);
    if (m_language == ComputeLanguage::latex)
        highlightLatex(text);
    else
        highlightProgram(text);
}

void CodeSyntaxHighlighter::highlightProgram(const QString& text)
{
    const bool python = m_language == ComputeLanguage::python;
    // Anything that is not Python is scanned as R here; LaTeX has already been sent elsewhere by
    // highlightBlock.
    const QSet<QString>& keywords = python ? pythonKeywords() : rKeywords();
    const QSet<QString>& builtins = python ? pythonBuiltins() : rBuiltins();
    qsizetype i = 0;
    const qsizetype length = text.size();

    // A Python string of three quotes left open on an earlier line.
    if (python && previousBlockState() != noOpenString && previousBlockState() >= 0) {
        // The state is the quote's character code, 34 for a double and 39 for a single quote, so
        // the closing run is rebuilt from it and a string opened with one kind is not closed by
        // the other.
        const QString closing(3, QChar(char16_t(previousBlockState())));
        const qsizetype end = text.indexOf(closing);
        if (end < 0) {
            setFormat(0, int(length), format(Token::string));
            // The line lies wholly inside the string, so the state is handed on; without this the
            // string would seem to end here.
            setCurrentBlockState(previousBlockState());
            return;
        }
        setFormat(0, int(end + 3), format(Token::string));
        i = end + 3;
    }

    while (i < length) {
        const QChar c = text.at(i);
        // Quotes are consumed whole further down, so a # inside a string on this line is never
        // seen here and does not start a comment.
        if (c == u'#') {
            setFormat(int(i), int(length - i), format(Token::comment));
            return;
        }
        if (c == u'"' || c == u'\'' || (!python && c == u'`')) {
            // This test must come before the ordinary string, which would read the first two
            // quotes as an empty string. A real empty string has no third quote and falls through
            // to the ordinary case.
            if (python && text.mid(i, 3) == QString(3, c)) {
                // The search starts after the opening quotes so that they cannot match themselves.
                // In """a""" at index 0 the closing run is found at 4, and 4 + 3 - 0 = 7
                // characters are coloured.
                const qsizetype end = text.indexOf(QString(3, c), i + 3);
                if (end < 0) {
                    setFormat(int(i), int(length - i), format(Token::string));
                    setCurrentBlockState(c.unicode());
                    return;
                }
                setFormat(int(i), int(end + 3 - i), format(Token::string));
                i = end + 3;
                continue;
            }
            qsizetype j = i + 1;
            while (j < length && text.at(j) != c) {
                // A backslash skips the character after it, so an escaped quote does not end the
                // string.
                if (text.at(j) == u'\\')
                    ++j;
                ++j;
            }
            const qsizetype end = std::min(j + 1, length);
            setFormat(int(i), int(end - i), format(Token::string));
            i = end;
            continue;
        }
        if (c.isDigit() || (c == u'.' && i + 1 < length && text.at(i + 1).isDigit())) {
            qsizetype j = i;
            // Letters and underscores belong to the run, so 0xFF and 1_000 are each coloured as
            // one number. A digit inside a name such as x2 does not get here, because the word
            // rule has consumed it.
            while (j < length && (text.at(j).isLetterOrNumber() || text.at(j) == u'.' || text.at(j) == u'_'))
                ++j;
            setFormat(int(i), int(j - i), format(Token::number));
            i = j;
            continue;
        }
        if (isWordStart(c, m_language)) {
            qsizetype j = i;
            while (j < length && isWordPart(text.at(j), m_language))
                ++j;
            const QString word = text.mid(i, j - i);
            if (keywords.contains(word))
                setFormat(int(i), int(j - i), format(Token::keyword));
            else if (builtins.contains(word))
                setFormat(int(i), int(j - i), format(Token::builtin));
            // The whole word is skipped even when it is in neither set; stepping one character at
            // a time would find "in" at the end of "margin".
            i = j;
            continue;
        }
        ++i;
    }
}

// Each line stands alone here: nothing is read from or written to the block state.
void CodeSyntaxHighlighter::highlightLatex(const QString& text)
{
    const qsizetype length = text.size();
    qsizetype i = 0;
    while (i < length) {
        const QChar c = text.at(i);
        if (c == u'%') {
            setFormat(int(i), int(length - i), format(Token::comment));
            return;
        }
        if (c == u'\\') {
            // Letters form a long command name, which stops at the first non-letter: \frac12 gives
            // the command \frac and then the number 12. Otherwise exactly one more character is
            // taken, so \% does not start a comment and \_ is not coloured as math. A backslash at
            // the end of the line is coloured alone.
            qsizetype j = i + 1;
            if (j < length && text.at(j).isLetter()) {
                while (j < length && text.at(j).isLetter())
                    ++j;
            } else if (j < length) {
                ++j; // a control symbol such as \\ or \{
            }
            setFormat(int(i), int(j - i), format(Token::command));
            i = j;
            continue;
        }
        if (c == u'$' || c == u'&' || c == u'^' || c == u'_') {
            setFormat(int(i), 1, format(Token::math));
            ++i;
            continue;
        }
        if (c == u'{' || c == u'}' || c == u'[' || c == u']') {
            setFormat(int(i), 1, format(Token::keyword));
            ++i;
            continue;
        }
        if (c.isDigit()) {
            qsizetype j = i;
            while (j < length && (text.at(j).isDigit() || text.at(j) == u'.'))
                ++j;
            setFormat(int(i), int(j - i), format(Token::number));
            i = j;
            continue;
        }
        ++i;
    }
}

} // namespace lumivarka
