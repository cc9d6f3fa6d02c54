#pragma once
// Scripted players. A policy sees a game session only as a game script does: a const copy of
// the snapshot's values, and a controls object whose only calls are the two script-facing
// input methods. Neither gives a way back to the session, so every lab bout is one a player
// could play.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Zelkor {
class GameSession;
}

namespace Zelkor::Lab {

// One fighter's dictionary of the snapshot (the keys a policy needs; coordinates as shown).
struct FighterView {
    int64_t id = 0;
    double x = 0.0;
    int64_t score = 0;
    double stamina = 0.0;
    double down = 0.0;
    int64_t warnings = 0;
    int64_t guard = 0;
    int64_t attack = -1;
    bool active = false;
    double progress = 0.0;
    bool ground = false;
    bool right_lead = false;
    bool aka = false;
};

// The snapshot's values, filled from GameSession::snapshot through its writer interface.
struct Snapshot {
    FighterView player;
    FighterView cpu;
    int64_t phase = 0;
    double remaining = 0.0;
    int64_t winner = 0;
    double break_left = 0.0;
    bool referee_hold = false;
    bool arcade = true;
    int64_t campaign_level = 0;
    int64_t round = 0;
    int64_t run_score = 0;
    int64_t player_round_wins = 0;
    int64_t sensei_round_wins = 0;
    int64_t next_opponent = 0;
    std::string cue;
};

// Reads the snapshot of a session into `out`, through the same writer interface the engine
// binding and zelkor-sim use.
void read_snapshot(const GameSession& s, Snapshot& out);

// Receives every call a policy makes, in order (the bout runner records them for --script).
class CallLog {
public:
    virtual ~CallLog() = default;
    virtual void submit_action(int32_t action) = 0;
    virtual void set_held(bool left, bool right, bool head, bool body) = 0;
};

// The two calls a script makes to play; nothing else is reachable from here.
class Controls {
public:
    Controls(const Controls&) = delete;
    Controls& operator=(const Controls&) = delete;
    void submit_action(int32_t action);
    void set_held(bool left, bool right, bool head, bool body);

private:
    friend class BoutRunner;
    Controls(GameSession& s, CallLog* log) : session_(&s), log_(log) {}
    GameSession* session_;
    CallLog* log_;
    // set_held is passed on only when the keys change, as a script would.
    bool held_[4] = {false, false, false, false};
};

class Policy {
public:
    virtual ~Policy() = default;
    // Called on the steps the policy asked to look at; returns how many steps until it looks
    // again (at least 1).
    virtual int act(const Snapshot& snap, Controls& controls) = 0;
};

// Every policy the lab plays, once: the command line, its usage text, the sweep and the
// check of docs/lab.md's table all read this list.
struct PolicyEntry {
    const char* name;
    const char* plays;  // what it does, as docs/lab.md's table says it
    // `seed` drives the policy's own choices (never the session's stream).
    std::unique_ptr<Policy> (*make)(uint64_t seed);
};
std::span<const PolicyEntry> policies();
// The names, joined by ", " (for the usage text and messages).
std::string policy_names();

// The registered policy called `name`; nullptr for another name.
std::unique_ptr<Policy> make_policy(std::string_view name, uint64_t seed);

} // namespace Zelkor::Lab
