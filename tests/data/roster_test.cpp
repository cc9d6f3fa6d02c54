/*
 * Pins the built-in fighter table and the functions that read it. Some tests compare rows with
 * literals, others check rules across the whole table, and roster_row then serves as the reference
 * for profiles, art slots and the catalog. same_entry gives the profile and spot-row tests a
 * column-by-column comparison. For the catalog, write_catalog drives a RecordingWriter, whose
 * finished value tree is walked and checked against the same rows. The tests share no state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "data/roster.hpp"
#include "data/value.hpp"
#include "data/writer.hpp"

namespace Zelkor {
namespace {

bool same_entry(const RosterEntry& a, const RosterEntry& b) {
    // Text columns are plain character pointers, so one side becomes a std::string to compare
    // contents; a bare == would compare addresses. Floats are compared exactly, which suits values
    // that are copied and never computed.
    return std::string(a.code) == b.code && std::string(a.name) == b.name &&
           std::string(a.skin_color) == b.skin_color && std::string(a.hair_color) == b.hair_color &&
           a.figure_scale == b.figure_scale && a.figure_size == b.figure_size && a.bald == b.bald &&
           a.ponytail == b.ponytail && a.alt_look == b.alt_look && a.power == b.power &&
           a.mobility == b.mobility && a.technique == b.technique && a.range == b.range &&
           a.speed == b.speed && a.stamina == b.stamina && std::string(a.country) == b.country &&
           a.introduced_at == b.introduced_at && a.visual_base == b.visual_base;
}


// Initializers are positional and must follow the field order of RosterEntry. Outside row 0 the
// expected name is read from the table itself, so a renamed fighter still passes here while the
// other columns stay pinned to literals.
TEST(Roster, SpotRowsCarryEveryColumn) {
    struct Row {
        int32_t index;
        RosterEntry expected;
    };
    const Row rows[] = {
        {0, {"01", "Sensei", "F0C5A4", "B69B6B", 1.00f, 16.0f, false, false, false, 10, 10, 10, 10, 10, 10, "USA", 0, -1}},
        {2, {"03", roster_row(2).name, "E0B799", "A9AAA2", 1.08f, 18.0f, false, false, true, 8, 8, 8, 8, 6, 7, "USA", 0, -1}},
        {8, {"09", roster_row(8).name, "DCB08D", "584334", 1.10f, 18.0f, false, false, false, 10, 10, 9, 10, 8, 10, "USA", 0, -1}},
        {17, {"18", roster_row(17).name, "D9AD89", "332C29", 1.14f, 19.0f, true, false, false, 7, 7, 7, 7, 6, 7, "USA", 1, 1}},
        {20, {"21", roster_row(20).name, "EDBDA6", "372E27", 1.02f, 17.0f, false, false, true, 8, 8, 8, 7, 7, 8, "United Kingdom", 2, 7}},
        {24, {"25", roster_row(24).name, "DCB291", "292622", 0.94f, 15.0f, false, true, false, 9, 8, 10, 9, 9, 9, "USA", 3, 6}},
        {37, {"38", roster_row(37).name, "D9A782", "252422", 0.92f, 15.0f, false, true, false, 10, 10, 10, 10, 10, 10, "Jordan", 5, 4}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_TRUE(same_entry(roster_row(r.index), r.expected));
    }
}

TEST(Roster, TableInvariants) {
    int two_word = 0;
    std::set<std::string> names, keys;
    for (int32_t i = 0; i < kFighterCount; ++i) {
        SCOPED_TRACE(i);
        const RosterEntry& r = roster_row(i);
        // Codes are one-based and two digits wide: index 8 gives 0 and 9, so "09", and index 37
        // gives "38". The trailing 0 terminates the string for EXPECT_STREQ.
        char code[3] = {static_cast<char>('0' + (i + 1) / 10), static_cast<char>('0' + (i + 1) % 10), 0};
        EXPECT_STREQ(r.code, code);
        for (int32_t a : {r.power, r.mobility, r.technique, r.range, r.speed, r.stamina}) {
            EXPECT_GE(a, 1);
            EXPECT_LE(a, 10);
        }
        EXPECT_GE(r.introduced_at, 0);
        EXPECT_LE(r.introduced_at, 5);
        // The first 13 rows carry their own art and mark that with a visual_base of -1; each later
        // row names one of those 13.
        EXPECT_EQ(has_own_art(i), i < 13);
        if (i < 13) {
            EXPECT_EQ(r.visual_base, -1);
        } else {
            // A borrowed look repeats every appearance column of the row it names.
            ASSERT_GE(r.visual_base, 0);
            // The upper bound keeps borrowing one step deep, since a base row never borrows in
            // turn. Both bounds are ASSERTs because an out-of-range index would make roster_row
            // answer with row 10 and the comparisons below would test the wrong row.
            ASSERT_LT(r.visual_base, 13);
            const RosterEntry& b = roster_row(r.visual_base);
            EXPECT_STREQ(r.skin_color, b.skin_color);
            EXPECT_STREQ(r.hair_color, b.hair_color);
            EXPECT_EQ(r.figure_scale, b.figure_scale);
            EXPECT_EQ(r.figure_size, b.figure_size);
            EXPECT_EQ(r.bald, b.bald);
            EXPECT_EQ(r.ponytail, b.ponytail);
            EXPECT_EQ(r.alt_look, b.alt_look);
            EXPECT_STRNE(r.name, b.name);
        }

        const std::string name = r.name;
        EXPECT_LE(name.size(), 16u);
        std::string joined;
        for (char c : name) {
            // Printable ASCII only, space included, so one byte is one character and the limit of
            // 16 above counts both.
            EXPECT_TRUE(c >= 0x20 && c < 0x7F);
            if (c != ' ') joined += c;
        }
        // A key is the name with its spaces removed and nothing else changed, case included.
        EXPECT_EQ(fighter_key(i), joined);
        if (joined != name) ++two_word;
        names.insert(name);
        keys.insert(joined);
    }
    EXPECT_EQ(roster_row(0).name, std::string("Sensei"));
    EXPECT_EQ(names.size(), 38u);
    // Checked apart from the names because stripping spaces can merge two different names: "A B"
    // and "AB" would share a key.
    EXPECT_EQ(keys.size(), 38u);
    // Makes sure some names do contain a space; otherwise the key check above would pass even if
    // nothing were stripped.
    EXPECT_GE(two_word, 3);
}

// Keeps the text form of a nil, bool, number, container or other value from matching a fighter's
// key, so converting such a value before a key lookup cannot select a fighter by accident.
TEST(Roster, NoConvertedNonTextValueIsAKey) {
    const Value others[] = {Value::nil(), Value::boolean(true), Value::boolean(false),
                            Value::integer(0), Value::integer(10), Value::real(1.0),
                            Value::array(), Value::dict(), Value::other()};
    for (const Value& v : others) {
        const std::string text = value_to_string(v);
        SCOPED_TRACE(text);
        for (int32_t i = 0; i < kFighterCount; ++i) EXPECT_NE(fighter_key(i), text);
    }
}

TEST(Roster, OutOfRangeIndicesFallBackToRowTen) {
    for (int32_t f : {38, -1, 1000, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(f);
        // Comparing addresses shows that the fallback is row 10 itself, not an equal copy. 38 is
        // the first index past the end, and the INT32 limits catch index arithmetic that would
        // overflow.
        EXPECT_EQ(&roster_row(f), &roster_row(10));
        EXPECT_EQ(fighter_key(f), fighter_key(10));
        // Row 10 is playable and has its own art, yet an index that falls back to it gets neither:
        // these two answer for the index asked, not for the row substituted.
        EXPECT_FALSE(is_playable(f));
        EXPECT_FALSE(has_own_art(f));
    }
}

TEST(Roster, PlayableFighters) {
    // Runs one step past each end of the table, so both boundaries are covered.
    for (int32_t i = -1; i <= kFighterCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(is_playable(i), i == 10 || i == 11 || i == 12 || i == 8);
    }
}

TEST(FighterProfile, FallbackCopiesIgnoreStatsStagedForRowTen) {
    BoutStatsMap staged;
    staged.set(10, BoutStats{1, 2, 3, 4, 5, 6});
    const RosterEntry asked = fighter_profile(staged, 10);
    EXPECT_EQ(asked.power, 1);
    EXPECT_EQ(asked.stamina, 6);
    for (int32_t f : {38, -1, 1000}) {
        SCOPED_TRACE(f);
        // Staged stats are looked up by the index asked for, before any fallback. Asking for 38
        // therefore yields row 10 with its built-in attributes, although stats 1 to 6 are staged
        // under 10.
        EXPECT_TRUE(same_entry(fighter_profile(staged, f), roster_row(10)));
    }
    staged.clear();
    for (int32_t f : {10, 38, -1, 1000}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(same_entry(fighter_profile(staged, f), roster_row(10)));
    }
}

TEST(FighterProfile, StagedStatsReplaceOnlyTheSixAttributes) {
    BoutStatsMap staged;
    staged.set(3, BoutStats{1, 2, 3, 4, 5, 6});
    RosterEntry expected = roster_row(3);
    expected.power = 1;
    expected.mobility = 2;
    expected.technique = 3;
    expected.range = 4;
    expected.speed = 5;
    expected.stamina = 6;
    EXPECT_TRUE(same_entry(fighter_profile(staged, 3), expected));
    // Row 13 wears row 3's art but is a fighter of its own.
    EXPECT_TRUE(same_entry(fighter_profile(staged, 13), roster_row(13)));
}

TEST(ArtSlot, OwnAndBorrowedSlots) {
    // Slots don't follow row order: playable fighters 10, 11, 12 and 8 take slots 0 to 3, and row
    // 0 comes after them at 4. A borrower shares its base's slot, so 20, which borrows from 7,
    // gets 11. Invalid indices give -1 rather than row 10's slot.
    const std::pair<int32_t, int32_t> cases[] = {
        {10, 0}, {11, 1}, {12, 2}, {8, 3}, {0, 4}, {7, 11}, {9, 12},
        {15, 12}, {37, 8}, {13, 7}, {20, 11}, {38, -1}, {-1, -1}, {INT32_MIN, -1},
    };
    for (const auto& [fighter, slot] : cases) {
        SCOPED_TRACE(fighter);
        EXPECT_EQ(art_slot(fighter), slot);
    }
    for (int32_t i = 13; i < kFighterCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(art_slot(i), art_slot(roster_row(i).visual_base));
        // Equality alone would also hold if both sides were -1.
        EXPECT_NE(art_slot(i), -1);
    }
}

// Rebuilds what a writer is told as a value tree, so key order and kinds can be checked.
class RecordingWriter : public ValueWriter {
public:
    Value root;

    void begin_dict() override { open(Value::dict()); }
    void begin_array() override { open(Value::array()); }
    void end() override {
        // A fatal assertion leaves only this function, which is enough to avoid popping an empty
        // stack; the test body carries on.
        ASSERT_FALSE(stack_.empty());
        stack_.pop_back();
    }
    void key(const char* literal) override { pending_ = literal; }
    void value_int(int64_t v) override { put(Value::integer(v)); }
    void value_float(double v) override { put(Value::real(v)); }
    void value_bool(bool v) override { put(Value::boolean(v)); }
    void value_string(std::string_view bytes) override { put(Value::string(std::string(bytes))); }

    // Also true before anything is written, so callers must check root as well.
    bool closed() const { return stack_.empty(); }

private:
    // Open containers, outermost first, as pointers into the tree under root. They stay valid
    // because only the innermost container grows: a parent's vector can't reallocate until its
    // child has been popped.
    std::vector<Value*> stack_;
    // Kept after use, so a value written without a key of its own shows up as a repeat of the
    // previous key.
    std::string pending_;

    // Stores the value in the innermost open container, or as root when none is open, and returns
    // its final address. open needs that address, since pushing a pointer to the argument would
    // leave it dangling.
    Value* put(Value v) {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        Value& top = *stack_.back();
        if (top.kind == Value::Kind::Array) {
            top.items.push_back(std::move(v));
            return &top.items.back();
        }
        // Duplicate keys would be a fault; keep them visible instead of merging.
        top.entries.emplace_back(Value::string(pending_), std::move(v));
        return &top.entries.back().second;
    }
    void open(Value v) { stack_.push_back(put(std::move(v))); }
};

std::vector<std::string> keys_of(const Value& d) {
    std::vector<std::string> out;
    for (const auto& e : d.entries) out.push_back(e.first.s);
    return out;
}

TEST(Catalog, KeysInOrderAndValuesFromTheBuiltInRows) {
    RecordingWriter w;
    write_catalog(w);
    ASSERT_TRUE(w.closed());
    ASSERT_EQ(w.root.kind, Value::Kind::Array);
    ASSERT_EQ(w.root.items.size(), 38u);

    const std::vector<std::string> entry_keys = {"id", "name", "rules_name", "key", "country",
        "introduced_at", "visual_base", "playable", "art_ready", "attributes"};
    const std::vector<std::string> attribute_keys = {"power", "mobility", "technique", "range",
        "speed", "stamina"};
    for (int32_t i = 0; i < kFighterCount; ++i) {
        SCOPED_TRACE(i);
        const Value& e = w.root.items[i];
        const RosterEntry& r = roster_row(i);
        ASSERT_EQ(e.kind, Value::Kind::Dict);
        // Fatal because the find results below are dereferenced unchecked; this proves every key
        // exists, once and in order.
        ASSERT_EQ(keys_of(e), entry_keys);
        EXPECT_EQ(e.find("id")->kind, Value::Kind::Int);
        EXPECT_EQ(e.find("id")->i, i);
        EXPECT_EQ(e.find("name")->s, r.name);
        EXPECT_EQ(e.find("rules_name")->s, r.name);
        EXPECT_EQ(e.find("key")->s, fighter_key(i));
        EXPECT_EQ(e.find("country")->s, r.country);
        EXPECT_EQ(e.find("introduced_at")->i, r.introduced_at);
        // The catalog never shows -1 here: a row with its own art reports its own index, so row 0
        // gives 0, while row 20 keeps its base, 7.
        EXPECT_EQ(e.find("visual_base")->i, i < 13 ? i : r.visual_base);
        EXPECT_EQ(e.find("playable")->kind, Value::Kind::Bool);
        EXPECT_EQ(e.find("playable")->b, is_playable(i));
        EXPECT_TRUE(e.find("art_ready")->b);
        const Value& a = *e.find("attributes");
        ASSERT_EQ(keys_of(a), attribute_keys);
        const int32_t want[] = {r.power, r.mobility, r.technique, r.range, r.speed, r.stamina};
        // Indexing by position is sound only because the key order was asserted above and want
        // lists the attributes in that same order.
        for (size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(a.entries[k].second.kind, Value::Kind::Int);
            EXPECT_EQ(a.entries[k].second.i, want[k]);
        }
    }

    // The loop compares the catalog with the table, so an error in both would go unnoticed; these
    // literals pin a few entries independently.
    const Value& sensei = w.root.items[0];
    EXPECT_EQ(sensei.find("name")->s, "Sensei");
    EXPECT_EQ(sensei.find("key")->s, "Sensei");
    EXPECT_EQ(sensei.find("visual_base")->i, 0);
    EXPECT_FALSE(sensei.find("playable")->b);
    EXPECT_TRUE(w.root.items[8].find("playable")->b);
    EXPECT_EQ(w.root.items[20].find("visual_base")->i, 7);
    EXPECT_EQ(w.root.items[20].find("country")->s, "United Kingdom");
}

} // namespace
} // namespace Zelkor
