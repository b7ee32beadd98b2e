#include "manuscript/ManuscriptLength.h"

#include "markdown/QtText.h"
#include "markdown/Walker.h"
#include "platform/Unicode.h"

#include <string>
#include <string_view>

namespace lumivarka::ManuscriptLength {

namespace {

using markdown::NodeKind;

// The length in bytes of the UTF-8 sequence that starts with `lead` (the text
// comes from the parsed tree, so it is valid UTF-8).
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

char32_t decode(std::string_view text, std::size_t at, int length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    switch (length) {
    case 2:
        return (char32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
        return (char32_t{byte(0)} & 0x0F) << 12 | (char32_t{byte(1)} & 0x3F) << 6 | (byte(2) & 0x3F);
    case 4:
        return (char32_t{byte(0)} & 0x07) << 18 | (char32_t{byte(1)} & 0x3F) << 12 | (char32_t{byte(2)} & 0x3F) << 6
            | (byte(3) & 0x3F);
    default:
        return byte(0);
    }
}

// Unicode White_Space: what separates two words.
bool isWhitespace(char32_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0D);
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Gathers the words of the prose as the walk hands over its texts, one word
// at a time, so that the joined text is never built. A word that lies inside
// one text is looked at in place; only one that runs across texts ("big" in
// "*b*ig") is copied together.
class WordCounter {
public:
    void feed(std::string_view text)
    {
        std::size_t start = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            const auto lead = static_cast<unsigned char>(text[i]);
            if (lead < 0x80) {
                if (lead == ' ' || (lead >= 0x09 && lead <= 0x0D)) {
                    endWord(text.substr(start, i - start));
                    start = i + 1;
                }
                ++i;
                continue;
            }
            const int length = sequenceLength(lead);
            if (isWhitespace(decode(text, i, length))) {
                endWord(text.substr(start, i - start));
                start = i + static_cast<std::size_t>(length);
            }
            i += static_cast<std::size_t>(length);
        }
        m_pending.append(text.substr(start));
    }

    // Where two texts meet without white space between them in the source
    // (paragraph ends, line breaks) they still are two words.
    void separate() { endWord({}); }

    LengthCount result()
    {
        separate();
        return {m_words, m_words == 0 ? 0 : m_graphemes + m_words - 1};
    }

private:
    void endWord(std::string_view tail)
    {
        if (m_pending.empty()) {
            count(tail);
            return;
        }
        m_pending.append(tail);
        count(m_pending);
        m_pending.clear();
    }

    void count(std::string_view word)
    {
        if (word.empty())
            return;
        // Plain ASCII without a bracket, the common case: every byte is one
        // character and no token can start.
        bool plain = true;
        for (const char byte : word)
            plain = plain && static_cast<unsigned char>(byte) < 0x80 && byte != '[';
        if (plain) {
            ++m_words;
            m_graphemes += static_cast<qint64>(word.size());
            return;
        }
        // A token never holds white space, so it lies inside one word and can
        // be removed word by word.
        const std::string_view stripped = withoutTokens(word);
        if (!stripped.empty()) {
            ++m_words;
            m_graphemes += graphemeCount(stripped);
        }
    }

    // The word without its citation tokens "[@key]" and cross-reference
    // tokens "[#id]", each a bracket, the sign, one or more characters other
    // than "]" and "]". Matches are taken left to right over the word as it
    // was; what removal brings together is not matched again.
    std::string_view withoutTokens(std::string_view word)
    {
        if (word.find('[') == std::string_view::npos)
            return word;
        m_stripped.clear();
        std::size_t i = 0;
        while (i < word.size()) {
            if (word[i] == '[' && i + 2 < word.size() && (word[i + 1] == '@' || word[i + 1] == '#')) {
                const std::size_t close = word.find(']', i + 2);
                if (close != std::string_view::npos && close > i + 2) {
                    i = close + 1;
                    continue;
                }
            }
            m_stripped += word[i++];
        }
        return m_stripped;
    }

    static qint64 graphemeCount(std::string_view word)
    {
        // Below U+0300 every character is a cluster of its own (no combining
        // marks, joiners or Hangul jamo there, and CR LF never reaches a word).
        qint64 scalars = 0;
        for (std::size_t i = 0; i < word.size();) {
            const auto lead = static_cast<unsigned char>(word[i]);
            const int length = sequenceLength(lead);
            if (lead >= 0x80 && decode(word, i, length) >= 0x300)
                return unicode::graphemeCount(markdown::toQString(word));
            ++scalars;
            i += static_cast<std::size_t>(length);
        }
        return scalars;
    }

    std::string m_pending;
    std::string m_stripped;
    qint64 m_words = 0;
    qint64 m_graphemes = 0;
};

} // namespace

LengthCount countWords(QStringView markdown)
{
    const QByteArray utf8 = markdown.toUtf8();
    const std::expected<markdown::Document, markdown::ParseError> document
        = markdown::Document::parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
            markdown::ParseOptions{.sourcePositions = false, .smartPunctuation = true});
    // Only an input past the parser's size limit fails; it has no prose the
    // counts could show.
    if (!document)
        return {};

    WordCounter counter;
    markdown::Walker walker(document->root());
    while (const std::optional<markdown::WalkEvent> event = walker.next()) {
        const NodeKind kind = event->node.kind();
        switch (kind) {
        case NodeKind::codeBlock:
        case NodeKind::htmlBlock:
        case NodeKind::table:
        case NodeKind::thematicBreak:
        case NodeKind::code:
        case NodeKind::htmlInline:
        case NodeKind::image:
            if (event->entering)
                walker.skipChildren();
            break;
        case NodeKind::paragraph:
        case NodeKind::heading:
        case NodeKind::softBreak:
        case NodeKind::lineBreak:
            counter.separate();
            break;
        case NodeKind::text:
            if (event->entering)
                counter.feed(event->node.literal());
            break;
        default:
            break;
        }
    }
    return counter.result();
}

Measurement measure(QStringView manuscript, DocumentLanguage language)
{
    const DocumentExporter::ExtractedAbstracts extracted = DocumentExporter::extractAbstracts(manuscript, language);
    Measurement measurement{countWords(extracted.body), {}};
    for (const AbstractSection& abstract : extracted.abstracts)
        measurement.abstracts.append(AbstractLengthCount{abstract.language, countWords(abstract.text)});
    return measurement;
}

} // namespace lumivarka::ManuscriptLength
