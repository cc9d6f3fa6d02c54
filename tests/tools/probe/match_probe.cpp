// Prints what the Match holds of the CPU's decision and of the player's keys after step N of
// a session script, as JSON, for scripts/check-replay-page to hold the replay page against.
//
//   zelkor_match_probe SCRIPT N
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "runner.hpp"
#include "host/session.hpp"
#include "sim/cpu.hpp"
#include "sim/technique.hpp"
#include "sim/match.hpp"

namespace {

using namespace Zelkor;

// Holds the JSON of a single moment: look returns at once unless the step count equals the N given
// at construction. json stays empty until then, which is how main learns that the script ended
// before step N.
class Probe final : public Cli::SessionObserver {
public:
    explicit Probe(uint64_t at) : at_(at) {}
    std::string json;

    void started(const GameSession& s) override { look(s); }
    void after_step(const GameSession& s) override {
        // Counted before looking, so the first finished step is 1 and N = 0 means the state at
        // started.
        ++steps_;
        look(s);
    }
    void after_call(const GameSession&, const Cli::Call&) override {}

private:
    void look(const GameSession& s) {
        if (steps_ != at_) return;
        const Match& m = s.match();
        const double distance = m.cpu.x - m.player.x;
        std::ostringstream o;
        // 17 significant digits bring a double back exactly when it is read again.
        o.precision(17);
        o << "{\"guard\":" << m.cpu.guard << ",\"distance\":" << distance << ",\"reach\":[";
        std::string in_range;
        for (int32_t move = BodyPunch; move <= Sweep; ++move) {
            const double r = cpu_reach_units(m, bout_timing(m, m.opponent, move).maximumReachCm);
            o << (move ? "," : "") << r;
            // The reach list covers the moves up to Sweep, but a move counts as in range only if
            // it is also no later than cpu_last_candidate. The comma test relies on BodyPunch
            // being 0.
            in_range += std::string(move ? "," : "") + (move <= cpu_last_candidate(m) && r >= distance ? "true" : "false");
        }
        o << "],\"in_range\":[" << in_range << "],\"attack_timer\":" << m.cpu_attack_timer
          << ",\"approach_timer\":" << m.cpu_approach_timer << ",\"guard_timer\":" << m.cpu_guard_timer
          << ",\"close_in\":" << (m.cpu_close_in ? "true" : "false") << ",\"held\":[" << s.held.left << ','
          << s.held.right << ',' << s.held.head << ',' << s.held.body << "]}";
        json = o.str();
    }
    uint64_t at_;
    uint64_t steps_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zelkor_match_probe SCRIPT N\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    Probe probe(std::stoull(argv[2]));
    std::ostringstream out;
    const std::string base = std::filesystem::path(argv[1]).parent_path().string();
    // The script's own output goes into out and is dropped, so standard output carries nothing but
    // the JSON. A script that fails after step N still gives no JSON.
    if (!in || Cli::run_script(in, base, out, std::cerr, &probe) != 0 || probe.json.empty()) {
        std::cerr << "zelkor_match_probe: the script did not run to step " << argv[2] << "\n";
        return 2;
    }
    std::cout << probe.json << "\n";
    return 0;
}
