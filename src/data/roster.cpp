/*
 * Keeps the built-in fighter table and answers lookups on it by fighter id. Two further tables are
 * worked out from it during compilation: the space-free keys, and the art slot each row uses. A
 * static_assert checks names and keys, so a row that breaks the naming rules stops the build
 * instead of failing at run time. Staged attributes are laid over a copy of a row, so the table
 * itself never changes. The catalog writer walks the same tables and describes the built-in values
 * only.
 */
#include "data/roster.hpp"

#include "data/writer.hpp"

namespace Zelkor {
namespace {

// Rows with a visual base repeat that row's colours, figure numbers and flags: they wear
// its art. Their names are their own.
constexpr std::array<RosterEntry, kFighterCount> kRoster = {{
    {"01", "Sensei", "F0C5A4", "B69B6B", 1.00f, 16.0f, false, false, false, 10, 10, 10, 10, 10, 10, "USA", 0, -1},  // 0
    {"02", "Marcus Cole", "D9AD89", "332C29", 1.14f, 19.0f, true, false, false, 8, 8, 8, 7, 6, 7, "USA", 0, -1},  // 1
    {"03", "Derek Hale", "E0B799", "A9AAA2", 1.08f, 18.0f, false, false, true, 8, 8, 8, 8, 6, 7, "USA", 0, -1},  // 2
    {"04", "Tyler Brooks", "D9A888", "171B20", 0.96f, 17.0f, false, false, false, 9, 9, 9, 9, 7, 8, "USA", 0, -1},  // 3
    {"05", "Jasmine", "D9A782", "252422", 0.92f, 15.0f, false, true, false, 7, 7, 7, 7, 5, 6, "USA", 0, -1},  // 4
    {"06", "Kelly Ann", "EBBEA0", "423A30", 0.96f, 16.0f, false, true, false, 7, 7, 7, 7, 5, 6, "USA", 0, -1},  // 5
    {"07", "Rosa", "DCB291", "292622", 0.94f, 15.0f, false, true, false, 7, 7, 7, 7, 5, 6, "USA", 0, -1},  // 6
    {"08", "Vince", "EDBDA6", "372E27", 1.02f, 17.0f, false, false, true, 7, 7, 7, 7, 5, 7, "USA", 0, -1},  // 7
    {"09", "Jake Rivers", "DCB08D", "584334", 1.10f, 18.0f, false, false, false, 10, 10, 9, 10, 8, 10, "USA", 0, -1},  // 8
    {"10", "Danny", "F1C4AB", "735A3D", 0.95f, 16.0f, false, false, false, 7, 7, 7, 7, 5, 6, "USA", 0, -1},  // 9
    {"11", "Ryan", "E0B799", "735A3D", 0.83f, 15.0f, false, false, false, 10, 10, 9, 10, 8, 10, "USA", 0, -1},  // 10
    {"12", "Kevin", "EBC3AA", "B69B6B", 0.78f, 15.0f, false, false, false, 10, 10, 9, 10, 8, 10, "USA", 0, -1},  // 11
    {"13", "Megan", "EBC3AA", "A58A60", 0.85f, 15.0f, false, true, false, 10, 10, 9, 10, 8, 10, "USA", 0, -1},  // 12
    {"14", "Brandon", "D9A888", "171B20", 0.96f, 17.0f, false, false, false, 7, 7, 7, 7, 6, 7, "USA", 1, 3},  // 13
    {"15", "Ashley", "EBBEA0", "423A30", 0.96f, 16.0f, false, true, false, 7, 6, 8, 7, 7, 7, "USA", 1, 5},  // 14
    {"16", "Tommy Lee", "F1C4AB", "735A3D", 0.95f, 16.0f, false, false, false, 7, 7, 7, 6, 6, 7, "USA", 1, 9},  // 15
    {"17", "Nicole", "DCB291", "292622", 0.94f, 15.0f, false, true, false, 7, 6, 7, 7, 7, 7, "USA", 1, 6},  // 16
    {"18", "Hank", "D9AD89", "332C29", 1.14f, 19.0f, true, false, false, 7, 7, 7, 7, 6, 7, "USA", 1, 1},  // 17
    {"19", "Marco Rossi", "D9A888", "171B20", 0.96f, 17.0f, false, false, false, 8, 8, 8, 8, 7, 8, "Italy", 2, 3},  // 18
    {"20", "Camille", "EBBEA0", "423A30", 0.96f, 16.0f, false, true, false, 8, 7, 9, 8, 8, 8, "France", 2, 5},  // 19
    {"21", "Oliver Hughes", "EDBDA6", "372E27", 1.02f, 17.0f, false, false, true, 8, 8, 8, 7, 7, 8, "United Kingdom", 2, 7},  // 20
    {"22", "Park Ji-ho", "F1C4AB", "735A3D", 0.95f, 16.0f, false, false, false, 8, 7, 8, 8, 8, 8, "South Korea", 2, 9},  // 21
    {"23", "Chloe Tremblay", "D9A782", "252422", 0.92f, 15.0f, false, true, false, 8, 8, 8, 8, 7, 8, "Canada", 2, 4},  // 22
    {"24", "Curtis", "DCB08D", "584334", 1.10f, 18.0f, false, false, false, 9, 9, 9, 9, 8, 9, "USA", 3, 8},  // 23
    {"25", "Brianna", "DCB291", "292622", 0.94f, 15.0f, false, true, false, 9, 8, 10, 9, 9, 9, "USA", 3, 6},  // 24
    {"26", "Travis", "E0B799", "A9AAA2", 1.08f, 18.0f, false, false, true, 9, 9, 9, 8, 8, 9, "USA", 3, 2},  // 25
    {"27", "Lauren", "EBBEA0", "423A30", 0.96f, 16.0f, false, true, false, 9, 8, 9, 9, 9, 9, "USA", 3, 5},  // 26
    {"28", "Jerome", "D9A888", "171B20", 0.96f, 17.0f, false, false, false, 9, 9, 9, 9, 8, 9, "USA", 3, 3},  // 27
    {"29", "Thiago Silva", "D9A888", "171B20", 0.96f, 17.0f, false, false, false, 10, 10, 10, 10, 9, 10, "Brazil", 4, 3},  // 28
    {"30", "Valentina", "D9A782", "252422", 0.92f, 15.0f, false, true, false, 10, 9, 10, 10, 10, 10, "Colombia", 4, 4},  // 29
    {"31", "Mateo Diaz", "EDBDA6", "372E27", 1.02f, 17.0f, false, false, true, 10, 10, 10, 9, 9, 10, "Argentina", 4, 7},  // 30
    {"32", "Catalina", "EBBEA0", "423A30", 0.96f, 16.0f, false, true, false, 10, 9, 10, 10, 10, 10, "Chile", 4, 5},  // 31
    {"33", "Diego Quispe", "F1C4AB", "735A3D", 0.95f, 16.0f, false, false, false, 10, 10, 10, 10, 9, 10, "Peru", 4, 9},  // 32
    {"34", "Kenji Sato", "D9A888", "171B20", 0.96f, 17.0f, false, false, false, 10, 10, 10, 10, 10, 10, "Japan", 5, 3},  // 33
    {"35", "Yuki Tanaka", "DCB291", "292622", 0.94f, 15.0f, false, true, false, 10, 9, 10, 10, 10, 10, "Japan", 5, 6},  // 34
    {"36", "Hiroshi", "F1C4AB", "735A3D", 0.95f, 16.0f, false, false, false, 10, 10, 10, 9, 10, 10, "Japan", 5, 9},  // 35
    {"37", "Karim Hassan", "DCB08D", "584334", 1.10f, 18.0f, false, false, false, 10, 9, 10, 10, 10, 10, "Egypt", 5, 8},  // 36
    {"38", "Layla Haddad", "D9A782", "252422", 0.92f, 15.0f, false, true, false, 10, 10, 10, 10, 10, 10, "Jordan", 5, 4},  // 37
}};

// Counts the display name with its spaces. A key is never longer than its name, so this also
// bounds the buffer in KeyText.
constexpr size_t kMaxNameLength = 16;

// Has to run inside the static_assert, and std::strlen is not constexpr. The argument must be a
// non-null, terminated string.
constexpr size_t text_length(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

// Stores the characters inline so that a whole array of keys can be a compile-time constant. The
// view points into the object itself and must not outlive it.
struct KeyText {
    char text[kMaxNameLength + 1] = {};
    size_t length = 0;
    constexpr std::string_view view() const { return {text, length}; }
};

// Runs before names_are_sound has checked any length. A name far over the limit would write past
// text, which constant evaluation rejects, so that still ends as a build error.
constexpr std::array<KeyText, kFighterCount> make_keys() {
    std::array<KeyText, kFighterCount> keys{};
    for (int i = 0; i < kFighterCount; ++i) {
        for (const char* p = kRoster[i].name; *p != '\0'; ++p) {
            // Only the space is dropped; case and punctuation stay. "Marcus Cole" gives
            // "MarcusCole" with length 10, and "Park Ji-ho" gives "ParkJi-ho".
            if (*p != ' ') keys[i].text[keys[i].length++] = *p;
        }
    }
    return keys;
}

constexpr std::array<KeyText, kFighterCount> kKeys = make_keys();

// The statistics response and the timing document name fighters by key, and a non-text
// value converted to text must never pass for one.
constexpr bool names_are_sound() {
    for (int i = 0; i < kFighterCount; ++i) {
        const size_t n = text_length(kRoster[i].name);
        if (n == 0 || n > kMaxNameLength) return false;
        for (const char* p = kRoster[i].name; *p != '\0'; ++p) {
            const char c = *p;
            // Bytes outside ASCII fail whether char is signed or not: they are negative and below
            // 0x20, or else above 0x7E.
            if (c < 0x20 || c > 0x7E) return false;
            // With digits banned, a number written out in digits can never equal a key.
            if (c >= '0' && c <= '9') return false;
        }
        const std::string_view k = kKeys[i].view();
        // The digit rule does not cover these words, so they are excluded by name. The empty test
        // catches a name made only of spaces, which passes the length check above.
        if (k == "true" || k == "false" || k == "<null>" || k.empty()) return false;
        // Keys are compared, not names, so "Ryan" and "Ry an" would clash. Looking only at earlier
        // rows still covers each pair once.
        for (int j = 0; j < i; ++j) {
            if (kKeys[j].view() == k) return false;
        }
    }
    return true;
}
static_assert(names_are_sound(), "display names must be short ASCII with distinct keys");

constexpr bool in_roster(int32_t fighter) { return fighter >= 0 && fighter < kFighterCount; }

} // namespace

// roster_index keeps the subscript in bounds: -1 or 99 reads row 10. The reference is to static
// data and stays valid for the whole run.
const RosterEntry& roster_row(int32_t fighter) {
    return kRoster[roster_index(fighter)];
}

// An unknown id yields the default fighter's key, "Ryan", so the result cannot tell a caller
// whether the id was valid.
std::string_view fighter_key(int32_t fighter) {
    return kKeys[roster_index(fighter)].view();
}

// No fallback here: an id outside the roster matches nothing and gives false, although roster_row
// would return a playable row for it.
bool is_playable(int32_t fighter) {
    for (int32_t p : kPlayable) {
        if (p == fighter) return true;
    }
    return false;
}

// Narrower than art_slot(i) != -1: row 13 borrows a slot through its visual base, yet this returns
// false for it.
bool has_own_art(int32_t fighter) {
    for (int32_t a : kArtSlots) {
        if (a == fighter) return true;
    }
    return false;
}

RosterEntry fighter_profile(const BoutStatsMap& staged, int32_t fighter) {
    RosterEntry p = roster_row(fighter);
    // Keyed by the index asked for: a fallback copy of the default row never picks up its stats.
    if (const BoutStats* s = staged.find(fighter)) {
        // All six attributes are replaced together and copied as they stand, with no range check
        // here. Name, colours, figure numbers and the rest stay those of the built-in row.
        p.power = s->power;
        p.mobility = s->mobility;
        p.technique = s->technique;
        p.range = s->range;
        p.speed = s->speed;
        p.stamina = s->stamina;
    }
    return p;
}

namespace {

// The position in kArtSlots is the slot number, so reordering that array renumbers the slots.
// Fighter 10 is at 0 and fighter 3 at 7.
constexpr int32_t slot_position(int32_t f) {
    for (size_t i = 0; i < kArtSlots.size(); ++i) {
        if (kArtSlots[i] == f) return static_cast<int32_t>(i);
    }
    return -1;
}

// Own art first; rows from 13 on borrow the slot of their visual base.
constexpr std::array<int32_t, kFighterCount> make_slot_table() {
    std::array<int32_t, kFighterCount> t{};
    for (int32_t f = 0; f < kFighterCount; ++f) {
        const int32_t own = slot_position(f);
        // Row 20 is not in kArtSlots, so it takes the position of its visual_base 7, which is 11.
        // The base is followed for one step only: a base that is not itself in kArtSlots leaves
        // the row with -1.
        t[f] = own >= 0 ? own : (f < kOwnFigures ? -1 : slot_position(kRoster[f].visual_base));
    }
    return t;
}
constexpr std::array<int32_t, kFighterCount> kSlotOf = make_slot_table();

}  // namespace

// Tests the range instead of using roster_index, so an unknown id gets -1 and not the default
// fighter's slot 0.
int32_t art_slot(int32_t fighter) { return in_roster(fighter) ? kSlotOf[fighter] : -1; }

// Emits one array with a dict per fighter in id order, so an entry's position equals its "id".
// Each begin call needs its matching end, or the entries that follow would nest wrongly.
void write_catalog(ValueWriter& w) {
    w.begin_array();
    for (int32_t i = 0; i < kFighterCount; ++i) {
        const RosterEntry& r = kRoster[i];
        w.begin_dict();
        w.key("id");
        w.value_int(i);
        w.key("name");
        w.value_string(r.name);
        w.key("rules_name");
        w.value_string(r.name);
        w.key("key");
        w.value_string(kKeys[i].view());
        w.key("country");
        w.value_string(r.country);
        w.key("introduced_at");
        w.value_int(r.introduced_at);
        w.key("visual_base");
        // Rows below kOwnFigures store -1 as their base, but the catalog reports the row itself: 8
        // for row 8, and 7 for row 20.
        w.value_int(i < kOwnFigures ? i : r.visual_base);
        w.key("playable");
        w.value_bool(is_playable(i));
        w.key("art_ready");
        w.value_bool(art_slot(i) != -1);
        w.key("attributes");
        w.begin_dict();
        w.key("power");
        w.value_int(r.power);
        w.key("mobility");
        w.value_int(r.mobility);
        w.key("technique");
        w.value_int(r.technique);
        w.key("range");
        w.value_int(r.range);
        w.key("speed");
        w.value_int(r.speed);
        w.key("stamina");
        w.value_int(r.stamina);
        // Closes "attributes"; the next call closes the fighter's dict.
        w.end();
        w.end();
    }
    w.end();
}

} // namespace Zelkor
