// Inputs built to break a parser: each must end in a value or a clear error,
// quickly and without a crash (the sanitizer build runs these).

#include "yaml/Emitter.h"
#include "yaml/Parser.h"
#include "yaml/Value.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

namespace lumivarka::yaml {
namespace {

std::string repeat(std::string_view piece, std::size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Each level is indented two blanks further: depth 2 gives "k:", "  k:" and "    v" on three
// lines. The size grows with the square of the depth. Depth 1,000 makes 1,004,002 bytes, still
// below the default limit of 1,048,576, so that case is refused for its depth and not for its
// size.
std::string deepBlockMapping(std::size_t depth)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += std::string(i * 2, ' ') + "k:\n";
    return text + std::string(depth * 2, ' ') + "v\n";
}

TEST(PathologicalInputTest, EndsInAValueOrAClearError)
{
    struct Case {
        const char* name;
        // A function rather than a string, so that each large input exists only while its own case
        // runs.
        std::function<std::string()> text;
        std::optional<ErrorKind> refusal; // none: loads
    };
    // The one megabyte cases subtract their fixed characters to land exactly on the size limit:
    // "a: " and 1,048,573 letters make 1,048,576 bytes. A longer text would be refused for its
    // size and never reach the scalar code. The megabyte of digits loads because an integer too
    // large for 64 bits is kept as an inexact one. The unclosed brackets give tooDeep, as the
    // depth limit is met before the end of the text.
    const Case cases[] = {
        {"100,000 nested flow sequences", [] { return repeat("[", 100'000) + repeat("]", 100'000); },
            ErrorKind::tooDeep},
        {"100,000 nested flow mappings", [] { return repeat("{a: ", 100'000) + "1" + repeat("}", 100'000); },
            ErrorKind::tooDeep},
        {"unclosed nesting", [] { return repeat("[", 500'000); }, ErrorKind::tooDeep},
        {"1,000 nested block mappings", [] { return deepBlockMapping(1'000); }, ErrorKind::tooDeep},
        {"64 nested block mappings", [] { return deepBlockMapping(63); }, std::nullopt},
        {"one megabyte plain scalar", [] { return "a: " + std::string((1 << 20) - 3, 'x'); }, std::nullopt},
        {"one megabyte quoted scalar", [] { return "a: \"" + std::string((1 << 20) - 5, 'x') + "\""; }, std::nullopt},
        {"one megabyte of digits", [] { return "a: " + std::string((1 << 20) - 3, '7'); }, std::nullopt},
        {"one megabyte of float-like text", [] { return "a: 1." + std::string((1 << 20) - 7, '_') + "e5"; },
            std::nullopt},
        {"one megabyte of escapes", [] { return "a: \"" + repeat("\\u00e9", 170'000) + "\""; }, std::nullopt},
        {"50,000 keys",
            [] {
                // All keys differ, so each one goes through the whole check for repeats. Comparing
                // every pair of them would take about 1.25 billion comparisons; the set of
                // identities in toValue() needs one insertion per key.
                std::string text;
                for (int i = 0; i < 50'000; ++i)
                    text += "k" + std::to_string(i) + ": v\n";
                return text;
            },
            std::nullopt},
        {"50,000 repeated keys", [] { return repeat("k: v\n", 50'000); }, ErrorKind::duplicateKey},
        {"billion laughs",
            [] { return std::string("a: &a [\"lol\",\"lol\"]\nb: &b [*a,*a,*a]\nc: &c [*b,*b,*b]\nd: [*c,*c,*c]\n"); },
            ErrorKind::anchorOrAlias},
        {"alias only", [] { return std::string("a: *undefined\n"); }, ErrorKind::anchorOrAlias},
        {"merge key with alias", [] { return std::string("base: &b {x: 1}\nd:\n  <<: *b\n"); },
            ErrorKind::anchorOrAlias},
        {"tag soup", [] { return repeat("- !!python/object:os.system echo\n", 1'000); }, ErrorKind::unknownTag},
        {"very long tag", [] { return "a: !" + std::string(100'000, 't') + " x\n"; }, ErrorKind::unknownTag},
        {"directive", [] { return std::string("%YAML 1.1\n%TAG ! tag:example.com,2000:\n---\na: !x 1\n"); },
            ErrorKind::unknownTag},
        {"truncated UTF-8", [] { return std::string("a: caf\xc3"); }, ErrorKind::syntax},
        {"overlong UTF-8", [] { return std::string("a: \xc0\xaf\n"); }, ErrorKind::syntax},
        {"UTF-16 surrogate in UTF-8", [] { return std::string("a: \xed\xa0\x80\n"); }, ErrorKind::syntax},
        {"lone continuation bytes", [] { return repeat("\x80", 1'000); }, ErrorKind::syntax},
        {"control characters", [] { return std::string("a: \x01\x02\x03\n"); }, ErrorKind::syntax},
        {"bad escape", [] { return std::string("a: \"\\q\"\n"); }, ErrorKind::syntax},
        {"10,000 documents", [] { return repeat("---\na: 1\n", 10'000); }, ErrorKind::multipleDocuments},
        {"100,000 empty flow items", [] { return "[" + repeat("a,", 100'000) + "]"; }, std::nullopt},
        {"long run of colons", [] { return std::string(1'000'000, ':'); }, ErrorKind::syntax},
        {"long run of dashes and spaces", [] { return repeat("- ", 30) + "x"; }, std::nullopt},
        {"only a BOM", [] { return std::string("\xEF\xBB\xBF"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        // Built before the clock starts, so that the time measured is that of load() alone.
        const std::string text = c.text();
        // Processor time, not the wall clock: a loaded machine stretches the
        // second without making the parse any slower.
        const std::clock_t started = std::clock();
        auto loaded = load(text);
        const auto elapsed = std::chrono::duration<double>(double(std::clock() - started) / CLOCKS_PER_SEC);
        if (c.refusal) {
            // Leaves the test at the first input that loads against expectation, since error()
            // below needs a failed result. The EXPECT checks let the remaining cases run.
            ASSERT_FALSE(loaded) << c.name;
            EXPECT_EQ(loaded.error().kind, *c.refusal) << c.name << ": " << loaded.error().description();
        } else {
            // Reading error() here is fine although the case should load: GoogleTest evaluates the
            // streamed message only when the check fails. Only success is asked for, so a text
            // without a document would pass as well.
            EXPECT_TRUE(loaded) << c.name << ": " << loaded.error().description();
        }
        // Generous for the sanitizer build; a quadratic path takes minutes.
        EXPECT_LT(elapsed, std::chrono::seconds(20)) << c.name;
    }
}

TEST(PathologicalInputTest, DeepestAcceptedTreeEmitsAndReparses)
{
    // 64 collections around a scalar are accepted by the default options, so this tree takes
    // emit() through as many levels as it can meet in parsed input.
    const std::string text = repeat("[", 64) + "x" + repeat("]", 64);
    auto parsed = parse(text);
    ASSERT_TRUE(parsed) << parsed.error().description();
    auto written = emit(**parsed);
    ASSERT_TRUE(written) << written.error().description();
    // The written text has to pass the same depth limit again, so an emitter that added even one
    // level would fail here.
    auto again = parse(*written);
    ASSERT_TRUE(again) << again.error().description();
    EXPECT_EQ(**again, **parsed);
}

} // namespace
} // namespace lumivarka::yaml
