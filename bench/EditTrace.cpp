/*
 * Reads a recorded editing session from a gzipped JSON file into an EditTrace, and the command
 * line of a program that works on one. loadEditTrace unpacks the whole file into memory, then
 * Parser walks it once from front to back, its methods sharing the text and one read position. A
 * failed read returns false up through the callers, and parse turns it into a message with the
 * byte reached. parseTraceCommand builds on loadEditTrace and reports failure through exitCode
 * rather than ending the program.
 */
#include "EditTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include <cstdlib>
#include <memory>

namespace lumivarka::bench {

namespace {

// gzread gives 0 at the end and a negative count on an error. It passes a file that is not gzipped
// through unchanged, so plain JSON reads as well.
std::expected<std::string, std::string> readGzip(const std::string& path)
{
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return std::unexpected("cannot open " + path);
    std::unique_ptr<gzFile_s, int (*)(gzFile)> closer(file, gzclose);
    std::string out;
    char buffer[1 << 16];
    while (true) {
        int read = gzread(file, buffer, sizeof buffer);
        if (read < 0)
            return std::unexpected("cannot decompress " + path);
        if (read == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(read));
    }
    return out;
}

// Surrogates must be replaced before the call, as they would be encoded here as three bytes. The
// lead byte carries the top bits and each later byte six more: U+00E9 gives 0xC0 | 3 and 0x80 |
// 0x29, that is C3 A9.
void appendUtf8(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A recursive-descent reader for this one format. It refers to the text without copying it, so the
// text must outlive it.
class Parser {
public:
    explicit Parser(const std::string& text)
        : m_s(text)
    {
    }

    // Keys may come in whichever order, and text after the closing brace is not looked at.
    std::expected<EditTrace, std::string> parse()
    {
        EditTrace trace;
        if (!object([&](const std::string& key) {
                if (key == "startContent")
                    return string(trace.startContent);
                if (key == "endContent")
                    return string(trace.endContent);
                if (key == "txns")
                    return array([&] { return txn(trace); });
                return skip(0);
            }))
            return std::unexpected("malformed trace near byte " + std::to_string(m_i));
        return trace;
    }

private:
    void space()
    {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\n' || m_s[m_i] == '\r' || m_s[m_i] == '\t'))
            ++m_i;
    }
    // Steps over white space, then moves past c only if it is next, so a caller can test for one
    // character and, failing that, try another.
    bool expect(char c)
    {
        space();
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    bool peek(char c)
    {
        space();
        return m_i < m_s.size() && m_s[m_i] == c;
    }

    // member gets the decoded key with the position just past the colon, and must consume the
    // value itself, or the search for a comma or brace fails. A comma right before the closing
    // brace is refused, as a key must follow.
    template <class F>
    bool object(F&& member)
    {
        if (!expect('{'))
            return false;
        if (expect('}'))
            return true;
        do {
            std::string key;
            if (!string(key) || !expect(':') || !member(key))
                return false;
        } while (expect(','));
        return expect('}');
    }

    template <class F>
    bool array(F&& element)
    {
        if (!expect('['))
            return false;
        if (expect(']'))
            return true;
        do {
            if (!element())
                return false;
        } while (expect(','));
        return expect(']');
    }

    bool hex4(std::uint32_t& value)
    {
        if (m_i + 4 > m_s.size())
            return false;
        value = 0;
        for (int k = 0; k < 4; ++k) {
            char c = m_s[m_i++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool string(std::string& out)
    {
        if (!expect('"'))
            return false;
        out.clear();
        while (m_i < m_s.size()) {
            char c = m_s[m_i++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (m_i >= m_s.size())
                return false;
            char e = m_s[m_i++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out.push_back(e);
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                std::uint32_t unit;
                if (!hex4(unit))
                    return false;
                char32_t scalar = unit;
                if (unit >= 0xD800 && unit <= 0xDBFF && m_i + 6 <= m_s.size() && m_s[m_i] == '\\'
                    && m_s[m_i + 1] == 'u') {
                    m_i += 2;
                    std::uint32_t low;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    scalar = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else if (unit >= 0xD800 && unit <= 0xDFFF) {
                    scalar = 0xFFFD;
                }
                appendUtf8(scalar, out);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    bool number(std::uint32_t& out)
    {
        space();
        std::uint64_t value = 0;
        std::size_t start = m_i;
        // Testing value before each digit ends the loop once it passes 32 bits, so the 64-bit sum
        // can't wrap however long the number: 4294967296 is held exactly, then refused.
        while (m_i < m_s.size() && m_s[m_i] >= '0' && m_s[m_i] <= '9' && value <= UINT32_MAX)
            value = value * 10 + static_cast<std::uint64_t>(m_s[m_i++] - '0');
        if (m_i == start || value > UINT32_MAX)
            return false;
        out = static_cast<std::uint32_t>(value);
        return true;
    }

    bool txn(EditTrace& trace)
    {
        bool ok = object([&](const std::string& key) {
            if (key != "patches")
                return skip(0);
            return array([&] {
                EditPatch patch;
                // A patch is an array of exactly three values: [5, 2, "ab"] has position 5, 2
                // deleted and "ab" inserted.
                if (!expect('[') || !number(patch.position) || !expect(',') || !number(patch.deleted) || !expect(',')
                    || !string(patch.inserted) || !expect(']'))
                    return false;
                trace.patches.push_back(std::move(patch));
                return true;
            });
        });
        // A transaction without patches repeats the previous end, which keeps one entry per
        // transaction. Ends are exclusive: 1, 0 and 4 patches give 1, 1 and 5.
        trace.txnEnds.push_back(trace.patches.size());
        return ok;
    }

    // Consumes a value of whatever kind, so that unknown keys don't stop the read. The depth limit
    // bounds the recursion, and with it the stack, on deeply nested input.
    bool skip(int depth)
    {
        if (depth > 64)
            return false;
        space();
        if (m_i >= m_s.size())
            return false;
        char c = m_s[m_i];
        if (c == '"') {
            std::string ignored;
            return string(ignored);
        }
        if (c == '{')
            return object([&](const std::string&) { return skip(depth + 1); });
        if (c == '[')
            return array([&] { return skip(depth + 1); });
        // Numbers, true, false and null run to the next delimiter and are not checked.
        while (m_i < m_s.size() && m_s[m_i] != ',' && m_s[m_i] != '}' && m_s[m_i] != ']')
            ++m_i;
        return true;
    }

    const std::string& m_s;
    std::size_t m_i = 0;
};

} // namespace

std::expected<EditTrace, std::string> loadEditTrace(const std::string& path)
{
    auto text = readGzip(path);
    if (!text)
        return std::unexpected(text.error());
    return Parser(*text).parse();
}

// An empty variable counts as unset and leaves the directory fixed at build time.
std::string editTraceDirectory()
{
    if (const char* fromEnvironment = std::getenv("LUMIVARKA_BENCH_DATA"); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    return LUMIVARKA_BENCH_DATA_DIR;
}

TraceCommand parseTraceCommand(int argc, char** argv, const char* program, int defaultReps)
{
    TraceCommand command;
    command.reps = defaultReps;
    std::string& name = command.name;
    for (int i = 1; i < argc; ++i) {
        // An option counts only with an argument after it; whatever matches no option becomes the
        // trace's name, the last one winning. atoi gives 0 for text that is no number, which the
        // bounds raise to 1.
        if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc)
            command.mode = argv[++i];
        else if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc)
            command.reps = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--prefix") == 0 && i + 1 < argc)
            command.prefixPercent = std::clamp(std::atoi(argv[++i]), 1, 100);
        else
            name = argv[i];
    }
    if (name.empty() || (command.mode != "one" && command.mode != "txn")) {
        std::fprintf(stderr, "usage: %s [--mode one|txn] [--reps N] [--prefix P] <trace>\n", program);
        command.exitCode = 2;
        return command;
    }
    const std::string path = name.ends_with(".json.gz") ? name : editTraceDirectory() + "/" + name + ".json.gz";
    auto trace = loadEditTrace(path);
    if (!trace) {
        std::fprintf(stderr, "%s\n", trace.error().c_str());
        command.exitCode = 1;
        return command;
    }
    command.trace = std::move(*trace);
    if (command.prefixPercent < 100) {
        std::vector<std::size_t>& ends = command.trace.txnEnds;
        // Whole transactions are kept, rounded down but at least one: 7 at 50 percent leave 350 /
        // 100 = 3, and 5 at 10 percent leave 1.
        const std::size_t kept = std::max<std::size_t>(1, ends.size() * command.prefixPercent / 100);
        ends.resize(std::min(kept, ends.size()));
        command.trace.patches.resize(ends.back());
        // The recorded final text belongs to the full trace, so a cut one has none to compare
        // with.
        command.trace.endContent.clear();
    }
    return command;
}

} // namespace lumivarka::bench
