#pragma once
// Scripted players. A policy sees a game session only as a game script does: a const copy of
// the snapshot's values, and a controls object whose only calls are the two script-facing
// input methods. Neither gives a way back to the session, so every lab bout is one a player
// could play.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Zelkor {
class GameSession;
struct Match;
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

// What the rules in effect give the bout a policy plays, taken from the session's Match once the
// bout is set up: the timing document and statistics the run was given are in it, so a policy
// tested against a candidate document plays by the candidate's reaches and times.
struct TechniqueRule {
    double player_reach = 0.0;  // ring units, the player's scales applied
    double cpu_reach = 0.0;     // ring units, the CPU's scales applied (the Sensei's doubled)
    double player_prep = 0.0;   // s from the press to the contact window (rested)
    double player_cycle = 0.0;  // s from the press to free again (rested)
    double cpu_prep = 0.0;      // s, the CPU's, to its contact window (rested)
    int32_t points = 0;         // a clean hit on a standing opponent
    int32_t target = 0;         // Height aimed at
};
struct Rules {
    std::array<TechniqueRule, 5> technique{};  // BodyPunch..Sweep
    double ground_reach = 0.0;  // ring units, the player's punch at a downed CPU
    double ground_cycle = 0.0;  // s
    int32_t ground_points = 0;
    double ring_left = 0.0, ring_right = 0.0;
};
Rules rules_of(const Match& m);

class Policy {
public:
    virtual ~Policy() = default;
    // Called on the steps the policy asked to look at; returns how many steps until it looks
    // again (at least 1).
    virtual int act(const Snapshot& snap, Controls& controls) = 0;
};

// The techniques a graded player favours.
enum class Mix : int32_t { All, Punches, Kicks, Sweeps };

// A graded player's parameters (the skilled player's defaults).
struct PlayerParams {
    int32_t reaction = 4;  // steps from a look to the next, at least
    int32_t jitter = 9;    // up to this many steps more, drawn each look
    double error = 0.0;    // share of looks that come to a wrong or a late decision, 0..1
    Mix mix = Mix::All;    // favoured techniques, worth twice their due
    double press = 0.92;   // share of a technique's reach it strikes from and walks in to, 0.3..1
};

// Every policy the lab plays, once: the command line, its usage text, the sweep and the
// check of docs/lab.md's table all read this list.
struct PolicyEntry {
    const char* name;
    const char* plays;   // what it does, as docs/lab.md's table says it
    const char* preset;  // a graded player's parameters over the defaults; nullptr: takes none
    // `seed` drives the policy's own choices (never the session's stream).
    std::unique_ptr<Policy> (*make)(const PlayerParams& params, const Rules& rules, uint64_t seed);
};
std::span<const PolicyEntry> policies();
// The names, joined by ", " (for the usage text and messages).
std::string policy_names();

// `NAME` or `NAME:key=value,...`, parsed and checked.
struct PolicyChoice {
    const PolicyEntry* entry = nullptr;
    PlayerParams params;
};
// False with `error` naming the unknown policy or the bad parameter.
bool parse_policy(std::string_view text, PolicyChoice& out, std::string& error);

std::unique_ptr<Policy> make_policy(const PolicyChoice& choice, const Rules& rules, uint64_t seed);
// The policy `text` names; nullptr when it does not parse.
std::unique_ptr<Policy> make_policy(std::string_view text, const Rules& rules, uint64_t seed);

} // namespace Zelkor::Lab
