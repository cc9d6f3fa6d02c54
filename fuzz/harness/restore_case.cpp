/*
 * Makes a byte string from the fuzz input, offers it to a session that has already stepped, and
 * holds the session to its answer. The low bit of the first byte decides whether the remaining
 * bytes are taken raw or steer played and a few edits, which reseal then makes consistent. A
 * refusal ends the case once digest and saved bytes match those taken beforehand. An acceptance
 * goes on to the save-back comparison and then to play_on.
 */
#include "restore_case.hpp"

#include <bit>
#include <vector>

#include "bytes.hpp"
#include "check.hpp"
#include "host/session.hpp"
#include "writer_check.hpp"

namespace Zelkor::fuzz {
namespace {

using Saved = std::vector<uint8_t>;

// A fresh length and check value (the library's), so that changed bytes reach the field checks.
void reseal(Saved& b) {
    // The length field ends at byte 16 and the check value takes the last 16 bytes, so anything
    // shorter than 32 is left alone.
    if (b.size() < 32) return;
    // The length goes in first because the check covers it; a check computed earlier would be
    // stale. Both are stored low byte first: a size of 1000 (0x3E8) becomes E8 03 00 00.
    const auto n = static_cast<uint32_t>(b.size());
    for (int k = 0; k < 4; ++k) b[12 + static_cast<size_t>(k)] = static_cast<uint8_t>(n >> (8 * k));
    const SavedStateCheck check = saved_state_check(b.data(), b.size() - 16);
    for (size_t k = 0; k < 8; ++k) {
        b[b.size() - 16 + k] = static_cast<uint8_t>(check.sum >> (8 * k));
        b[b.size() - 8 + k] = static_cast<uint8_t>(check.sum_of_sums >> (8 * k));
    }
}

// A session with something in each part of its state: a bout under way, events queued.
GameSession played(Bytes& in) {
    GameSession s;
    switch (in.pick(3)) {
    case 0: s.reset(10, static_cast<int32_t>(in.u16()), in.flag()); break;
    case 1: s.prepare_campaign(12, static_cast<int32_t>(in.u16()), static_cast<int32_t>(in.pick(7)), 6); break;
    default:
        s.enable_recorded_referee();
        s.reset(11, static_cast<int32_t>(in.u16()), true);
        break;
    }
    s.start_campaign_bout();
    // At most 255 * 4 = 1020 steps. Nothing drains the events here, so what the steps queue is
    // still in the session when it is saved.
    const size_t frames = in.pick(256) * 4;
    for (size_t t = 0; t < frames; ++t) {
        if (t % 30 == 0) s.submit_action(static_cast<int32_t>(in.pick(9)));
        if (t % 45 == 0) s.set_held(in.flag(), in.flag(), in.flag(), in.flag());
        if (s.match().referee_hold && t % 20 == 0) s.referee_command(static_cast<int32_t>(in.pick(5)));
        s.step();
    }
    return s;
}

void play_on(GameSession& s) {
    for (int t = 0; t < 600; ++t) {
        if (t % 40 == 0) s.submit_action(t / 40 % 9);
        if (s.match().referee_hold && t % 25 == 0) s.referee_command(t / 25 % 5);
        s.step();
        const Match& m = s.match();
        ZF_CHECK(m.remaining >= 0.0 && m.break_left >= 0.0 && m.player.progress >= 0.0 && m.player.progress <= 1.0,
                 "a restored session left the rules' ranges at step " << t);
    }
    CheckingWriter snapshot;
    s.snapshot(snapshot);
    snapshot.finish();
    CheckingWriter events;
    s.consume_events(events);
    events.finish();
}

}  // namespace

void run_restore_case(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    Saved bytes;
    if (in.flag()) {
        // The flag is true only if a byte was read, since an empty input reads as zero, so data +
        // 1 never passes the end.
        bytes.assign(data + 1, data + size);
    } else {
        const GameSession source = played(in);
        bytes = source.save_state();
        // Overwrites at chosen places; every change keeps the length unless it says so.
        for (size_t n = in.pick(8) + 1; n > 0 && !in.empty(); --n) {
            const size_t at = in.pick(bytes.size());
            switch (in.pick(4)) {
            case 0: bytes[at] = in.u8(); break;
            case 1: bytes[at] ^= static_cast<uint8_t>(1u << in.pick(8)); break;
            case 2: for (size_t k = 0; k < 8 && at + k < bytes.size(); ++k) bytes[at + k] = in.u8(); break;
            default:
                if (in.flag()) bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), in.u8());
                else bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            }
        }
        reseal(bytes);
    }

    GameSession target;
    for (int t = 0; t < 30; ++t) target.step();
    const uint64_t digest = target.digest();
    const Saved before = target.save_state();
    if (!target.restore_state(bytes.data(), bytes.size())) {
        ZF_CHECK(target.digest() == digest && target.save_state() == before, "a refused state changed the session");
        return;
    }
    // Accepted: the bytes are the state's one spelling (the library version in the header aside).
    Saved again = target.save_state();
    ZF_CHECK(again.size() == bytes.size(), "saved back to " << again.size() << " bytes, restored from " << bytes.size());
    for (size_t i = 6; i < 12; ++i) again[i] = bytes[i];
    // The bytes just copied lie under the check value, so without a new seal the last 16 bytes
    // could differ for an equal state.
    reseal(again);
    size_t first = 0;
    while (first < bytes.size() && again[first] == bytes[first]) ++first;
    ZF_CHECK(again == bytes, "an accepted state saves back to other bytes, the first at offset " << first << " of "
                                 << bytes.size() << ": " << int{again[first]} << " for " << int{bytes[first]});
    play_on(target);
}

}  // namespace Zelkor::fuzz
