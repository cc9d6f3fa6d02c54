#include "modes/modes.hpp"
namespace Zelkor {
bool campaign_available(int32_t level) { return level >= 0 && level <= 6; }
void write_campaign_stages(ValueWriter&) {}
} // namespace Zelkor
