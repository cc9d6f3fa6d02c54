#include "data/roster.hpp"
#include "data/writer.hpp"
#include "modes/modes.hpp"

namespace Zelkor {

namespace {

bool stage_has_art(int32_t level) {
    if (level == kSenseiStage) return art_slot(0) >= 0;
    for (int32_t f = 1; f < kFighterCount; ++f) {
        if (roster_row(f).introduced_at <= level && art_slot(f) < 0) return false;
    }
    return true;
}

// The roster is constant: each stage is decided once, as the library loads (the snapshot
// asks every frame). The roster's tables are compile-time constants, set before this runs.
const std::array<bool, kStages.size()> kAvailable = [] {
    std::array<bool, kStages.size()> a{};
    for (int32_t l = 0; l <= kSenseiStage; ++l) a[l] = stage_has_art(l);
    return a;
}();

}  // namespace

bool campaign_available(int32_t level) {
    if (level < 0 || level > kSenseiStage) return false;
    return kAvailable[level];
}

void write_campaign_stages(ValueWriter& w) {
    w.begin_array();
    for (int32_t id = 0; id < static_cast<int32_t>(kStages.size()); ++id) {
        w.begin_dict();
        w.key("id");
        w.value_int(id);
        w.key("name");
        w.value_string(kStages[id].name);
        w.key("city");
        w.value_string(kStages[id].city);
        w.key("art_ready");
        w.value_bool(campaign_available(id));
        w.end();
    }
    w.end();
}

} // namespace Zelkor
