#pragma once
// What the benchmarks and the instruction-count driver measure with: a writer, the frame
// that uses it, and the statistics documents.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "data/roster.hpp"
#include "data/types.hpp"
#include "data/value.hpp"
#include "host/session.hpp"
#include "data/writer.hpp"
#include "perf/scripted_player.hpp"

namespace Zelkor::perf {

// Writers that only count their calls, and that the optimiser may not see through: with
// link-time optimisation a visible writer this small would be inlined into the snapshot
// and the snapshot measured without its writer calls.
class OpaqueCalls : public ValueWriter {
public:
    uint64_t calls = 0;
    [[gnu::noipa]] void begin_dict() override { ++calls; }
    [[gnu::noipa]] void begin_array() override { ++calls; }
    [[gnu::noipa]] void end() override { ++calls; }
    [[gnu::noipa]] void key(const char*) override { ++calls; }
    [[gnu::noipa]] void value_int(int64_t) override { ++calls; }
    [[gnu::noipa]] void value_float(double) override { ++calls; }
    [[gnu::noipa]] void value_bool(bool) override { ++calls; }
    [[gnu::noipa]] void value_string(std::string_view) override { ++calls; }
};

// Takes fixed-layout records and arrays of them in one call, as a writer that overrides them.
class OpaqueWriter final : public OpaqueCalls {
public:
    [[gnu::noipa]] void entries(const Shape&, const Scalar*) override { ++calls; }
    [[gnu::noipa]] void record(const char*, const Shape&, const Scalar*) override { ++calls; }
    [[gnu::noipa]] void records(const char*, const Shape&, const Scalar*, std::size_t) override { ++calls; }
    [[gnu::noipa]] void items(const char*, Scalar::Kind, const Scalar*, std::size_t) override { ++calls; }
};

// Takes every key and value apart (the writer's defaults), as a writer that overrides none.
class OpaqueEntryWriter final : public OpaqueCalls {};

// A statistics response of `entries` fighters, every built-in fighter among the first ones
// and visitors after them, all accepted: the document stage_bout_stats is measured on.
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
