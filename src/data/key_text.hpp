#pragma once
// A container's text as the engine converts it to a String, printed piece by piece: a reader
// that does not hold the container as one Value (the binding walking an engine Dictionary)
// prints it with the same code as the loader, and either gives up once the text would pass a
// byte limit, never holding more than that.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "data/value.hpp"

namespace Zelkor {

class ContainerText {
public:
    explicit ContainerText(size_t limit) : limit_(limit) {}

    void begin_array() { begin(false); }
    void begin_dict() { begin(true); }
    void end();
    // A value that is not a container, at the next place.
    void scalar(const Value& v);
    // A text at the next place, given as quoted_text made it.
    void quoted(std::string_view q);
    // Bytes the text may still grow by, separators included: a reader can refuse a long piece
    // before it makes it.
    size_t room() const { return over_ ? 0 : limit_ - out_.size(); }
    // Gives up as if a piece had not fitted.
    void give_up() { over_ = true; }

    // The text would have been longer than the limit; nothing more is added.
    bool over() const { return over_; }
    size_t size() const { return out_.size(); }
    std::string take() { return std::move(out_); }

private:
    struct Frame {
        bool dict;
        size_t count;  // pieces placed: a Dictionary's keys and values alike
    };
    void begin(bool dict);
    // The separator before the next piece, and that piece counted.
    std::string_view place() {
        if (open_.empty()) return {};
        Frame& f = open_.back();
        const size_t at = f.count++;
        if (f.dict && at % 2 == 1) return ": ";
        return at > 0 ? ", " : "";
    }
    void append(std::string_view a, std::string_view b = {}) {
        if (over_) return;
        const size_t n = a.size() + b.size();
        if (n > limit_ - out_.size()) {
            over_ = true;
            return;
        }
        if (out_.size() + n > out_.capacity()) grow(n);
        out_.append(a).append(b);
    }
    void grow(size_t n);

    size_t limit_;
    bool over_ = false;
    std::string out_;
    std::vector<Frame> open_;
    // The last scalar's text: containers often repeat a value many times over.
    bool has_last_ = false;
    Value last_;
    std::string last_text_;
};

// A text as it shows inside a container: quoted, with the engine's escapes.
std::string quoted_text(std::string_view utf8);

// `v`'s text as the loaders compare a key in: a text is itself, anything else printed. False
// when it would be longer than `limit` bytes.
bool key_text(const Value& v, size_t limit, std::string& out);

}  // namespace Zelkor
