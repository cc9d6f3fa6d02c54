#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "data/types.hpp"

namespace Zelkor {

struct RosterEntry;

const TimingTable& default_timings();
const TimingTable& builtin_timings();

// A Match's timing table, held by reference: the default and the built-in table are shared
// by every Match that uses them, and a Match gets a table of its own only when a row is
// written (writable_row) or a document replaces the table. Copies share a table of their own until one of
// them writes (copy on write), so a Match stays a value.
class TimingTableRef {
public:
    TimingTableRef() = default;

    // Shares a table of static storage (default_timings(), builtin_timings()).
    void share(const TimingTable& table) {
        table_ = &table;
        own_.reset();
    }
    // A table of its own, copied from `table`.
    TimingTableRef& operator=(const TimingTable& table) {
        own_ = std::make_shared<TimingTable>(table);
        table_ = own_.get();
        return *this;
    }

    const TimingTable& table() const { return *table_; }
    operator const TimingTable&() const { return *table_; }  // NOLINT: reads as the table
    const TimingRow& operator[](std::size_t i) const { return (*table_)[i]; }
    // Writing is explicit: reading a row never copies the table.
    TimingRow& writable_row(std::size_t i) { return writable()[i]; }
    const TimingRow* data() const { return table_->data(); }
    static constexpr std::size_t size() { return kTimingRows; }

private:
    TimingTable& writable() {
        if (!own_ || own_.use_count() > 1) *this = *table_;
        return *own_;
    }

    const TimingTable* table_ = &default_timings();
    std::shared_ptr<TimingTable> own_;
};
// The fighter's row of `table` for a move, re-based from the roster row's speed and range to
// those of `profile` (fighter_profile of the same fighter). An unknown move has a zero row.
TimingRow scaled_timing(const TimingTable& table, int32_t fighter, const RosterEntry& profile, int32_t move);

} // namespace Zelkor
