/*
 * Gives a test the shared engine reset to a fresh state with its own user directory, runs the
 * extension's entry against it and initialises up to the scene level. Tests then create Instance
 * objects and call them by method name, either with Var arguments or through raw pointers.
 * TearDown deinitialises first and then checks the engine's errors and compares its live counts
 * with the baseline from SetUp, so an Instance has to be gone by then.
 */
#pragma once
// A loaded, initialised extension over a fresh fake engine, with a leak check at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fake_engine.hpp"
#include "library_loader.hpp"

namespace fake {

// Short spellings of the argument values tests pass.
inline Var I(int64_t v) { return Var::integer(v); }
inline Var B(bool v) { return Var::boolean(v); }
inline Var S(const std::string& v) { return Var::string(v); }

// One engine reference to an instance of our classes; released like a script's last reference.
class Instance {
public:
    explicit Instance(const std::string& cls) : obj_(engine().instantiate(cls)) {}
    // Has to run before EngineTest::TearDown counts objects, so an Instance kept as a fixture
    // member needs an explicit reset there.
    ~Instance() {
        if (obj_) engine().unreference(obj_);
    }
    // A copy would release the same single reference twice.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    FObject* get() const { return obj_; }
    Var call(const std::string& m, const std::vector<Var>& args = {}) {
        return engine().call(obj_, m, args);
    }
    Var call_checked(const std::string& m, const std::vector<Var>& args, gde::CallError& err) {
        return engine().call(obj_, m, args, &err);
    }
    void ptrcall(const std::string& m, const void* const* args, void* ret) {
        engine().ptrcall(obj_, m, args, ret);
    }

private:
    FObject* obj_;
};

inline std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + "\n";
    return s;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine& e = engine();
        e.reset();
        // The clock stamp keeps runs in different processes apart and the serial keeps tests in
        // one process apart, so they do not see each other's files.
        static std::atomic<int> serial{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        e.user_dir = std::filesystem::temp_directory_path() /
                     ("zelkor-fake-user-" + std::to_string(stamp) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(e.user_dir);
        ASSERT_TRUE(e.call_entry(extension_entry())) << join(e.printed);
        e.initialize_up_to(gde::INIT_SCENE);
        // TearDown wants equality, so ending below this count fails as well as ending above it.
        baseline_ = e.counts;
    }

    void TearDown() override {
        Engine& e = engine();
        e.deinitialize_all();
        EXPECT_TRUE(e.errors.empty()) << join(e.errors);
        EXPECT_EQ(e.unwiped_byte_arrays, 0) << "byte arrays released with their contents";
        EXPECT_TRUE(e.counts == baseline_)
            << "still held: strings " << e.counts.strings - baseline_.strings << ", names "
            << e.counts.names - baseline_.names << ", dicts " << e.counts.dicts - baseline_.dicts
            << ", arrays " << e.counts.arrays - baseline_.arrays << ", byte arrays "
            << e.counts.bytes - baseline_.bytes << ", objects "
            << e.counts.objects - baseline_.objects;
        // With an error code, a directory that cannot be removed does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(e.user_dir, ec);
    }

    std::filesystem::path vault_dir() const { return engine().user_dir / "windows-vault"; }

    Counts baseline_;
};

}  // namespace fake
