#pragma once
// Recorded referee: the scripts take over the restarts after each decision.
#include <cstdint>

#include "sim/display.hpp"
#include "sim/match.hpp"

namespace Zelkor {

enum RefereeCommand : int32_t {
    RefereePublish = 0,      // publish the oldest unpublished award
    RefereeToMarks = 1,      // send the fighters back to their marks
    RefereeResume = 2,       // resume the bout
    RefereeShowSenshu = 3,   // show the Senshu
    RefereeRelease = 4,      // release the hold after the bout
};

// What a command asks the step driver to queue.
struct RefereeNotice {
    enum Kind : uint8_t { None, PointsPublished, StartingMarks };
    Kind kind = None;
    int32_t player_points = 0;  // PointsPublished: published points gained, per side
    int32_t cpu_points = 0;
};

// `fresh_bout`: nothing has been stepped since the bout was set up.
void enable_recorded_referee(Match& m, bool fresh_bout);
// Commands are ignored unless the recorded referee holds play.
RefereeNotice referee_command(Match& m, DisplayCounters& shown, int32_t command);

} // namespace Zelkor
