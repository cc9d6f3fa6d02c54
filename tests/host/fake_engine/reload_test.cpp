// The editor's reload of a rebuilt library, as the engine does it: every instance is freed as
// its class goes while its object lives on in the scripts, the library is closed and opened
// again, and each object gets a new instance from the class registered anew.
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

TEST_F(Reload, TheAddOnIsReloadable) { EXPECT_TRUE(engine().reloadable); }

TEST_F(Reload, InstancesMadeBeforeKeepWorkingAndNothingLeaks) {
    Instance sim("ZelkorSimulation");
    Instance vault("ZelkorWindowsVault");
    sim.call("reset", {I(11), I(5), B(false)});
    for (int frame = 0; frame < 150; ++frame) play_frame(sim, frame);
    // What a script still holds from before: its own values, untouched by the reload.
    const Var held = sim.call("snapshot");
    const std::string held_text = held.debug();
    const bool saved = vault.call("secure_save", {S("probe"), S("kept across")}).as_bool();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("reload " + std::to_string(round + 1));
        reload();

        // The engine hands the reloaded class only the object: the session it held went with
        // the old library, and the instance answers as a new one does, call for call.
        Instance fresh("ZelkorSimulation");
        EXPECT_EQ(sim.call("snapshot"), fresh.call("snapshot"));
        sim.call("reset", {I(10), I(9), B(true)});
        fresh.call("reset", {I(10), I(9), B(true)});
        for (int frame = 0; frame < 200; ++frame) {
            SCOPED_TRACE(frame);
            ASSERT_EQ(play_frame(sim, frame), play_frame(fresh, frame));
            ASSERT_EQ(sim.call("consume_events"), fresh.call("consume_events"));
        }

        // The vault's state is its files.
        EXPECT_EQ(vault.call("secure_load", {S("probe")}).as_utf8(), saved ? "kept across" : "");
        EXPECT_EQ(held.debug(), held_text);
    }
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
