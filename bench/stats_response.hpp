#pragma once
// A statistics response of `entries` fighters, every built-in fighter among the first ones
// and visitors after them, all accepted: the document stage_bout_stats is measured on.
#include <cstdint>
#include <string>
#include <utility>

#include "data/roster.hpp"
#include "data/types.hpp"
#include "data/value.hpp"

namespace Zelkor::perf {

inline Value stats_response(int entries) {
    static const char* const kNames[] = {"power", "mobility", "technique", "range", "speed", "stamina"};
    Value fighters = Value::array();
    for (int i = 0; i < entries; ++i) {
        Value attributes = Value::dict();
        for (int a = 0; a < 6; ++a) attributes.set(kNames[a], Value::integer(1 + (i + a) % 10));
        Value entry = Value::dict();
        entry.set("key", Value::string(i < kFighterCount ? std::string(fighter_key(i))
                                                         : "Visitor" + std::to_string(i)));
        entry.set("revision", Value::integer(1 + i));
        entry.set("attributes", std::move(attributes));
        fighters.items.push_back(std::move(entry));
    }
    Value response = Value::dict();
    response.set("schemaVersion", Value::integer(1));
    response.set("fighters", std::move(fighters));
    return response;
}

} // namespace Zelkor::perf
