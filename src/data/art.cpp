#include "data/art.hpp"
namespace Zelkor {
namespace { const ArtFrame kZero{}; }
const ArtFrame& art_frame(int32_t, int32_t, int32_t) { return kZero; }
ArtSelection art_selection(const GameSession&, bool, double) { return {0, 0, 0}; }
bool art_contact_test(const GameSession&, bool, int32_t) { return true; }
} // namespace Zelkor
