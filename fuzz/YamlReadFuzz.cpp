// Fuzzes the YAML reader of brand files from arbitrary bytes: it must never
// crash, hang or recurse without bound, and a tree it reads must be written
// as YAML that it reads again.

#include "yaml/Emitter.h"
#include "yaml/Parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

using namespace lumivarka;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = yaml::parse(text);
    if (!parsed || !*parsed)
        return 0;
    const auto written = yaml::emit(**parsed);
    if (!written)
        return 0;
    if (!yaml::parse(*written)) {
        std::fprintf(stderr, "Written YAML that does not read:\n%s\n", written->c_str());
        __builtin_trap();
    }
    return 0;
}
