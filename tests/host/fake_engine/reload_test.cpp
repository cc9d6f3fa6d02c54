// The editor's reload of a rebuilt library, as the engine does it: each object's stored
// properties are read, every instance is freed as its class goes while its object lives on in
// the scripts, the library is closed and opened again, each object gets a new instance from
// the class registered anew, and the stored properties are written back.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace fake {
namespace {

using namespace Zelkor::gde;

// The value of `key` in the add-on's [configuration] section.
std::string addon_setting(const std::string& key) {
    std::ifstream in(ZELKOR_SOURCE_DIR "/addons/zelkor/zelkor.gdextension");
    EXPECT_TRUE(in.is_open());
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') section = line;
        if (section != "[configuration]" || line.compare(0, key.size() + 3, key + " = ") != 0) continue;
        return line.substr(key.size() + 3);
    }
    return "";
}

class Reload : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine& e = engine();
        // The editor reloads only what the add-on marks reloadable, at the editor level.
        e.reloadable = addon_setting("reloadable") == "true";
        e.initialize_up_to(INIT_EDITOR);
    }

    void reload() {
        Engine& e = engine();
        const size_t help = e.editor_help.size();
        ASSERT_TRUE(e.reload(&extension_entry, &close_extension)) << join(e.errors);
        // Otherwise the old code and data would have stayed, whatever the file now holds.
        EXPECT_TRUE(e.reload_unmapped) << "the library was still mapped after it was closed";
        ASSERT_EQ(e.classes.size(), 2u);
        for (const ClassRecord& c : e.classes) EXPECT_EQ(c.level, INIT_SCENE) << c.name;
        // The class reference is handed over again, as the editor dropped it with the classes.
        ASSERT_EQ(e.editor_help.size(), help + 2);
        EXPECT_EQ(e.editor_help[help], e.editor_help[0]);
    }
};

// One frame of play on both call paths: the script's call and the typed ptrcall.
Var play_frame(Instance& sim, int frame) {
    sim.call("set_held", {B(false), B(frame % 40 < 25), B(frame % 90 > 70), B(false)});
    if (frame % 17 == 3) sim.call("submit_action", {I(frame % 5)});
    sim.ptrcall("step", nullptr, nullptr);
    OpaqueDict snap;
    sim.ptrcall("snapshot", nullptr, &snap);
    return snap.as_var();
}

constexpr const char* kSaved = "_zelkor_saved_state";
constexpr int kLeg = 150;  // frames between reloads

// What one frame gives back: its snapshot and the events it raised.
std::vector<Var> play_recorded(Instance& sim, int frame) {
    std::vector<Var> out{play_frame(sim, frame)};
    out.push_back(sim.call("consume_events"));
    return out;
}

TEST_F(Reload, TheAddOnIsReloadable) { EXPECT_TRUE(engine().reloadable); }

TEST_F(Reload, ASessionGoesOnAcrossReloadsAsIfNoneHappened) {
    // The same calls on an instance no reload touches.
    std::vector<std::vector<Var>> expected;
    {
        Instance uninterrupted("ZelkorSimulation");
        uninterrupted.call("reset", {I(11), I(5), B(false)});
        for (int frame = 0; frame < 3 * kLeg; ++frame) expected.push_back(play_recorded(uninterrupted, frame));
    }

    Instance sim("ZelkorSimulation");
    Instance vault("ZelkorWindowsVault");
    sim.call("reset", {I(11), I(5), B(false)});
    // What a script still holds from before: its own values, untouched by the reload.
    const Var held = sim.call("snapshot");
    const std::string held_text = held.debug();
    const bool saved = vault.call("secure_save", {S("probe"), S("kept across")}).as_bool();

    for (int frame = 0; frame < 3 * kLeg; ++frame) {
        if (frame > 0 && frame % kLeg == 0) {
            SCOPED_TRACE("reload before frame " + std::to_string(frame));
            reload();
            // Only the session goes across; the vault's state is its files.
            EXPECT_EQ(engine().reload_carried, std::vector<std::string>{std::string("ZelkorSimulation.") + kSaved});
            EXPECT_TRUE(engine().reload_refused.empty()) << join(engine().reload_refused);
            EXPECT_EQ(vault.call("secure_load", {S("probe")}).as_utf8(), saved ? "kept across" : "");
            EXPECT_EQ(held.debug(), held_text);
        }
        SCOPED_TRACE(frame);
        ASSERT_EQ(play_recorded(sim, frame), expected[static_cast<size_t>(frame)]);
    }
}

