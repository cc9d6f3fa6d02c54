// What the two documents cost to take in through the extension over the stand-in engine: time
// and the memory the call allocates beyond what it started with. (The statistics loader's
// growth with the response's size is BM_StageBoutStats in zelkor_bench.)
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include "data/limits.hpp"
#include "data/value.hpp"
#include "fake_engine.hpp"
#include "library_loader.hpp"

// ---- Every allocation of the process (the extension's too) is counted.
namespace {
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void note_alloc(void* p) {
    if (p == nullptr) return;
    const int64_t now = g_live.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                        static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {}
}
void note_free(void* p) {
    if (p != nullptr) g_live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
}
void* counted(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    note_alloc(p);
    return p;
}
void* counted_aligned(std::size_t n, std::align_val_t a) {
    const auto align = static_cast<std::size_t>(a);
    void* p = std::aligned_alloc(align, (n + align - 1) / align * align);
    if (p == nullptr) throw std::bad_alloc();
    note_alloc(p);
    return p;
}
void release(void* p) {
    note_free(p);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try { return counted(n); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try { return counted(n); } catch (...) { return nullptr; }
}
void* operator new(std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace {

using fake::Var;
using namespace Zelkor;

Var S(const std::string& s) { return Var::string(s); }
Var I(int64_t v) { return Var::integer(v); }

// The extension loaded over a fresh stand-in engine, with one session instance.
struct Loaded {
    fake::FObject* sim = nullptr;
    Loaded() {
        fake::Engine& e = fake::engine();
        e.reset();
        e.user_dir = std::filesystem::temp_directory_path() / "zelkor-document-bench";
        std::filesystem::create_directories(e.user_dir);
        if (!e.call_entry(fake::extension_entry())) std::abort();
        e.initialize_up_to(Zelkor::gde::INIT_SCENE);
        sim = e.instantiate("ZelkorSimulation");
    }
    ~Loaded() {
        fake::Engine& e = fake::engine();
        e.unreference(sim);
        e.deinitialize_all();
        std::error_code ec;
        std::filesystem::remove_all(e.user_dir, ec);
    }
};

Var sensei_entry() {
    Var attributes = Var::dict();
    for (const char* a : {"power", "mobility", "technique", "range", "speed", "stamina"}) attributes.set(S(a), I(10));
    return Var::dict({{S("key"), S("Sensei")}, {S("revision"), I(1)}, {S("attributes"), attributes}});
}

Var int_array(int64_t n) {
    Var a = Var::array();
    for (int64_t i = 0; i < n; ++i) a.push(I(i));
    return a;
}

// Times one call and reports the peak of what it allocated beyond the live total at its start.
void measure(benchmark::State& state, Loaded& x, const Var& doc, bool expected) {
    int64_t worst = 0;
    for (auto _ : state) {
        const int64_t base = g_live.load();
        g_peak.store(base);
        const Var r = fake::engine().call(x.sim, "stage_bout_stats", {doc});
        worst = std::max(worst, g_peak.load() - base);
        if (r.as_bool() != expected) {
            state.SkipWithError(expected ? "the response was refused" : "the response was accepted");
            return;
        }
    }
    state.counters["peak_extra_MB"] = static_cast<double>(worst) / (1024.0 * 1024.0);
}

// A "fighters" Array of 16 million ints: refused by its size alone.
void BM_WideFightersRefused(benchmark::State& state) {
    Loaded x;
    const Var doc = Var::dict({{S("schemaVersion"), I(1)}, {S("fighters"), int_array(16'000'000)}});
    measure(state, x, doc, false);
}
BENCHMARK(BM_WideFightersRefused)->Unit(benchmark::kMillisecond)->Iterations(5);

// A valid response with 16 million values under a key the loader ignores: accepted.
void BM_IgnoredValuesAccepted(benchmark::State& state) {
    Loaded x;
    const Var doc = Var::dict({{S("extra"), int_array(16'000'000)},
                               {S("schemaVersion"), I(1)},
                               {S("fighters"), Var::array({sensei_entry()})}});
    measure(state, x, doc, true);
}
BENCHMARK(BM_IgnoredValuesAccepted)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- Large keys and objects a script shares: each call stays under 50 ms and 64 MB.

Var entry_with_key(const Var& key) {
    Var e = sensei_entry();
    e.set(S("key"), key);
    return e;
}

Var response_of(const Var& fighters) { return Var::dict({{S("schemaVersion"), I(1)}, {S("fighters"), fighters}}); }

// A first entry keyed by 2^20 zeros (it names nobody), then Sensei: accepted.
void BM_KeyOfAMillionZeros(benchmark::State& state) {
    Loaded x;
    Var zeros = Var::array();
    for (int i = 0; i < (1 << 20); ++i) zeros.push(Var::real(0.0));
    measure(state, x, response_of(Var::array({entry_with_key(zeros), sensei_entry()})), true);
}
BENCHMARK(BM_KeyOfAMillionZeros)->Unit(benchmark::kMillisecond)->Iterations(5);

// A key Dictionary of 30,000 entries of 40 values, then Sensei: accepted.
void BM_KeyDictionaryOf30000Entries(benchmark::State& state) {
    Loaded x;
    Var key = Var::dict();
    for (int i = 0; i < 30'000; ++i) {
        Var values = Var::array();
        for (int k = 0; k < 40; ++k) values.push(Var::real(0.0));
        key.set(S("k" + std::to_string(i)), values);
    }
    measure(state, x, response_of(Var::array({entry_with_key(key), sensei_entry()})), true);
}
BENCHMARK(BM_KeyDictionaryOf30000Entries)->Unit(benchmark::kMillisecond)->Iterations(5);

// A key of 500,000 different numbers of four decimals (about what a 4 MiB JSON text holds),
// then Sensei: accepted. Every number's text is printed anew.
void BM_KeyOfHalfAMillionDifferentNumbers(benchmark::State& state) {
    Loaded x;
    Var numbers = Var::array();
    for (int i = 0; i < 500'000; ++i) numbers.push(Var::real(i / 10000 + (i % 10000) * 0.0001));
    measure(state, x, response_of(Var::array({entry_with_key(numbers), sensei_entry()})), true);
}
BENCHMARK(BM_KeyOfHalfAMillionDifferentNumbers)->Unit(benchmark::kMillisecond)->Iterations(5);

// A key Array of different items that just fits what keys may count (or takes every value the
// document may hold), then Sensei: accepted. The most work a key can ask of one kind of item.
// `item` gives the i-th and what it counts: its text, and its cost as a container or a text.
template <class Item>
void key_of_items_to_the_limit(benchmark::State& state, Item item) {
    Loaded x;
    Var items = Var::array();
    size_t text = 2 + kKeyContainerCost;  // the Array
    for (int64_t i = 0; i + 64 < kMaxDocumentValues; ++i) {  // room for the other values
        auto [v, size] = item(i);
        const size_t piece = size + (i > 0 ? 2 : 0);
        if (text + piece > kMaxKeyTextBytes - 6) break;  // "Sensei" counts too
        text += piece;
        items.push(v);
    }
    state.counters["items"] = static_cast<double>(items.size());
    measure(state, x, response_of(Var::array({entry_with_key(items), sensei_entry()})), true);
}

std::pair<Var, size_t> real_item(double f) { return {Var::real(f), float_to_text(f).size()}; }

// Halves ("123456.5"), every one printed anew.
void BM_KeyOfHalvesToTheTextLimit(benchmark::State& state) {
    key_of_items_to_the_limit(state, [](int64_t i) { return real_item(static_cast<double>(i) + 0.5); });
}
BENCHMARK(BM_KeyOfHalvesToTheTextLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

// Floats of all their 15 or 16 digits ("0.12345678901234"), each of which rounds.
void BM_KeyOfFullFloatsToTheTextLimit(benchmark::State& state) {
    key_of_items_to_the_limit(state, [](int64_t i) { return real_item(static_cast<double>(i) / 7777777.0 + 1e-9); });
}
BENCHMARK(BM_KeyOfFullFloatsToTheTextLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

// Short different Strings ("k12345"), each converted from the engine's text.
void BM_KeyOfShortTextsToTheTextLimit(benchmark::State& state) {
    key_of_items_to_the_limit(state, [](int64_t i) {
        const std::string t = "k" + std::to_string(i);
        return std::pair{S(t), t.size() + 2 + kKeyTextCost};
    });
}
BENCHMARK(BM_KeyOfShortTextsToTheTextLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

// Different Strings of 64 characters, the shortest the binding remembers by identity.
void BM_KeyOfLongTextsToTheTextLimit(benchmark::State& state) {
    key_of_items_to_the_limit(state, [](int64_t i) {
        std::string t = std::to_string(i);
        t.insert(0, 64 - t.size(), 'k');
        return std::pair{S(t), t.size() + 2 + kKeyTextCost};
    });
}
BENCHMARK(BM_KeyOfLongTextsToTheTextLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

// Dictionaries of one text entry ("{ "k12345": "v" }"): two texts and a container each.
void BM_KeyOfOneTextEntryDictionariesToTheTextLimit(benchmark::State& state) {
    key_of_items_to_the_limit(state, [](int64_t i) {
        const std::string k = "k" + std::to_string(i);
        return std::pair{Var::dict({{S(k), S("v")}}), 4 + (k.size() + 2) + 2 + 3 + kKeyContainerCost + 2 * kKeyTextCost};
    });
}
BENCHMARK(BM_KeyOfOneTextEntryDictionariesToTheTextLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

// Empty Arrays ("[]"), each a container of its own.
void BM_KeyOfEmptyArraysToTheTextLimit(benchmark::State& state) {
    key_of_items_to_the_limit(state, [](int64_t) { return std::pair{Var::array(), 2 + kKeyContainerCost}; });
}
BENCHMARK(BM_KeyOfEmptyArraysToTheTextLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

// Empty Dictionaries ("{  }").
void BM_KeyOfEmptyDictionariesToTheTextLimit(benchmark::State& state) {
    key_of_items_to_the_limit(state, [](int64_t) { return std::pair{Var::dict(), 4 + kKeyContainerCost}; });
}
BENCHMARK(BM_KeyOfEmptyDictionariesToTheTextLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

// Dictionaries of one entry ("{ 12345: 12345 }").
void BM_KeyOfOneEntryDictionariesToTheTextLimit(benchmark::State& state) {
    key_of_items_to_the_limit(state, [](int64_t i) {
        return std::pair{Var::dict({{I(i), I(i)}}), 6 + 2 * std::to_string(i).size() + kKeyContainerCost};
    });
}
BENCHMARK(BM_KeyOfOneEntryDictionariesToTheTextLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

// Different ints ("1234567").
void BM_KeyOfIntsToTheTextLimit(benchmark::State& state) {
    key_of_items_to_the_limit(state, [](int64_t i) { return std::pair{I(i), std::to_string(i).size()}; });
}
BENCHMARK(BM_KeyOfIntsToTheTextLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

// A key Array holding one 1 MiB String 2,000 times: 2 GB of text, refused.
void BM_SharedMebibyteTextInAKey(benchmark::State& state) {
    Loaded x;
    const Var mebi = S(std::string(size_t{1} << 20, 'x'));
    Var key = Var::array();
    for (int i = 0; i < 2000; ++i) key.push(mebi);
    measure(state, x, response_of(Var::array({sensei_entry(), entry_with_key(key)})), false);
}
BENCHMARK(BM_SharedMebibyteTextInAKey)->Unit(benchmark::kMillisecond)->Iterations(5);

// One entry of 200,000 keys, 2,048 times in "fighters": refused (a duplicate key).
void BM_SharedWideEntry(benchmark::State& state) {
    Loaded x;
    Var entry = sensei_entry();
    for (int i = 0; i < 200'000; ++i) entry.set(S("extra" + std::to_string(i)), I(i));
    Var fighters = Var::array();
    for (int i = 0; i < 2048; ++i) fighters.push(entry);
    measure(state, x, response_of(fighters), false);
}
BENCHMARK(BM_SharedWideEntry)->Unit(benchmark::kMillisecond)->Iterations(5);

// A key name of 4 Mi characters in each of 2,048 entries (one String): ignored, accepted.
void BM_SharedLongKeyName(benchmark::State& state) {
    Loaded x;
    const Var name = S(std::string(size_t{4} << 20, 'k'));
    Var fighters = Var::array();
    for (int i = 0; i < 2048; ++i) {
        Var e = entry_with_key(S(i == 0 ? std::string("Sensei") : "nobody" + std::to_string(i)));
        e.set(name, I(1));
        fighters.push(e);
    }
    measure(state, x, response_of(fighters), true);
}
BENCHMARK(BM_SharedLongKeyName)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same String of 4 Mi characters as the key of 2,047 entries after Sensei: refused.
void BM_SharedLongKey(benchmark::State& state) {
    Loaded x;
    const Var name = S(std::string(size_t{4} << 20, 'k'));
    Var fighters = Var::array({sensei_entry()});
    for (int i = 0; i < 2047; ++i) fighters.push(entry_with_key(name));
    measure(state, x, response_of(fighters), false);
}
BENCHMARK(BM_SharedLongKey)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
