#include "json_input.hpp"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace Zelkor::Cli {
namespace {

using Json = nlohmann::ordered_json;

// The parser as Json::parse runs it, except that in Floats mode every number is read again
// from its own text the way the engine's parser reads it. Number events come in text order,
// so each one's text is the next number in the text outside a string.
class EngineNumbers : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    EngineNumbers(Json& root, std::string_view text) : json_sax_dom_parser(root), text_(text) {}

    bool number_integer(number_integer_t) { return as_engine(); }
    bool number_unsigned(number_unsigned_t) { return as_engine(); }
    bool number_float(number_float_t, const string_t&) { return as_engine(); }

private:
    bool as_engine() {
        std::string_view number = next_number();
        return json_sax_dom_parser::number_float(text_to_float(number), string_t(number));
    }

    std::string_view next_number() {
        const auto is_number_start = [](char c) { return c == '-' || (c >= '0' && c <= '9'); };
        while (at_ < text_.size() && !is_number_start(text_[at_])) {
            if (text_[at_] == '"') {
                for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
                    if (text_[at_] == '\\') ++at_;
                }
            }
            ++at_;
        }
        const size_t start = at_;
        while (at_ < text_.size() && (is_number_start(text_[at_]) || text_[at_] == '.' || text_[at_] == '+' ||
                                      text_[at_] == 'e' || text_[at_] == 'E'))
            ++at_;
        return text_.substr(start, at_ - start);
    }

    std::string_view text_;
    size_t at_ = 0;
};

bool convert(const Json& j, int depth, Value& out) {
    // The root is at depth 0 and scalars count as a level: 512 nested arrays pass if the innermost
    // is empty, but a number inside it would be at depth 512 and is refused.
    if (depth >= kMaxJsonDepth) return false;
    switch (j.type()) {
    case Json::value_t::null:
        out = Value::nil();
        return true;
    case Json::value_t::boolean:
        out = Value::boolean(j.get<bool>());
        return true;
    case Json::value_t::number_integer:
        out = Value::integer(j.get<int64_t>());
        return true;
    case Json::value_t::number_unsigned: {
        // The engine's integer is signed 64-bit; larger values can only be floats.
        const auto u = j.get<uint64_t>();
        // The parser reports non-negative whole numbers as unsigned, so a plain 5 comes this way
        // too. 9223372036854775807 stays an integer; one more becomes a float.
        if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            out = Value::integer(static_cast<int64_t>(u));
        else
            out = Value::real(static_cast<double>(u));
        return true;
    }
    case Json::value_t::number_float:
        out = Value::real(j.get<double>());
        return true;
    case Json::value_t::string:
        out = Value::string(j.get<std::string>());
        return true;
    case Json::value_t::array: {
        Value a = Value::array();
        a.items.reserve(j.size());
        for (const auto& item : j) {
            Value v;
            if (!convert(item, depth + 1, v)) return false;
            a.items.push_back(std::move(v));
        }
        out = std::move(a);
        return true;
    }
    case Json::value_t::object: {
        // ordered_json keeps the first position of a repeated key and its last value,
        // as the engine's Dictionary does.
        Value d = Value::dict();
        d.entries.reserve(j.size());
        for (const auto& [k, item] : j.items()) {
            Value v;
            if (!convert(item, depth + 1, v)) return false;
            d.entries.emplace_back(Value::string(k), std::move(v));
        }
        out = std::move(d);
        return true;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    out = Value::other();
    return true;
}

} // namespace

bool parse_json(std::string_view text, Value& out, std::string& error, JsonNumbers numbers) {
    Json j;
    try {
        if (numbers == JsonNumbers::KeepInts) {
            j = Json::parse(text.begin(), text.end());
        } else {
            EngineNumbers sax(j, text);
            Json::sax_parse(text.begin(), text.end(), &sax);
        }
    } catch (const Json::exception& e) {
        error = e.what();
        return false;
    }
    Value v;
    if (!convert(j, 0, v)) {
        error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    out = std::move(v);
    return true;
}

} // namespace Zelkor::Cli
