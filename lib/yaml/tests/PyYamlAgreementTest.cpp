// Our YAML 1.1 resolution against PyYAML's safe loader, the reference most
// brand files are checked with. Where the two agree, every row must give the
// same type and value; the known differences are listed and checked too, so
// the list stays true.

#include "yaml/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace lumivarka::yaml {
namespace {

// In double quotes for the shell.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Loads `items` as one YAML sequence with PyYAML and gives, per item, its
// Python type name and repr. Nothing when python3 or its yaml module is
// missing.
std::optional<std::vector<std::pair<std::string, std::string>>> pyYamlTypes(const std::vector<std::string>& items)
{
    char path[] = "/tmp/lumivarka-yaml-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return std::nullopt;
    close(fd);
    {
        std::ofstream out(path);
        for (const std::string& item : items)
            out << "- " << item << "\n";
    }
    const std::string script = "import sys\n"
                               "try:\n"
                               "    import yaml\n"
                               "except ImportError:\n"
                               "    sys.exit(3)\n"
                               "for v in yaml.safe_load(open(sys.argv[1], encoding='utf-8')):\n"
                               "    print(type(v).__name__ + '\\t' + repr(v))\n";
    const std::string command = std::string(LUMIVARKA_PYTHON3) + " -c " + shellQuoted(script) + " " + path;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        std::remove(path);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    std::remove(path);
    if (status != 0)
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> result;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        result.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return result;
}

std::string pythonTypeOf(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::null:
        return "NoneType";
    case Value::Kind::boolean:
        return "bool";
    case Value::Kind::integer:
        return "int";
    case Value::Kind::floating:
        return "float";
    case Value::Kind::timestamp:
        return value.text().size() == 10 ? "date" : "datetime";
    case Value::Kind::string:
        return "str";
    case Value::Kind::list:
        return "list";
    case Value::Kind::mapping:
        return "dict";
    }
    return "?";
}

// repr() of the values that both sides can write the same way.
std::optional<std::string> pythonReprOf(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::null:
        return "None";
    case Value::Kind::boolean:
        return value.boolean() ? "True" : "False";
    case Value::Kind::integer:
        return value.integerIsExact() ? std::optional(std::to_string(value.integer())) : std::nullopt;
    case Value::Kind::string:
        if (value.text().find_first_of("'\\\"") != std::string::npos)
            return std::nullopt;
        return "'" + value.text() + "'";
    default:
        return std::nullopt;
    }
}

TEST(PyYamlAgreementTest, AgreesOnPlainScalarTypesAndValues)
{
    // clang-format off
    const std::vector<std::string> agreed = {
        "", "~", "null", "Null", "NULL", "yes", "Yes", "YES", "no", "No", "NO", "true", "True", "TRUE", "false",
        "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF", "y", "n", "nULL", "tRUE", "0", "7", "-7", "+7",
        "1_000", "0b1010", "-0b11", "017", "0x1F", "0xff_ff", "190:20:30", "-1:30", "123456", "2024", "09",
        "0x", "1.5", "-1.5", "1.", ".5", "1_0.5", "6.02e+23", "1.0e-3", "190:20:30.15", ".inf", "-.inf", "+.Inf",
        ".INF", ".nan", ".NaN", ".NAN", ".", "-", "e3", "1e", "2024-05-01", "2024-05-01T10:00:00Z",
        "2001-12-14t21:59:43.10-05:00", "2001-12-14 21:59:43.10 -5", "2024-5-1", "2024-05-01T10:00", "2F6FDE",
        "Inter", "Ocean blue", "primary", "'#2f6fde'", "\"123\"", "'yes'", "!!str 42", "1:60",
    };
    // clang-format on
    const std::map<std::string, std::string> knownDifferences = {
        // An exponent without a fraction: a number to us (the brand reader
        // treats such a colour as no colour), a string to PyYAML.
        {"1e3", "str"}, {"333e33", "str"}, {"1E+5", "str"},
        // "0o" octal is YAML 1.2 syntax that we also accept.
        {"0o17", "str"},
        // An exponent without its sign after a fraction.
        {"1.5e3", "str"},
        // PyYAML resolves "=" to its "value" tag and cannot construct it.
        // {"=", error} is left out: the whole load fails.
    };

    std::vector<std::string> all = agreed;
    for (const auto& [text, type] : knownDifferences)
        all.push_back(text);
    const auto python = pyYamlTypes(all);
    if (!python)
        GTEST_SKIP() << "python3 with the yaml module is not installed";
    ASSERT_EQ(python->size(), all.size());

    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& text = all[i];
        auto loaded = load("- " + text + "\n");
        ASSERT_TRUE(loaded && *loaded) << text;
        const Value& ours = (*loaded)->items().at(0);
        const auto& [theirType, theirRepr] = (*python)[i];
        if (const auto known = knownDifferences.find(text); known != knownDifferences.end()) {
            EXPECT_EQ(theirType, known->second) << "the listed difference no longer holds for " << text;
            EXPECT_NE(pythonTypeOf(ours), theirType) << text;
            continue;
        }
        EXPECT_EQ(pythonTypeOf(ours), theirType) << "type of " << text;
        if (const auto repr = pythonReprOf(ours)) {
            EXPECT_EQ(*repr, theirRepr) << "value of " << text;
        }
        if (ours.kind() == Value::Kind::floating && !std::isnan(ours.floating()) && !std::isinf(ours.floating())) {
            EXPECT_DOUBLE_EQ(ours.floating(), std::strtod(theirRepr.c_str(), nullptr)) << "value of " << text;
        }
    }
}

} // namespace
} // namespace lumivarka::yaml
