/*
 * Describes the simulation's callable methods as compile-time data: a name, the typed arguments
 * and a return type for each. A fixed table holds the entries in order, and a lookup by name hands
 * out pointers into it. Nothing here calls a method; users of the table match its entries to their
 * own code.
 */
#pragma once
// The script-facing methods of ZelkorSimulation in binding order, with their arguments as the
// scripts see them (names, types, defaults) and what they return: one list for the binding,
// the session-script runner's commands and the tests that go through every method.
#include <array>
#include <cstdint>
#include <string_view>

namespace Zelkor {

enum class ArgType : uint8_t { Bool, Int32, Int64, Dictionary, PackedByteArray };
enum class ReturnType : uint8_t { Nil, Bool, Dictionary, Array, PackedByteArray };

struct MethodArg {
    std::string_view name;
    ArgType type = ArgType::Int32;
    // Tells a default of 0, as for carried_score, from no default at all; default_value means
    // something only when this is true.
    bool has_default = false;
    int64_t default_value = 0;
};

struct MethodInfo {
    std::string_view name;
    // Five slots fit the longest list, prepare_campaign's. Shorter lists leave blank slots that
    // look like unnamed Int32 arguments, so read only the first arg_count.
    std::array<MethodArg, 5> args{};
    int arg_count = 0;
    ReturnType returns = ReturnType::Nil;
};

// The size is written by hand: an extra entry fails to compile, but a missing one leaves a blank
// entry with an empty name at the end.
inline constexpr std::array<MethodInfo, 19> kSimulationMethods = {{
    {"reset",
     {{{"fighter", ArgType::Int32}, {"seed", ArgType::Int32}, {"aka", ArgType::Bool},
       {"opponent", ArgType::Int32, true, -1}}},
     4, ReturnType::Nil},
    {"submit_action", {{{"action", ArgType::Int32}}}, 1, ReturnType::Nil},
    {"set_held",
     {{{"left", ArgType::Bool}, {"right", ArgType::Bool}, {"head", ArgType::Bool}, {"body", ArgType::Bool}}},
     4, ReturnType::Nil},
    {"step", {}, 0, ReturnType::Nil},
    {"enable_recorded_referee", {}, 0, ReturnType::Nil},
    {"referee_command", {{{"command", ArgType::Int32}}}, 1, ReturnType::Nil},
    {"snapshot", {}, 0, ReturnType::Dictionary},
    {"consume_events", {}, 0, ReturnType::Array},
    {"load_timings", {{{"json_text", ArgType::Dictionary}}}, 1, ReturnType::Bool},
    {"catalog", {}, 0, ReturnType::Array},
    {"campaign_stages", {}, 0, ReturnType::Array},
    {"prepare_campaign",
     {{{"fighter", ArgType::Int32}, {"seed", ArgType::Int32}, {"level", ArgType::Int32},
       {"unlocked", ArgType::Int32}, {"carried_score", ArgType::Int64, true, 0}}},
     5, ReturnType::Bool},
    {"start_campaign_bout", {}, 0, ReturnType::Bool},
    {"continue_campaign", {}, 0, ReturnType::Nil},
    {"stage_bout_stats", {{{"response", ArgType::Dictionary}}}, 1, ReturnType::Bool},
    {"has_bout_stats", {{{"fighter", ArgType::Int32}}}, 1, ReturnType::Bool},
    {"clear_bout_stats", {}, 0, ReturnType::Nil},
    {"save_state", {}, 0, ReturnType::PackedByteArray},
    {"restore_state", {{{"state", ArgType::PackedByteArray}}}, 1, ReturnType::Bool},
}};

// The method's entry, or nullptr.
constexpr const MethodInfo* find_method(std::string_view name) {
    // A linear search by exact name; the pointer returned stays valid for the whole run because
    // the table is static.
    for (const MethodInfo& m : kSimulationMethods) {
        if (m.name == name) return &m;
    }
    return nullptr;
}

} // namespace Zelkor