TEST_F(Reload, TheSavedSessionIsAStoredPropertyNoScriptCanWrite) {
    Engine& e = engine();
    Instance sim("ZelkorSimulation");
    sim.call("reset", {I(4), I(2), B(true)});
    for (int frame = 0; frame < 60; ++frame) play_frame(sim, frame);

    // Kept by the engine, shown nowhere: storage only, never in the inspector.
    const std::vector<PropertyRecord> props = e.property_list(sim.get());
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].name, kSaved);
    EXPECT_EQ(props[0].type, TYPE_PACKED_BYTE_ARRAY);
    EXPECT_EQ(props[0].usage, PROPERTY_USAGE_STORAGE);

    Var bytes;
    ASSERT_TRUE(e.get_property(sim.get(), kSaved, bytes));
    EXPECT_EQ(bytes, sim.call("save_state"));
    Var other;
    EXPECT_FALSE(e.get_property(sim.get(), "_zelkor_saved", other));
    EXPECT_FALSE(e.set_property(sim.get(), "_zelkor_saved", bytes));

    // A script's set, on an instance the engine made or reloaded, changes nothing.
    Instance fresh("ZelkorSimulation");
    const Var fresh_state = fresh.call("save_state");
    EXPECT_FALSE(e.set_property(fresh.get(), kSaved, bytes));
    EXPECT_EQ(fresh.call("save_state"), fresh_state);

    reload();
    // The engine's own write closed the window on the reloaded session; the fresh one, equal
    // to a new instance, was not carried, and its first call closed it.
    EXPECT_EQ(e.reload_carried, std::vector<std::string>{std::string("ZelkorSimulation.") + kSaved});
    EXPECT_EQ(sim.call("save_state"), bytes);
    EXPECT_EQ(fresh.call("save_state"), fresh_state);
    const Var before = play_frame(sim, 60);
    EXPECT_FALSE(e.set_property(sim.get(), kSaved, fresh_state));
    EXPECT_FALSE(e.set_property(fresh.get(), kSaved, bytes));
    EXPECT_EQ(sim.call("snapshot"), before);
    EXPECT_EQ(fresh.call("save_state"), fresh_state);
}

TEST_F(Reload, ARecreatedInstanceTakesOneWriteBeforeItsFirstCall) {
    Engine& e = engine();
    Instance donor("ZelkorSimulation");
    donor.call("reset", {I(7), I(3), B(false)});
    for (int frame = 0; frame < 40; ++frame) play_frame(donor, frame);
    Instance idle("ZelkorSimulation");  // as new: the engine carries nothing for it
    reload();
    ASSERT_EQ(e.reload_carried.size(), 1u);
    const Var good = donor.call("save_state");
    const Var new_state = Instance("ZelkorSimulation").call("save_state");

    // The first write is the only one, whether it holds a state or not.
    struct Case {
        const char* what;
        Var value;
    };
    const Case cases[] = {
        {"not bytes", I(5)},
        {"bytes that are no state", Var::bytes({1, 2, 3, 4})},
        {"a truncated state", Var::bytes([&] {
             std::vector<uint8_t> b = good.as_bytes();
             b.resize(b.size() / 2);
             return b;
         }())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        EXPECT_TRUE(e.reload_refused.empty());
        EXPECT_FALSE(e.set_property(idle.get(), kSaved, c.value));
        EXPECT_FALSE(e.set_property(idle.get(), kSaved, good));
        EXPECT_EQ(idle.call("save_state"), new_state);
    }
    reload();
    EXPECT_TRUE(e.set_property(idle.get(), kSaved, good));
    EXPECT_EQ(idle.call("save_state"), good);
    EXPECT_EQ(play_frame(idle, 40), play_frame(donor, 40));
}

TEST_F(Reload, InstancesReleasedAfterAReloadGoWithTheNewLibrary) {
    auto sim = std::make_unique<Instance>("ZelkorSimulation");
    sim->call("snapshot");
    reload();
    sim->call("step");
    sim->call("snapshot");
    sim.reset();  // freed by the reopened library; the fixture checks that nothing is left
    EXPECT_TRUE(engine().errors.empty()) << join(engine().errors);
}

}  // namespace
}  // namespace fake
