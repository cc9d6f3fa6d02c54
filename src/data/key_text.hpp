#pragma once
// A value's text as the engine converts it to a String, printed piece by piece: value_to_string
// and the loaders' key texts are this printer, and a reader that does not hold the container as
// one Value (the binding walking an engine Dictionary) feeds it the same pieces. It gives up
// once the text, with what its pieces cost (PieceCosts), would pass a limit, never holding more
// than that.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/limits.hpp"
#include "data/value.hpp"

namespace Zelkor {

// What a piece counts beyond its bytes: a limit can stand for work as well as for text.
struct PieceCosts {
    size_t container = 0;  // an Array or a Dictionary
    size_t text = 0;       // a text inside a container
};

// The statistics keys' costs, as both readers of a response count them.
inline constexpr PieceCosts kKeyCosts{kKeyContainerCost, kKeyTextCost};

class ContainerText {
public:
    explicit ContainerText(size_t limit, PieceCosts costs = {}) : limit_(limit), costs_(costs) {}

    void begin_array() { begin(false); }
    void begin_dict() { begin(true); }
    void end();
    // Values that are not containers, each at the next place. A text inside a container is
    // quoted; outside any it stands as itself.
    void nil() { append(place(), "<null>"); }
    void boolean(bool b) { append(place(), b ? "true" : "false"); }
    void integer(int64_t i);
    void real(double f) { reals(&f, 1); }
    // `n` floats at the next places: the common piece of a large container, in which a number
    // often repeats; a run of the same number is written at once.
    void reals(const double* f, size_t n);
    // Where a quoted text was placed in the text, to be copied from there.
    struct Placed {
        size_t at = 0;
        size_t size = 0;
    };
    Placed text(std::string_view utf8);
    // A quoted text placed before, at the next place.
    void again(Placed earlier);
    void other() { append(place(), "<object>"); }
    // Any of the above by its kind.
    void scalar(const Value& v);
    // Bytes the text may still grow by, separators included: a reader can refuse a long piece
    // before it makes it.
    size_t room() const { return over_ ? 0 : limit_ - used_; }
    // Gives up as if a piece had not fitted.
    void give_up() { over_ = true; }

    // The text would have been longer than the limit; nothing more is added.
    bool over() const { return over_; }
    size_t size() const { return used_; }
    // What the limit has been spent on: the text and the pieces' costs.
    size_t spent() const { return used_ + charged_; }
    std::string take() {
        out_.resize(used_);
        used_ = 0;
        has_last_ = false;
        return std::move(out_);
    }

private:
    struct Frame {
        bool dict;
        size_t count;  // pieces placed: a Dictionary's keys and values alike
    };
    void begin(bool dict);
    // Spends `n` of the limit on no text.
    void charge(size_t n) {
        if (over_ || n == 0) return;
        if (n > limit_ - used_) {
            over_ = true;
            return;
        }
        limit_ -= n;
        charged_ += n;
    }
    // The separator before the next piece, and that piece counted.
    [[gnu::always_inline]] std::string_view place() {
        if (open_.empty()) return {};
        const size_t at = inner_.count++;
        if (inner_.dict && at % 2 == 1) return ": ";
        return at > 0 ? ", " : "";
    }
    // Where `n` more bytes go, counted as written; null, giving up, when they do not fit.
    [[gnu::always_inline]] char* claim(size_t n) {
        if (over_ || n > limit_ - used_) {
            over_ = true;
            return nullptr;
        }
        if (used_ + n > out_.size()) grow(n);
        char* at = out_.data() + used_;
        used_ += n;
        return at;
    }
    // A piece after its separator, which place() gave: none or two bytes.
    [[gnu::always_inline]] void append(std::string_view separator, std::string_view piece) {
        char* at = claim(separator.size() + piece.size());
        if (at == nullptr) return;
        copy(put(at, separator), piece.data(), piece.size());
    }
    [[gnu::always_inline]] static char* put(char* at, std::string_view separator) {
        if (separator.empty()) return at;
        std::memcpy(at, separator.data(), 2);
        return at + 2;
    }
    // Most pieces are a few bytes long, fewer than a call to copy them costs: up to 16 bytes
    // go as two copies of a fixed size that overlap.
    [[gnu::always_inline]] static void copy(char* to, const char* from, size_t n) {
        if (n > 16) {
            std::memcpy(to, from, n);
        } else if (n >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else if (n >= 2) {
            std::memcpy(to, from, 2);
            std::memcpy(to + n - 2, from + n - 2, 2);
        } else if (n == 1) {
            *to = *from;
        }
    }
    // Room for `n` more bytes, to be counted by the caller once written; null when the limit
    // leaves less.
    [[gnu::always_inline]] char* room_for(size_t n) {
        if (over_) return nullptr;
        if (n > out_.size() - used_) {
            if (n > limit_ - used_) return nullptr;
            grow(n);
        }
        return out_.data() + used_;
    }
    [[gnu::noinline]] void grow(size_t n);
    // A float that is not the last one's, at the next place.
    void real_anew(double f);
    // The last float's text, copied aside from the text if it is still only there.
    std::string_view last_piece();
    // `piece` at the next `times` places.
    void repeat(std::string_view piece, size_t times);

    size_t limit_;  // less what has been charged
    PieceCosts costs_;
    size_t charged_ = 0;
    bool over_ = false;
    // The text is out_'s first used_ bytes: the pieces are copied into room made beforehand,
    // most of them a few bytes long.
    std::string out_;
    size_t used_ = 0;
    // The open containers, the innermost one's count kept in inner_ while it is open.
    std::vector<Frame> open_;
    Frame inner_{false, 0};
    // The last float's bits and text: containers often repeat a number many times over, and
    // printing one is the dearest piece. Its text is at last_at_ in the text until last_piece
    // copies it into last_text_.
    bool has_last_ = false;
    uint64_t last_bits_ = 0;
    bool last_in_text_ = false;
    size_t last_at_ = 0;
    size_t last_size_ = 0;
    char last_text_[kMaxFloatText];
};

// `v` printed into `text`: containers piece by piece, with a stack of their own, as a Value may
// be nested deeper than a call stack allows.
void print_value(ContainerText& text, const Value& v);

// `v`'s text as the loaders compare a key in, which is value_to_string's, and in `spent` what
// it counts against the limit on keys (kKeyCosts). False when that would be more than `limit`.
bool key_text(const Value& v, size_t limit, std::string& out, size_t& spent);

}  // namespace Zelkor
