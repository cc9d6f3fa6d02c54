// The shared method table against the session-script runner: every script method is a
// command with the same arguments, the same defaults and the same count.
#include <gtest/gtest.h>

#include <string>

#include "host/methods.hpp"
#include "runner.hpp"

namespace Zelkor {
namespace {

std::string sample_argument(const MethodArg& a, int i) {
    switch (a.type) {
    case ArgType::Bool: return "true";
    case ArgType::Dictionary: return i == 0 && a.name == "json_text" ? "timings.json" : "bout_stats.json";
    case ArgType::PackedByteArray: return "00ff";
    default: return std::to_string(7 + i);
    }
}

TEST(MethodTable, EveryMethodIsARunnerCommandWithItsArgumentsAndDefaults) {
    const std::string examples = std::string(ZELKOR_SOURCE_DIR) + "/examples";
    for (const MethodInfo& m : kSimulationMethods) {
        SCOPED_TRACE(std::string(m.name));
        int required = 0;
        while (required < m.arg_count && !m.args[required].has_default) ++required;
        for (int i = required; i < m.arg_count; ++i) EXPECT_TRUE(m.args[i].has_default) << "defaults trail";

        std::string line(m.name);
        for (int i = 0; i < required; ++i) line.append(" ").append(sample_argument(m.args[i], i));
        Cli::Call call;
        std::string error;
        ASSERT_EQ(Cli::parse_line(line, examples, call, error), Cli::LineKind::Call) << line << ": " << error;
        for (int i = required; i < m.arg_count; ++i) {
            EXPECT_EQ(call.args[i], m.args[i].default_value) << "default of " << m.args[i].name;
        }

        std::string full(m.name);
        for (int i = 0; i < m.arg_count; ++i) full.append(" ").append(sample_argument(m.args[i], i));
        EXPECT_EQ(Cli::parse_line(full, examples, call, error), Cli::LineKind::Call) << full << ": " << error;
        // `step` alone takes a repeat count in scripts: "step 600" is 600 calls.
        const std::string extra = m.name == "step" ? full + " 1 1" : full + " 1";
        EXPECT_EQ(Cli::parse_line(extra, examples, call, error), Cli::LineKind::Bad) << "one argument too many";
        if (required > 0) {
            const std::string short_line = line.substr(0, line.rfind(' '));
            EXPECT_EQ(Cli::parse_line(short_line, examples, call, error), Cli::LineKind::Bad) << short_line;
        }
    }
}

TEST(MethodTable, NamesAreUniqueAndFound) {
    for (const MethodInfo& m : kSimulationMethods) EXPECT_EQ(find_method(m.name), &m) << m.name;
    EXPECT_EQ(find_method("digest"), nullptr);  // a runner command, not a script method
}

} // namespace
} // namespace Zelkor
